#include "photoanalysis/vistas/Chip.h"

#include "ui/Colores.h"
#include "ui/Letra.h"

#include <QPainter>
#include <QPainterPath>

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
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsula;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    capsula.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsula, Colores::conOpacidad(Colores::texto(), isDown() ? 0.14 : underMouse() ? 0.10 : 0.07));
    p.setPen(Colores::texto());
    p.drawText(rect(), Qt::AlignCenter, text());
}
