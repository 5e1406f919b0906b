#include "backupdata/viewers/ModeloTabla.h"

void ModeloTabla::poner(TablaCsv tabla)
{
    beginResetModel();
    datos = std::move(tabla);
    endResetModel();
}

int ModeloTabla::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(datos.filas.size());
}

int ModeloTabla::columnCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(datos.cabecera.size());
}

QVariant ModeloTabla::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || (rol != Qt::DisplayRole && rol != Qt::ToolTipRole))
        return {};
    const QStringList &fila = datos.filas.at(indice.row());
    return indice.column() < fila.size() ? fila.at(indice.column()) : QString();
}

QVariant ModeloTabla::headerData(int seccion, Qt::Orientation o, int rol) const
{
    if (o != Qt::Horizontal || rol != Qt::DisplayRole || seccion < 0 || seccion >= datos.cabecera.size())
        return QAbstractTableModel::headerData(seccion, o, rol);
    return datos.cabecera.at(seccion);
}

void FiltroTabla::ponerConsulta(const QString &c)
{
    consulta = Texto::Busqueda(c);
    invalidateRowsFilter();
}

bool FiltroTabla::filterAcceptsRow(int fila, const QModelIndex &) const
{
    if (consulta.vacia())
        return true;
    const auto *m = qobject_cast<const ModeloTabla *>(sourceModel());
    if (!m)
        return true;
    for (const QString &campo : m->tabla().filas.at(fila)) {
        if (consulta.esta(campo))
            return true;
    }
    return false;
}
