/*
 * Flattens the section groups into one list of rows for a Qt view and says of each row what it
 * shows and whether it can be chosen. The rows are built once in the constructor and keep their
 * order, so a row number means the same for the model's life. The one thing that changes
 * afterwards is the backup flag, which ponerHayCopia() sets and data() reads for the lock and the
 * tooltip.
 */
#include "ui/ListaSecciones.h"

#include <QKeySequence>

ListaSecciones::ListaSecciones(QObject *padre) : QAbstractListModel(padre)
{
    for (const Seccion::Grupo &grupo : Seccion::grupos()) {
        // The first group's heading is empty and never drawn.
        if (!grupo.titulo.isEmpty())
            filas.append({grupo.titulo, std::nullopt});
        for (Seccion s : grupo.secciones)
            filas.append({QString(), s});
    }
}

int ListaSecciones::rowCount(const QModelIndex &padre) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return padre.isValid() ? 0 : int(filas.size());
}

QVariant ListaSecciones::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= filas.size())
        return {};
    const Fila &f = filas.at(indice.row());
    if (!f.seccion) {
        switch (rol) {
        case Qt::DisplayRole:
            return f.encabezado;
        case RolEncabezado:
            return true;
        default:
            return {};
        }
    }
    const Seccion s = *f.seccion;
    switch (rol) {
    case Qt::DisplayRole:
        return s.titulo();
    case RolSeccion:
        return int(s.caso());
    case RolEncabezado:
        return false;
    case RolIcono:
        return s.icono();
    case RolBloqueada:
        return s.necesitaCopia() && !conCopia;
    case RolAtajo:
        return textoAtajo(s);
    case Qt::ToolTipRole:
        if (s.necesitaCopia() && !conCopia)
            return QStringLiteral("Necesita una copia de seguridad");
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags ListaSecciones::flags(const QModelIndex &indice) const
{
    if (!indice.isValid() || indice.row() >= filas.size() || !filas.at(indice.row()).seccion)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ListaSecciones::ponerHayCopia(bool hay)
{
    if (hay == conCopia)
        return;
    conCopia = hay;
    for (int i = 0; i < filas.size(); ++i) {
        // Only rows whose answer depends on the flag are announced, with the two roles data()
        // derives from it.
        if (filas.at(i).seccion && filas.at(i).seccion->necesitaCopia()) {
            const QModelIndex ind = index(i);
            Q_EMIT dataChanged(ind, ind, {RolBloqueada, Qt::ToolTipRole});
        }
    }
}

QModelIndex ListaSecciones::indiceDe(Seccion seccion) const
{
    // A heading's empty optional never equals a section, so headings are passed over.
    for (int i = 0; i < filas.size(); ++i)
        if (filas.at(i).seccion == seccion)
            return index(i);
    return {};
}

std::optional<Seccion> ListaSecciones::seccionEn(const QModelIndex &indice) const
{
    // An index of another model, such as a proxy's, is refused because its row number could pick
    // an unrelated row here.
    if (!indice.isValid() || indice.model() != this || indice.row() >= filas.size())
        return std::nullopt;
    return filas.at(indice.row()).seccion;
}

QString ListaSecciones::textoAtajo(Seccion seccion)
{
    const auto digito = seccion.atajo();
    if (!digito)
        return {};
    // Written the way this platform writes the binding: "Ctrl+1" here.
    const QKeySequence secuencia(Qt::CTRL | Qt::Key(Qt::Key_0 + digito->digitValue()));
    return secuencia.toString(QKeySequence::NativeText);
}
