/*
 * Serves the rows of a thumbnail grid and keeps a path-to-rows map beside them. `poner` swaps both
 * in within one model reset, so views never see a list with another list's map. When the cache
 * announces a path, the map finds its rows without a search; a path not in the grid finds none.
 */
#include "photoanalysis/vistas/ModeloMiniaturas.h"

#include "photoanalysis/CacheMini.h"

#include <QThreadPool>

ModeloMiniaturas::ModeloMiniaturas(CacheMini &cache, QObject *padre) : QAbstractListModel(padre)
{
    connect(&cache, &CacheMini::lista, this, [this](const QString &ruta) {
        for (int fila : filas.value(ruta))
            Q_EMIT dataChanged(index(fila), index(fila), {Qt::DecorationRole});
    });
}

void ModeloMiniaturas::poner(const QList<Item> &items)
{
    poner(items, filasDe(items));
}

ModeloMiniaturas::Filas ModeloMiniaturas::filasDe(const QList<Item> &items)
{
    Filas f;
    f.reserve(items.size());
    // A path listed twice keeps both rows: at 0 and 3 it maps to {0, 3}, and both are redrawn.
    for (int i = 0; i < items.size(); ++i)
        f[items[i].ruta] << i;
    return f;
}

void ModeloMiniaturas::poner(QList<Item> items, Filas nuevas)
{
    beginResetModel();
    // After the swaps `items` and `nuevas` hold the old contents, so the size test below measures
    // the list being dropped.
    std::swap(lista, items);
    std::swap(filas, nuevas);
    ++versionLista;
    endResetModel();
    // The old rows are freed off the GUI thread: tens of thousands of small
    // blocks, whose freeing would stall it as long as making them did.
    if (items.size() > kLiberarFuera)
        QThreadPool::globalInstance()->start([viejos = std::move(items), viejas = std::move(nuevas)] {});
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
