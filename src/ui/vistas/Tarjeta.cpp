/*
 * Paints a rounded background and, over it, a border when the stored colour would be visible.
 * Changing that colour only schedules a repaint, which reads it back.
 */
#include "ui/vistas/Tarjeta.h"

#include "ui/Colores.h"

#include <QPainter>
#include <QPainterPath>

Tarjeta::Tarjeta(QWidget *padre) : QWidget(padre)
{
}

QColor Tarjeta::borde() const
{
    return colorBorde;
}

void Tarjeta::setBorde(const QColor &color)
{
    // An equal colour asks for no repaint, so callers may set it on every refresh.
    if (color == colorBorde)
        return;
    colorBorde = color;
    update();
}

void Tarjeta::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fondo;
    fondo.addRoundedRect(QRectF(rect()), radio, radio);
    p.fillPath(fondo, Colores::fondoControl());
    if (colorBorde.isValid() && colorBorde.alpha() > 0) {
        // The stroke is centred on its path: half a width in keeps it inside.
        const qreal medio = grosorBorde / 2;
        QPainterPath borde;
        // The radius shrinks with the rectangle, 16 - 0.75 = 15.25, so both curves share their
        // centres.
        borde.addRoundedRect(QRectF(rect()).adjusted(medio, medio, -medio, -medio), radio - medio, radio - medio);
        p.setPen(QPen(colorBorde, grosorBorde));
        p.setBrush(Qt::NoBrush);
        p.drawPath(borde);
    }
}
