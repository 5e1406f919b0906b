/*
 * Draws each item as a rounded square tile with its picture or a symbol, plus a badge for its
 * marked state, and turns left-button releases into the signals marcar and abrir. Painting and
 * mouse handling both take their geometry from cuadro() and insignia(), so a change there moves
 * what is seen and what answers together. The side is asked from a function each time, so a new
 * size holds from the next call on.
 */
#include "backupdata/vistas/DelegadoMedio.h"

#include "backupdata/ModeloMedios.h"
#include "photoanalysis/CacheMini.h"
#include "ui/Colores.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Azulejos.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kRadio = 8;
constexpr int kInsignia = 18;
constexpr int kMargenInsignia = 5;

} // namespace

DelegadoMedio::DelegadoMedio(CacheMini &c, std::function<int()> l, QObject *padre)
    : QStyledItemDelegate(padre), cache(c), lado(std::move(l)), listos(new Azulejos(this))
{
}

QSize DelegadoMedio::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(lado(), lado());
}

// The square is centred in the cell, which may be larger than the side: a cell 130 wide with a
// side of 120 leaves 5 pixels at the left and at the right.
QRectF DelegadoMedio::cuadro(const QRect &celda) const
{
    const qreal l = lado();
    return QRectF(celda.x() + (celda.width() - l) / 2.0, celda.y() + (celda.height() - l) / 2.0, l, l);
}

// Measured from the top right corner of the square, not of the cell: in a square from 0 to 120 the
// badge spans 97 to 115 across and 5 to 23 down. toAlignedRect() rounds outwards, so a square at
// half a pixel yields a slightly larger badge, never a clipped one.
QRect DelegadoMedio::insignia(const QRect &celda) const
{
    const QRectF c = cuadro(celda);
    return QRectF(c.right() - kMargenInsignia - kInsignia, c.top() + kMargenInsignia, kInsignia, kInsignia).toAlignedRect();
}

void DelegadoMedio::paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    QPainter &p = *pintor;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF caja = cuadro(opcion.rect);
    const Azulejos::Forma forma{caja, kRadio, Colores::conOpacidad(Colores::texto(), 0.07)};

    const QString ruta = indice.data(ModeloMedios::rolRuta).toString();
    std::optional<QImage> img;
    QString simbolo = QStringLiteral("doc");
    if (indice.data(ModeloMedios::rolImagen).toBool()) {
        img = cache.mini(ruta, caja.width());
        // While it decodes the tile stays plain; "doc" only once it failed.
        if (!img && !cache.fallida(ruta))
            simbolo.clear();
    } else if (indice.data(ModeloMedios::rolVideo).toBool()) {
        simbolo = QStringLiteral("play.circle");
    } else if (indice.data(ModeloMedios::rolAudio).toBool()) {
        simbolo = QStringLiteral("waveform");
    }
    if (img)
        listos->pintar(p, ruta, *img, forma);
    else
        listos->pintarFondo(p, forma);
    if (!img && !simbolo.isEmpty()) {
        const qreal s = caja.width() * 0.3;
        const QRectF donde(caja.center() - QPointF(s / 2, s / 2), QSizeF(s, s));
        const QColor color = Colores::textoTerciario();
        // The colour is part of the key, so that a symbol painted in one colour is not taken for
        // the same symbol in another. The area has 2 pixels to spare on each side for strokes that
        // reach past the symbol's box.
        listos->pintarFijo(p, simbolo + QLatin1Char(' ') + QString::number(color.rgba64(), 16), donde.adjusted(-2, -2, 2, 2),
                           [&](QPainter &q) { Simbolos::pintar(q, donde, simbolo, color); });
    }

    const bool marcado = indice.data(ModeloMedios::rolMarcado).toBool();
    // The border and the badge are the same on every tile: painted from copies.
    const QString acento = QString::number(Colores::acento().rgba64(), 16);
    if (marcado) {
        listos->pintarFijo(p, QStringLiteral("borde ") + acento, caja, [&](QPainter &q) {
            QPainterPath dentro;
            // A pen 3 wide paints 1.5 to each side of its path: the inset of 1.5 puts the border's
            // outer edge right on the tile's, and the radius shrinks by as much to keep the
            // corners parallel.
            dentro.addRoundedRect(caja.adjusted(1.5, 1.5, -1.5, -1.5), kRadio - 1.5, kRadio - 1.5);
            q.setPen(QPen(Colores::acento(), 3));
            q.setBrush(Qt::NoBrush);
            q.drawPath(dentro);
        });
    }
    const QRectF zona(insignia(opcion.rect));
    // Marked and unmarked badges differ in symbol and colours, so the key holds the state as 1 or
    // 0 beside the accent colour.
    listos->pintarFijo(p, QStringLiteral("insignia %1 %2").arg(marcado).arg(acento), zona.adjusted(-2, -2, 2, 2),
                       [&](QPainter &q) {
                           const QRectF disco(zona.center() - QPointF(8, 8), QSizeF(16, 16));
                           q.setPen(Qt::NoPen);
                           // The disc lies under the symbol: black at about 30% (77 of 255) keeps
                           // the white ring visible over a light picture.
                           q.setBrush(marcado ? QColor(Qt::white) : QColor(0, 0, 0, 77));
                           q.drawEllipse(disco);
                           Simbolos::pintar(q, zona,
                                            marcado ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                            marcado ? Colores::acento() : QColor(Qt::white));
                       });
    p.restore();
}

// Acts on release only, and only inside the square: the cell's margin answers false, as do other
// buttons and events. The badge is tested before the rest of the tile because it lies within it,
// so one click never both marks and opens.
bool DelegadoMedio::editorEvent(QEvent *evento, QAbstractItemModel *, const QStyleOptionViewItem &opcion,
                                const QModelIndex &indice)
{
    if (evento->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *e = static_cast<QMouseEvent *>(evento);
    if (e->button() != Qt::LeftButton || !cuadro(opcion.rect).contains(e->position()))
        return false;
    // A little room round the badge, so that it is easy to hit.
    if (insignia(opcion.rect).adjusted(-4, -4, 4, 4).contains(e->position().toPoint()))
        Q_EMIT marcar(indice);
    else
        Q_EMIT abrir(indice);
    return true;
}
