#pragma once

#include "photos/ElementoGaleria.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

class Galeria;
class SeleccionFotos;

// The items the picker's grid shows, one row each, in the picker's order.
// A thumbnail that arrives changes only the rows of its folder and base name, and a
// mark only what the marks change, so a roll of thousands of items does not
// repaint as a whole.
class ModeloRejilla : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Papel {
        ElementoRol = Qt::UserRole + 1,   // the ElementoGaleria, as a pointer into the selection
        ImagenRol,                        // QImage; empty while there is none
        MarcadaRol,                       // bool
    };

    ModeloRejilla(SeleccionFotos &seleccion, Galeria &galeria, QObject *padre = nullptr);

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int papel = Qt::DisplayRole) const override;

    const ElementoGaleria *elemento(int fila) const;

    // The tile's tooltip and its accessible label, for an item and for a single file.
    static QString consejo(const ElementoGaleria &e);
    static QString etiqueta(const ElementoGaleria &e, bool marcada);
    static QString consejoFoto(const FotoDelCarrete &f);
    static QString etiquetaFoto(const FotoDelCarrete &f, bool marcada);

private:
    void rehacer();
    void alLlegar(const QString &clave);

    SeleccionFotos &seleccion;
    Galeria &galeria;
    QHash<QString, QList<int>> filasDe;   // item id (the main file's folder and base name) → rows
};
