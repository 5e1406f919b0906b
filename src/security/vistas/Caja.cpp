/*
 * Paints a rounded background for whatever is laid out on it. The fill is settled in the
 * constructor, while setBorde can change the outline later and asks for a repaint only when the
 * colour differs.
 */
#include "security/vistas/Caja.h"

#include "ui/Colores.h"

#include <QPainter>
#include <QPainterPath>

Caja::Caja(qreal radio, const QColor &relleno, QWidget *padre)
    : QWidget(padre), radioEsquina(radio), colorRelleno(relleno.isValid() ? relleno : Colores::fondoControl())
{
}

void Caja::setBorde(const QColor &color)
{
    if (color == colorBorde)
        return;
    colorBorde = color;
    update();
}

void Caja::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fondo;
    fondo.addRoundedRect(QRectF(rect()), radioEsquina, radioEsquina);
    p.fillPath(fondo, colorRelleno);
    if (colorBorde.isValid() && colorBorde.alpha() > 0) {
        // Half a pixel in keeps the whole stroke inside the edge.
        QPainterPath borde;
        // The radius shrinks by the same half pixel, 12 to 11.5, so the outline's corners follow
        // the fill's.
        borde.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radioEsquina - 0.5, radioEsquina - 0.5);
        p.setPen(QPen(colorBorde, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(borde);
    }
}
