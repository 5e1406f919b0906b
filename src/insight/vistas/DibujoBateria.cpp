/*
 * Draws a battery glyph whose lengths are mostly fractions of the body width, with small minimums
 * for the outline and the bar. cuerpo() centres the glyph in the widget, and barra() and
 * terminal() are placed from it, so the parts move together. Painting goes from outline to bar,
 * then the bolt over both, and last the terminal.
 */
#include "insight/vistas/DibujoBateria.h"

#include "ui/Colores.h"
#include "ui/Simbolos.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

DibujoBateria::DibujoBateria(qint64 porcentaje, bool cargando, QColor color, qreal ancho, QWidget *padre)
    : QWidget(padre), carga(porcentaje), enCarga(cargando), tinta(std::move(color)), a(ancho)
{
    setAccessibleName(etiqueta(carga, enCarga));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

qreal DibujoBateria::grosorContorno(qreal a)
{
    // At width 190 the stroke is 3.23 px; below about 118 the 2 px minimum applies.
    return std::max(2.0, 0.017 * a);
}

qreal DibujoBateria::anchoCarga(qreal a, qint64 porcentaje)
{
    // The bar's full length is 0.92 of the body: at width 190 and 50 percent it is 50 * 174.8 /
    // 100 = 87.4. The 6 px minimum keeps a sliver visible at zero.
    return std::max(6.0, double(porcentaje) * (a - 0.08 * a) / 100.0);
}

QRectF DibujoBateria::cuerpo() const
{
    // The glyph is centred in whatever the layout gives it.
    const qreal total = 1.058 * a;
    // The factor 1.058 is the body plus the 0.03 gap and the 0.028 terminal.
    const QPointF origen((width() - total) / 2, (height() - alto(a)) / 2);
    return QRectF(origen, QSizeF(a, alto(a)));
}

QRectF DibujoBateria::barra() const
{
    const QRectF c = cuerpo();
    // This leaves 0.04 of the width above and below, the same inset as on the left.
    const qreal h = alto(a) - 0.08 * a;
    return QRectF(c.left() + 0.04 * a, c.center().y() - h / 2, anchoCarga(a, carga), h);
}

QRectF DibujoBateria::terminal() const
{
    const QRectF c = cuerpo();
    const qreal h = 0.34 * alto(a);
    return QRectF(c.right() + 0.03 * a, c.center().y() - h / 2, 0.028 * a, h);
}

QString DibujoBateria::etiqueta(qint64 porcentaje, bool cargando)
{
    QString t = QStringLiteral("Batería al ") + QString::number(porcentaje) + QStringLiteral(" por ciento");
    if (cargando)
        t += QStringLiteral(", cargando");
    return t;
}

QSize DibujoBateria::sizeHint() const
{
    // Rounding up avoids clipping: width 190 gives 201.02 by 87.4, so 202 by 88.
    return {int(std::ceil(1.058 * a)), int(std::ceil(alto(a)))};
}

QSize DibujoBateria::minimumSizeHint() const
{
    return sizeHint();
}

void DibujoBateria::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = alto(a);
    const QColor tenue = Colores::conOpacidad(Colores::texto(), 0.35);

    // The stroke stays inside the frame.
    const qreal grosor = grosorContorno(a);
    const QRectF c = cuerpo();
    const qreal r = 0.28 * h;
    QPen pluma(tenue, grosor, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(pluma);
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the rectangle and the radius both shrink by half of it.
    p.drawRoundedRect(c.adjusted(grosor / 2, grosor / 2, -grosor / 2, -grosor / 2), r - grosor / 2, r - grosor / 2);

    QPainterPath relleno;
    relleno.addRoundedRect(barra(), 0.2 * h, 0.2 * h);
    p.fillPath(relleno, tinta);

    if (enCarga) {
        const qreal s = 0.42 * h;
        const QRectF sitio(c.center().x() - s / 2, c.center().y() - s / 2, s, s);
        // The dark copy, 1 px lower, goes first and acts as the white bolt's shadow. Both are
        // centred on the body, whatever the charge.
        Simbolos::pintar(p, sitio.translated(0, 1), QStringLiteral("bolt.fill"), QColor(0, 0, 0, 84));
        Simbolos::pintar(p, sitio, QStringLiteral("bolt.fill"), Qt::white);
    }

    QPainterPath borne;
    borne.addRoundedRect(terminal(), 2, 2);
    p.fillPath(borne, tenue);
}
