/*
 * Draws a two-state switch by hand and leaves clicking, the keyboard and the checked state to
 * QAbstractButton. paintEvent derives the picture from the checked, enabled and focus states and
 * keeps no state of its own.
 */
#include "ui/vistas/ajustes/Interruptor.h"

#include "ui/Colores.h"

#include <QPainter>

namespace {

constexpr int ancho = 38;
constexpr int alto = 22;
constexpr int holgura = 2;

} // namespace

Interruptor::Interruptor(QWidget *padre) : QAbstractButton(padre)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Interruptor::sizeHint() const
{
    return {ancho, alto};
}

QSize Interruptor::minimumSizeHint() const
{
    return sizeHint();
}

bool Interruptor::hitButton(const QPoint &punto) const
{
    // The whole rectangle reacts, including the space around the pill when the widget is larger
    // than 38 by 22.
    return rect().contains(punto);
}

void Interruptor::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pista = QRectF(0, 0, ancho, alto).translated((width() - ancho) / 2.0, (height() - alto) / 2.0);
    const qreal radio = pista.height() / 2;

    QColor fondo = isChecked() ? Colores::acento() : Colores::separador().lighter(180);
    if (!isEnabled())
        fondo = Colores::conOpacidad(fondo, 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fondo);
    p.drawRoundedRect(pista, radio, radio);

    // With height 22 and gap 2 the knob is 18 across; in a widget 38 wide it starts at x 2 when
    // off and at 38 - 2 - 18 = 18 when on.
    const qreal lado = pista.height() - 2 * holgura;
    const qreal x = isChecked() ? pista.right() - holgura - lado : pista.left() + holgura;
    QColor perilla(Qt::white);
    if (!isEnabled())
        perilla = Colores::conOpacidad(perilla, 0.6);
    p.setBrush(perilla);
    p.drawEllipse(QRectF(x, pista.top() + holgura, lado, lado));

    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Colores::conOpacidad(Colores::acento(), 0.6), 2));
        p.drawRoundedRect(pista.adjusted(-1, -1, 1, 1), radio + 1, radio + 1);
    }
}
