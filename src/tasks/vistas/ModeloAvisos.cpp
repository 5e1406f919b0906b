/*
 * Presents the log as a list model without copying it: `rowCount` and `data` read the entries
 * live, and `ids` holds just the ids last announced. On each change `seguir` compares the ids, in
 * order, to choose between refreshing texts and resetting the view.
 */
#include "tasks/vistas/ModeloAvisos.h"

#include "tasks/Diario.h"

ModeloAvisos::ModeloAvisos(Diario &diario, QObject *padre) : QAbstractListModel(padre), diario(diario)
{
    for (const Actividad &a : diario.lista())
        ids << a.id;
    connect(&diario, &Diario::cambiado, this, &ModeloAvisos::seguir);
}

int ModeloAvisos::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(diario.lista().size());
}

QVariant ModeloAvisos::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= diario.lista().size())
        return {};
    const Actividad &a = diario.lista().at(indice.row());
    switch (rol) {
    case Qt::DisplayRole:
    case Titulo: return a.titulo;
    case Detalle: return a.detalle;
    case Icono: return a.icono();
    case Estado: return int(a.estado);
    case Cuando: return a.cuandoEnPalabras();
    // A missing duration or folder is an invalid QVariant, which the delegate tests with
    // isValid().
    case Duracion: return a.duracion() ? QVariant(*a.duracion()) : QVariant();
    case Carpeta: return a.carpeta ? QVariant(*a.carpeta) : QVariant();
    default: return {};
    }
}

void ModeloAvisos::seguir()
{
    QList<QUuid> ahora;
    for (const Actividad &a : diario.lista())
        ahora << a.id;
    // The same entries with new texts (a running entry's status line) keep
    // the view where it is; anything else is a new list.
    if (ahora == ids) {
        // With no entries the last row would be -1, so nothing is announced.
        if (!ids.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(ids.size()) - 1));
        return;
    }
    beginResetModel();
    ids = ahora;
    endResetModel();
}
