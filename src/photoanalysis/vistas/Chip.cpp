#include "photoanalysis/vistas/Chip.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/PintarAqui.h"

#include <QPainter>

Chip::Chip(const QString &texto, QWidget *padre) : QAbstractButton(padre)
{
    setText(texto);
    setFont(Letra::sistema(12));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Chip::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + 20, fm.height() + 8);
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The capsule as pixels of its own: filled by Qt as a path, a chip's
    // antialiased edges went out in pieces to Qt's shared pool.
    const QColor fondo = Colores::conOpacidad(Colores::texto(), isDown() ? 0.14 : underMouse() ? 0.10 : 0.07);
    PintarAqui::dibujar(p, QPointF(0, 0), PintarAqui::relleno(size(), fondo, height() / 2.0, devicePixelRatioF()));
    p.setPen(Colores::texto());
    p.drawText(rect(), Qt::AlignCenter, text());
}
