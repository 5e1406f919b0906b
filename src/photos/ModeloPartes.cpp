/*
 * Serves a checkable list of kept parts to a Qt view and carries two running sums beside it, one
 * of all sizes and one of the marked ones. Marks are held by path, not by row, so they outlive a
 * new inventory, and `filas` leads from a path back to its row. A click enters through setData,
 * reaches marcar with the part's path and leaves as dataChanged for that row and marcasCambiadas
 * for the totals. Whatever changes `marcas` must bring `sumaMarcada` along, because totalMarcado
 * just returns the field.
 */
#include "photos/ModeloPartes.h"

#include "core/Formato.h"

#include <QTextDocument>

#include <limits>

namespace {

// Sizes come from the engine; a sum of many large ones must not wrap into a
// negative size.
qint64 sumar(qint64 a, qint64 b)
{
    qint64 r = 0;
    // On overflow the sign of `b` tells which end was passed, since adding a positive number can
    // only go over the top: max + 1 gives max, and min + (-1) gives min.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

} // namespace

ModeloPartes::ModeloPartes(QObject *padre) : QAbstractListModel(padre) {}

int ModeloPartes::rowCount(const QModelIndex &padre) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return padre.isValid() ? 0 : int(lista.size());
}

const ParteGuardada *ModeloPartes::parte(int fila) const
{
    // data, setData and flags lean on this check: an invalid index has row -1 and so gets null.
    if (fila < 0 || fila >= lista.size())
        return nullptr;
    // Points into `lista`, so it must not be kept across ponerPartes, which replaces the list.
    return &lista.at(fila);
}

QVariant ModeloPartes::data(const QModelIndex &indice, int papel) const
{
    const ParteGuardada *p = parte(indice.row());
    if (!p)
        return {};
    switch (papel) {
    case Qt::DisplayRole:
        return p->nombre;
    case Qt::ToolTipRole:
        // Outside text: shown as plain text, whatever it holds.
        return Qt::convertFromPlainText(p->explicacion.isEmpty() ? p->nombre : p->nombre + QLatin1Char('\n') + p->explicacion,
                                        Qt::WhiteSpaceNormal);
    case Qt::AccessibleTextRole:
        // The mark is part of this text, which is why each notice of a changed mark names this
        // role beside the check state.
        return p->nombre + QStringLiteral(", ") + Formato::tamanoDeAlgo(p->bytes) + QStringLiteral(", ")
               + (marcas.contains(p->ruta) ? QStringLiteral("marcada") : QStringLiteral("sin marcar"));
    case Qt::CheckStateRole:
        return marcas.contains(p->ruta) ? Qt::Checked : Qt::Unchecked;
    case ParteRol:
        // Wrapped as a `const void *`, so the reader has to cast it back to exactly `const
        // ParteGuardada *`.
        return QVariant::fromValue(static_cast<const void *>(p));
    case TamanoRol:
        return Formato::tamanoDeAlgo(p->bytes);
    case FicherosRol:
        return Formato::cuenta(p->ficheros, QStringLiteral("archivo"), QStringLiteral("archivos"));
    default:
        return {};
    }
}

bool ModeloPartes::setData(const QModelIndex &indice, const QVariant &valor, int papel)
{
    const ParteGuardada *p = parte(indice.row());
    if (!p || papel != Qt::CheckStateRole)
        return false;
    // Any value other than Checked, a partial check included, takes the mark away. The signals
    // come from marcar, so none are sent here.
    marcar(p->ruta, valor.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags ModeloPartes::flags(const QModelIndex &indice) const
{
    if (!parte(indice.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void ModeloPartes::ponerPartes(QList<ParteGuardada> partes)
{
    // List, rows, marks and sums are replaced between the two reset calls, so a view never reads
    // rows of one inventory with totals of another.
    beginResetModel();
    lista = std::move(partes);
    filas.clear();
    filas.reserve(lista.size());
    QSet<QString> siguen;
    suma = 0;
    sumaMarcada = 0;
    for (int k = 0; k < lista.size(); ++k) {
        const ParteGuardada &p = lista.at(k);
        // Paths are expected to be unique: of two rows with the same path only the last would be
        // found here, and todasMarcadas compares the number of paths marked with the number of
        // rows.
        filas.insert(p.ruta, k);
        suma = sumar(suma, p.bytes);
        // With A and B marked, a new list of A (5 bytes) and C (7 bytes) leaves only A marked,
        // `suma` at 12 and `sumaMarcada` at 5.
        if (marcas.contains(p.ruta)) {
            siguen.insert(p.ruta);
            sumaMarcada = sumar(sumaMarcada, p.bytes);
        }
    }
    marcas = std::move(siguen);
    endResetModel();
    Q_EMIT marcasCambiadas();
}

void ModeloPartes::marcar(const QString &ruta, bool marcada)
{
    const int fila = filaDe(ruta);
    // Stopping when the mark is already as asked keeps a size from being added or taken away
    // twice.
    if (fila < 0 || marcas.contains(ruta) == marcada)
        return;
    const qint64 bytes = lista.at(fila).bytes;
    if (marcada) {
        marcas.insert(ruta);
        sumaMarcada = sumar(sumaMarcada, bytes);
    } else {
        marcas.remove(ruta);
        // Added back from the parts left rather than taken away, when the
        // sum had stopped at its end.
        if (sumaMarcada == std::numeric_limits<qint64>::max() || sumaMarcada == std::numeric_limits<qint64>::min()) {
            // Subtracting would be wrong here: with parts of max and 10 bytes marked the sum
            // stands at max, and taking off 10 would give max - 10 though the part left is still
            // max. The path has already gone from `marcas`, so the loop passes over it.
            sumaMarcada = 0;
            for (const ParteGuardada &p : lista) {
                if (marcas.contains(p.ruta))
                    sumaMarcada = sumar(sumaMarcada, p.bytes);
            }
        } else {
            sumaMarcada = sumar(sumaMarcada, -bytes);
        }
    }
    const QModelIndex i = index(fila);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole, Qt::AccessibleTextRole});
    Q_EMIT marcasCambiadas();
}

void ModeloPartes::marcarTodas()
{
    if (todasMarcadas())
        return;
    marcas.reserve(lista.size());
    for (const ParteGuardada &p : lista)
        marcas.insert(p.ruta);
    // With every row marked the two sums are the same, a sum stopped at its end included, so
    // nothing is added up.
    sumaMarcada = suma;
    avisarMarcas();
}

void ModeloPartes::ninguna()
{
    if (marcas.isEmpty())
        return;
    marcas.clear();
    sumaMarcada = 0;
    avisarMarcas();
}

void ModeloPartes::avisarMarcas()
{
    // One notice for every row: the view repaints what it shows, not each row.
    if (!lista.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(lista.size()) - 1), {Qt::CheckStateRole, Qt::AccessibleTextRole});
    Q_EMIT marcasCambiadas();
}

QList<ParteGuardada> ModeloPartes::elegidas() const
{
    // Walks the list because a QSet has no order of its own. The result holds copies, which stay
    // good after the model is reset.
    QList<ParteGuardada> r;
    for (const ParteGuardada &p : lista) {
        if (marcas.contains(p.ruta))
            r.append(p);
    }
    return r;
}
