/*
 * A wrapping layout whose line breaking is done by two static functions working on plain sizes:
 * one measures the height a width needs, the other gives each item its rectangle. The layout's
 * overrides collect the sizes of the items that are not empty, pass them to these functions and
 * add or remove the margins. Both functions must break lines at the same points, or the height
 * promised to the parent would not match where the items end up.
 */
#include "insight/vistas/FlujoSimple.h"

#include <QWidget>

#include <algorithm>

FlujoSimple::FlujoSimple(QWidget *padre, int espacio) : QLayout(padre), hueco(espacio)
{
    setContentsMargins(0, 0, 0, 0);
}

FlujoSimple::~FlujoSimple()
{
    // The layout owns its items; takeAt() unlinks each one before it is deleted, so the loop ends
    // with an empty list.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

// Three items of 50 × 20 in a width of 120 with gaps of 6: the second ends at 106 and fits, the
// third would end at 162 and wraps, so the height is 20 + 6 + 20 = 46. An empty list has height 0.
QSize FlujoSimple::medir(const QList<QSize> &tamanos, std::optional<int> ancho, int espacio)
{
    // Wide sums: an "endless" offer is INT_MAX, and x carries a gap past it.
    const qint64 limite = ancho.value_or(anchoSinPropuesta);
    qint64 x = 0;
    qint64 y = 0;
    qint64 altoLinea = 0;
    for (const QSize &t : tamanos) {
        // x already includes the gap after the previous item but none is added after this one, so
        // an item ending exactly at the limit still fits.
        if (x + t.width() > limite && x > 0) {
            y += altoLinea + espacio;
            x = 0;
            altoLinea = 0;
        }
        x += t.width() + espacio;
        altoLinea = std::max<qint64>(altoLinea, t.height());
    }
    return QSize(int(limite), int(std::min<qint64>(y + altoLinea, QWIDGETSIZE_MAX)));
}

// The same break rule as medir(), shifted to the corner of `zona`; change one only together with
// the other.
QList<QRect> FlujoSimple::colocar(const QList<QSize> &tamanos, const QRect &zona, int espacio)
{
    QList<QRect> sitios;
    const qint64 derecha = qint64(zona.x()) + zona.width();
    qint64 x = zona.x();
    qint64 y = zona.y();
    qint64 altoLinea = 0;
    for (const QSize &t : tamanos) {
        if (x + t.width() > derecha && x > zona.x()) {
            x = zona.x();
            y += altoLinea + espacio;
            altoLinea = 0;
        }
        sitios.append(QRect(QPoint(int(x), int(y)), t));
        x += t.width() + espacio;
        altoLinea = std::max<qint64>(altoLinea, t.height());
    }
    return sitios;
}

void FlujoSimple::addItem(QLayoutItem *item)
{
    elementos.append(item);
}

int FlujoSimple::count() const
{
    return int(elementos.size());
}

QLayoutItem *FlujoSimple::itemAt(int indice) const
{
    // value() gives null for an index out of range, which is how Qt's layout code recognises the
    // end of the items.
    return elementos.value(indice);
}

QLayoutItem *FlujoSimple::takeAt(int indice)
{
    if (indice < 0 || indice >= elementos.size())
        return nullptr;
    return elementos.takeAt(indice);
}

Qt::Orientations FlujoSimple::expandingDirections() const
{
    return Qt::Horizontal;
}

bool FlujoSimple::hasHeightForWidth() const
{
    return true;
}

QList<QSize> FlujoSimple::tamanos() const
{
    QList<QSize> r;
    for (const QLayoutItem *item : elementos) {
        // The item of a hidden widget counts as empty, so it leaves neither a hole nor a double
        // gap.
        if (!item->isEmpty())
            r.append(item->sizeHint());
    }
    return r;
}

int FlujoSimple::heightForWidth(int ancho) const
{
    const QMargins m = contentsMargins();
    return medir(tamanos(), ancho - m.left() - m.right(), hueco).height() + m.top() + m.bottom();
}

QSize FlujoSimple::sizeHint() const
{
    const QMargins m = contentsMargins();
    // With no width offered this measures against 600, and that is also the width it asks for,
    // even for a single small item.
    return medir(tamanos(), std::nullopt, hueco).grownBy(m);
}

QSize FlujoSimple::minimumSize() const
{
    // Any width will do: what does not fit goes to the next line, and a
    // lone item wider than the line overhangs rather than squeezing.
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlujoSimple::setGeometry(const QRect &zona)
{
    QLayout::setGeometry(zona);
    const QRect dentro = zona.marginsRemoved(contentsMargins());
    // Filtered by the same test as tamanos(), so that position i means the same item in both
    // lists.
    QList<QLayoutItem *> visibles;
    for (QLayoutItem *item : std::as_const(elementos)) {
        if (!item->isEmpty())
            visibles.append(item);
    }
    const QList<QRect> sitios = colocar(tamanos(), dentro, hueco);
    for (int i = 0; i < visibles.size(); ++i)
        visibles.at(i)->setGeometry(sitios.at(i));
}
