/*
 * Serves the installed apps as list rows, keeping the full list apart from the filtered one that
 * the rows index. A new list or search rebuilds the filtered copy inside a model reset, while a
 * new icons folder or a loaded icon only reports changed data. Asking for a row's icon may start a
 * read, whose end comes back through alLeerIcono and has the row drawn again.
 */
#include "insight/ListaApps.h"

#include "core/Formato.h"
#include "insight/IconosDeApps.h"

ListaApps::ListaApps(IconosDeApps &iconosDeApps, QObject *padre) : QAbstractListModel(padre), iconos(iconosDeApps)
{
    connect(&iconos, &IconosDeApps::leido, this, &ListaApps::alLeerIcono);
}

QList<AppIPhone> ListaApps::filtrar(const QList<AppIPhone> &apps, const QString &busqueda)
{
    if (busqueda.isEmpty())
        return apps;
    QList<AppIPhone> r;
    for (const AppIPhone &a : apps) {
        if (a.nombre.contains(busqueda, Qt::CaseInsensitive))
            r.append(a);
    }
    return r;
}

void ListaApps::ponerApps(const QList<AppIPhone> &apps)
{
    // A reset makes views drop their selection and current row, so an unchanged list must not
    // cause one.
    if (apps == todas)
        return;
    todas = apps;
    rehacer();
}

void ListaApps::ponerBusqueda(const QString &busqueda)
{
    if (busqueda == texto)
        return;
    texto = busqueda;
    rehacer();
}

void ListaApps::ponerCarpetaIconos(const QString &nueva)
{
    if (nueva == carpeta)
        return;
    carpeta = nueva;
    // Without rows the last index would be row -1, which is not valid.
    if (!filtradas.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(filtradas.size()) - 1), {RolIcono, Qt::DecorationRole});
}

void ListaApps::rehacer()
{
    beginResetModel();
    filtradas = filtrar(todas, texto);
    endResetModel();
}

void ListaApps::alLeerIcono(const QString &identificador)
{
    // Goes on after a match, so rows that share an id are all told.
    for (int i = 0; i < filtradas.size(); ++i) {
        if (filtradas.at(i).id == identificador)
            Q_EMIT dataChanged(index(i), index(i), {RolIcono, Qt::DecorationRole});
    }
}

int ListaApps::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(filtradas.size());
}

QVariant ListaApps::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= filtradas.size())
        return {};
    const AppIPhone &a = filtradas.at(indice.row());
    switch (rol) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return a.nombre;
    case RolId:
        return a.id;
    case RolTamano:
        // An unknown size gives an empty text, while a known size of 0 still goes to the
        // formatter.
        return a.bytes ? Formato::tamanoDeAlgo(*a.bytes) : QString();
    case RolIcono:
    case Qt::DecorationRole:
        return iconos.icono(carpeta, a.id);
    default:
        return {};
    }
}
