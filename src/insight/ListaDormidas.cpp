/*
 * Presents the apps in view in the sheet's state as rows with check boxes. The rows are a copy,
 * compared with a fresh one at each cambiado to choose between a model reset and a refresh of the
 * boxes. Marks are not copied: data reads them from the state and setData writes them there, so
 * the view follows them through alCambiar.
 */
#include "insight/ListaDormidas.h"

#include "core/Formato.h"
#include "insight/EstadoDormidas.h"
#include "insight/IconosDeApps.h"

ListaDormidas::ListaDormidas(EstadoDormidas &e, IconosDeApps &i, QString carpetaIconos, QObject *padre)
    : QAbstractListModel(padre), estado(e), iconos(i), carpeta(std::move(carpetaIconos)), visibles(e.visibles())
{
    connect(&estado, &EstadoDormidas::cambiado, this, &ListaDormidas::alCambiar);
    connect(&iconos, &IconosDeApps::leido, this, [this](const QString &id) {
        for (int f = 0; f < visibles.size(); ++f) {
            if (visibles.at(f).id == id)
                Q_EMIT dataChanged(index(f), index(f), {RolIcono});
        }
    });
}

void ListaDormidas::alCambiar()
{
    const QList<AppDormida> nuevas = estado.visibles();
    // The signal does not say which field changed, so the rows are compared. Resetting for a mere
    // mark would make the view lose its current row at each tick.
    if (nuevas == visibles) {
        // Only the marks may have changed.
        if (!visibles.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(visibles.size()) - 1), {Qt::CheckStateRole});
        return;
    }
    beginResetModel();
    visibles = nuevas;
    endResetModel();
}

int ListaDormidas::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(visibles.size());
}

QVariant ListaDormidas::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= visibles.size())
        return {};
    const AppDormida &a = visibles.at(indice.row());
    switch (rol) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return a.nombre;
    case Qt::CheckStateRole:
        // Looked up by id, so a mark stays with its app when the filter or the search moves its
        // row.
        return estado.marcadas().contains(a.id) ? Qt::Checked : Qt::Unchecked;
    case RolId:
        return a.id;
    case RolTamano:
        // Here 0 stands for an unknown size, so it shows as an empty text.
        return a.bytes > 0 ? Formato::tamanoDeAlgo(a.bytes) : QString();
    case RolCuantoHace:
        return a.cuantoHace();
    case RolDormida:
        return a.dormida();
    case RolSinDias:
        return !a.dias.has_value();
    case RolIcono:
        return iconos.icono(carpeta, a.id);
    default:
        return {};
    }
}

bool ListaDormidas::setData(const QModelIndex &indice, const QVariant &valor, int rol)
{
    if (!indice.isValid() || indice.row() >= visibles.size() || rol != Qt::CheckStateRole)
        return false;
    // Anything but Checked clears the mark, a partial check included. No dataChanged is emitted
    // here, as the state's own signal brings it.
    estado.marcar(visibles.at(indice.row()).id, valor.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ListaDormidas::flags(const QModelIndex &indice) const
{
    if (!indice.isValid())
        return Qt::NoItemFlags;
    // Rows are not selectable: the check box is the only choice they offer.
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}
