#include "photoanalysis/vistas/ModeloMiniaturas.h"

#include "photoanalysis/CacheMini.h"

ModeloMiniaturas::ModeloMiniaturas(CacheMini &cache, QObject *padre) : QAbstractListModel(padre)
{
    connect(&cache, &CacheMini::lista, this, [this](const QString &ruta) {
        for (int fila : filas.value(ruta))
            Q_EMIT dataChanged(index(fila), index(fila), {Qt::DecorationRole});
    });
}

void ModeloMiniaturas::poner(const QList<Item> &items)
{
    beginResetModel();
    lista = items;
    filas.clear();
    for (int i = 0; i < lista.size(); ++i)
        filas[lista[i].ruta] << i;
    endResetModel();
}

int ModeloMiniaturas::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(lista.size());
}

QVariant ModeloMiniaturas::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= lista.size())
        return {};
    const Item &i = lista[indice.row()];
    switch (rol) {
    case Qt::DisplayRole:
        return i.pie;
    case Qt::ToolTipRole:
        return i.ruta.section(QLatin1Char('/'), -1);
    case rolRuta:
        return i.ruta;
    case rolDocumento:
        return i.esDocumento;
    default:
        return {};
    }
}
