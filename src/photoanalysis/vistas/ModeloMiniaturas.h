#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

class CacheMini;

// The items of a photo grid: a path, whether it is a document, and a caption.
// When the thumbnail cache finishes a picture, the row that shows it is told
// to draw again.
class ModeloMiniaturas : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Item
    {
        QString ruta;
        bool esDocumento = false;
        QString pie;
    };
    enum Rol { rolRuta = Qt::UserRole + 1, rolDocumento };

    // The rows that show each path.
    using Filas = QHash<QString, QList<int>>;

    explicit ModeloMiniaturas(CacheMini &cache, QObject *padre = nullptr);

    void poner(const QList<Item> &items);
    // The same with `filas` made beforehand by `filasDe(items)`, on any
    // thread: for tens of thousands of items, where making it would hold
    // the GUI thread up.
    void poner(QList<Item> items, Filas filas);
    static Filas filasDe(const QList<Item> &items);
    const QList<Item> &items() const { return lista; }
    // Changes at every `poner`.
    int version() const { return versionLista; }

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;

private:
    // Lists longer than this are freed off the GUI thread.
    static constexpr qsizetype kLiberarFuera = 2000;

    QList<Item> lista;
    Filas filas;
    int versionLista = 0;
};
