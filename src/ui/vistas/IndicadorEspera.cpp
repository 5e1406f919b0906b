/*
 * Draws a ring of fading spokes and turns it with a timer that the show and hide events start and
 * stop. Each tick moves the brightest spoke on by one and asks for a repaint, which works out
 * every spoke's opacity from that single step. Hiding keeps the step, so the ring resumes where it
 * stopped.
 */
#include "ui/vistas/IndicadorEspera.h"

#include "ui/Colores.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

constexpr int radios = 12;
constexpr int msPorPaso = 80;
// The faintest spoke keeps this much of the colour, so the circle reads whole.
constexpr qreal opacidadMinima = 0.18;

} // namespace

IndicadorEspera::IndicadorEspera(qreal lado, QWidget *padre)
    : QWidget(padre), ladoIndicador(lado), reloj(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    reloj->setInterval(msPorPaso);
    connect(reloj, &QTimer::timeout, this, &IndicadorEspera::avanzar);
}

qreal IndicadorEspera::lado() const
{
    return ladoIndicador;
}

int IndicadorEspera::paso() const
{
    return pasoActual;
}

bool IndicadorEspera::girando() const
{
    return reloj->isActive();
}

QSize IndicadorEspera::sizeHint() const
{
    const int entero = int(std::ceil(ladoIndicador));
    return {entero, entero};
}

QSize IndicadorEspera::minimumSizeHint() const
{
    return sizeHint();
}

void IndicadorEspera::showEvent(QShowEvent *evento)
{
    reloj->start();
    QWidget::showEvent(evento);
}

void IndicadorEspera::hideEvent(QHideEvent *evento)
{
    reloj->stop();
    QWidget::hideEvent(evento);
}

void IndicadorEspera::avanzar()
{
    // Wraps from 11 to 0; twelve steps of 80 ms make a full turn in 960 ms.
    pasoActual = (pasoActual + 1) % radios;
    update();
}

void IndicadorEspera::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A widget squeezed below its hint shrinks the ring instead of clipping it.
    const qreal l = std::min<qreal>(ladoIndicador, std::min(width(), height()));
    p.translate(width() / 2.0, height() / 2.0);

    const qreal exterior = l / 2;
    const qreal interior = exterior * 0.5;
    const qreal grosor = std::max<qreal>(1.5, l * 0.085);
    const QColor base = Colores::texto();
    for (int i = 0; i < radios; ++i) {
        // Spokes behind the brightest one fade out as a trail.
        const int atras = (pasoActual - i + radios) % radios;
        const qreal opacidad = 1.0 - (1.0 - opacidadMinima) * atras / (radios - 1);
        QPen pluma(Colores::conOpacidad(base, opacidad), grosor, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pluma);
        p.save();
        p.rotate(360.0 * i / radios);
        // The round cap adds half the pen's width, so the line ends that much early to stay inside
        // the circle.
        p.drawLine(QPointF(0, -interior), QPointF(0, -exterior + grosor / 2));
        p.restore();
    }
}
