/*
 * Serves the apps of the permissions report as cards and remembers the open one by app id, not by
 * row. New apps replace the rows in a model reset that leaves this id alone, so the same app is
 * still open if the new list holds it. Icon and open-state changes are reported only for the rows
 * with the id concerned.
 */
#include "insight/ListaPermisos.h"

#include "insight/IconosDeApps.h"

#include <utility>

ListaPermisos::ListaPermisos(IconosDeApps &iconosDeApps, QString carpetaIconos, QObject *padre)
    : QAbstractListModel(padre), iconos(iconosDeApps), carpeta(std::move(carpetaIconos))
{
    connect(&iconos, &IconosDeApps::leido, this, [this](const QString &id) { avisarFilasDe(id, {RolIcono}); });
}

void ListaPermisos::ponerApps(const QList<AppConPermisos> &nuevas)
{
    if (nuevas == apps)
        return;
    beginResetModel();
    apps = nuevas;
    endResetModel();
}

void ListaPermisos::ponerAbierta(const std::optional<QString> &id)
{
    if (id == idAbierta)
        return;
    // The new id is stored before either notice, since a view may read the state at once: going
    // from "a" to "b", the rows of "a" must already read as closed.
    const std::optional<QString> antes = std::exchange(idAbierta, id);
    avisarFilasDe(antes, {RolAbierta});
    avisarFilasDe(idAbierta, {RolAbierta});
}

void ListaPermisos::avisarFilasDe(const std::optional<QString> &id, const QList<int> &roles)
{
    // There is no id on one side when the first card opens or the last one closes.
    if (!id)
        return;
    // Ids need not be unique in the engine's report.
    for (int i = 0; i < apps.size(); ++i) {
        if (apps.at(i).id == *id)
            Q_EMIT dataChanged(index(i), index(i), roles);
    }
}

int ListaPermisos::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(apps.size());
}

QVariant ListaPermisos::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= apps.size())
        return {};
    const AppConPermisos &a = apps.at(indice.row());
    switch (rol) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return a.nombre;
    case RolId:
        return a.id;
    case RolIcono:
        return iconos.icono(carpeta, a.id);
    case RolAbierta:
        // Compared by id, so rows that share one open and close together.
        return abierta(indice.row());
    default:
        return {};
    }
}
