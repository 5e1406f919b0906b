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

    explicit ModeloMiniaturas(CacheMini &cache, QObject *padre = nullptr);

    void poner(const QList<Item> &items);
    const QList<Item> &items() const { return lista; }

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;

private:
    QList<Item> lista;
    QHash<QString, QList<int>> filas;
};
