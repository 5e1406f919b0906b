#include "backupdata/viewers/ModeloTabla.h"

#include "core/SegundoPlano.h"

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
    consulta = c;
    const quint64 esta = ++pedida;
    const auto *m = qobject_cast<const ModeloTabla *>(sourceModel());
    auto aplicar = [this, esta](const QBitArray &filas) {
        if (esta != pedida)
            return;
        aceptadas = filas;
        // Rebuilt whole: telling the view of every run of rows that came and
        // went costs far more on a large table than building it afresh.
        invalidate();
        aplicada = esta;
        Q_EMIT filtrado();
    };
    const Texto::Busqueda b(c);
    if (b.vacia() || !m) {
        aplicar({});
        return;
    }
    SegundoPlano::correr(this, [tabla = m->tabla(), b] {
        QBitArray r(tabla.filas.size());
        for (qsizetype i = 0; i < tabla.filas.size(); ++i) {
            for (const QString &campo : tabla.filas.at(i)) {
                if (b.esta(campo)) {
                    r.setBit(i);
                    break;
                }
            }
        }
        return r;
    }, aplicar);
}

bool FiltroTabla::filterAcceptsRow(int fila, const QModelIndex &) const
{
    // Bits of another table (one read since) say nothing about this one's rows.
    if (aceptadas.isEmpty() || fila >= aceptadas.size())
        return aceptadas.isEmpty();
    return aceptadas.testBit(fila);
}
