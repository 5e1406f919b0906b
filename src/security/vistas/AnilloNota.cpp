/*
 * Paints a score as a fixed-size ring with the figure in its middle. paintEvent takes the arc's
 * length from fraccion and its colour from color, both worked out from the one score given at
 * construction, so ring and figure agree.
 */
#include "security/vistas/AnilloNota.h"

#include "core/Color.h"
#include "security/vistas/Rotulo.h"
#include "ui/Colores.h"
#include "ui/Letra.h"

#include <QPainter>

#include <algorithm>

AnilloNota::AnilloNota(std::optional<qint64> nota, QWidget *padre) : QWidget(padre), valor(nota)
{
    setFixedSize(lado, lado);
}

double AnilloNota::fraccion() const
{
    if (!valor)
        return 0.0;
    return std::clamp(double(*valor) / 100.0, 0.0, 1.0);
}

QColor AnilloNota::color(std::optional<qint64> nota)
{
    if (nota && *nota > 84)
        return Rotulo::verde();
    if (nota && *nota > 59)
        return Rotulo::ambar();
    return Color::hex(0xE34948);
}

QSize AnilloNota::sizeHint() const
{
    return {lado, lado};
}

void AnilloNota::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the circle is inset by half the thickness: 7 pixels a
    // side, leaving 116 of the 130.
    const QRectF aro = QRectF(rect()).adjusted(grosor / 2, grosor / 2, -grosor / 2, -grosor / 2);
    const QColor tinta = color(valor);

    p.setPen(QPen(Colores::conOpacidad(Colores::texto(), 0.08), grosor));
    p.drawEllipse(aro);

    // A score of 72 gives 0.72, and the arc spans 0.72 × 360 × 16 = 4147 sixteenths, about 259
    // degrees.
    const double parte = fraccion();
    if (parte > 0.0) {
        QPen trazo(tinta, grosor);
        trazo.setCapStyle(Qt::RoundCap);
        p.setPen(trazo);
        // Qt counts sixteenths of a degree, counter-clockwise from three o'clock:
        // start at twelve and go the other way.
        p.drawArc(aro, 90 * 16, -int(parte * 360.0 * 16.0));
    }

    // The figure is not clamped: 120 reads "120" inside a full ring.
    const QString cifra = valor ? QString::number(*valor) : QStringLiteral("–");
    const QFont grande = Letra::sistema(38, QFont::Bold);
    const QFontMetricsF mg(grande);
    const QFontMetricsF mp(Letra::pequena());
    // The two lines are drawn 6 pixels closer than their heights. The same 6 is taken off the
    // second line's top below; change both together or the pair is no longer centred.
    const qreal alto = mg.height() + mp.height() - 6;
    const qreal arriba = (height() - alto) / 2;
    p.setFont(grande);
    p.setPen(tinta);
    p.drawText(QRectF(0, arriba, width(), mg.height()), Qt::AlignHCenter | Qt::AlignVCenter, cifra);
    p.setFont(Letra::pequena());
    p.setPen(Colores::textoSecundario());
    p.drawText(QRectF(0, arriba + mg.height() - 6, width(), mp.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("de 100"));
}
