#include "backupdata/viewers/ModeloTabla.h"

#include "core/SegundoPlano.h"

#include <QFontMetrics>
#include <QHash>

#include <algorithm>

void ModeloTabla::poner(TablaCsv tabla)
{
    beginResetModel();
    datos = std::move(tabla);
    endResetModel();
}

int ModeloTabla::lineasNecesarias(const TablaCsv &tabla, const QFont &letra, int ancho, int maximo)
{
    if (ancho <= 0 || maximo <= 1)
        return 1;
    const QFontMetrics fm(letra);
    const qsizetype masAncha = std::max(1, fm.maxWidth());
    // No glyph is narrower than two pixels: what lies beyond this many
    // characters cannot change whether `maximo` lines are reached.
    const qsizetype bastan = qsizetype(ancho) * maximo / 2;
    const qsizetype columnas = tabla.cabecera.size();
    // The width of each character met, asked once: adding them up costs far
    // less than laying out every field of a long table.
    QHash<char16_t, int> anchos;
    auto caben = [&](const QString &campo) {
        int suma = 0;
        for (const QChar ch : campo) {
            auto it = anchos.constFind(ch.unicode());
            if (it == anchos.cend())
                it = anchos.insert(ch.unicode(), fm.horizontalAdvance(ch));
            suma += *it;
            if (suma > ancho)
                return false;
        }
        return true;
    };
    int lineas = 1;
    for (const QStringList &fila : tabla.filas) {
        for (qsizetype c = 0; c < std::min(columnas, fila.size()); ++c) {
            const QString &campo = fila.at(c);
            // Most fields are short: those that fit however wide their
            // letters are, or whose letters side by side fit, need no
            // wrapping. Those left are laid out as drawn.
            if (campo.size() * masAncha <= ancho || (campo.size() < bastan && caben(campo)))
                continue;
            const QString trozo = campo.left(bastan);
            if (fm.horizontalAdvance(trozo) <= ancho)
                continue;
            const QRect caja = fm.boundingRect(QRect(0, 0, ancho, fm.lineSpacing() * (maximo + 1)),
                                               Qt::TextWordWrap, trozo);
            const int necesita = (caja.height() + fm.lineSpacing() - 1) / fm.lineSpacing();
            lineas = std::clamp(necesita, lineas, maximo);
            if (lineas == maximo)
                return lineas;
        }
    }
    return lineas;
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
