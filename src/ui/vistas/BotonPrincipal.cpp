/*
 * Paints a solid, rounded button by itself and leaves text, states and clicks to the base class.
 * The size hints reserve margins around the label, and painting insets the fill so that the focus
 * ring fits around it.
 */
#include "ui/vistas/BotonPrincipal.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Marca.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal radio = 8;
constexpr int margenLateral = 28;
constexpr int margenVertical = 10;
constexpr int altoMinimo = 40;
constexpr qreal anilloFoco = 2;

} // namespace

BotonPrincipal::BotonPrincipal(const QString &texto, QWidget *padre) : QPushButton(texto, padre)
{
    setFont(Letra::boton());
    setCursor(Qt::PointingHandCursor);
    // Brings a repaint when the pointer enters or leaves, which the underMouse test in paintEvent
    // relies on.
    setAttribute(Qt::WA_Hover);
    setDefault(true);
}

QSize BotonPrincipal::sizeHint() const
{
    const QFontMetrics m(font());
    // A label 100 wide and 18 high gives 156 by 40, since 18 + 20 is under the minimum.
    return {m.horizontalAdvance(text()) + 2 * margenLateral, std::max(altoMinimo, m.height() + 2 * margenVertical)};
}

QSize BotonPrincipal::minimumSizeHint() const
{
    return sizeHint();
}

void BotonPrincipal::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Room for the focus ring inside the widget's own rectangle.
    const QRectF caja = QRectF(rect()).adjusted(anilloFoco, anilloFoco, -anilloFoco, -anilloFoco);

    QColor relleno = Marca::azul();
    // Disabled wins over pressed, and pressed over hovered.
    if (!isEnabled())
        relleno = Colores::conOpacidad(relleno, 0.4);
    else if (isDown())
        relleno = relleno.darker(118);
    else if (underMouse())
        relleno = relleno.lighter(108);

    QPainterPath forma;
    forma.addRoundedRect(caja, radio, radio);
    p.fillPath(forma, relleno);

    if (hasFocus()) {
        p.setPen(QPen(Colores::conOpacidad(Marca::azul().lighter(140), 0.7), anilloFoco));
        // A pen is centred on its path: 1 pixel out from the fill, the 2-pixel ring exactly covers
        // the inset.
        p.drawRoundedRect(caja.adjusted(-anilloFoco / 2, -anilloFoco / 2, anilloFoco / 2, anilloFoco / 2),
                          radio + anilloFoco / 2, radio + anilloFoco / 2);
    }

    p.setFont(font());
    p.setPen(isEnabled() ? QColor(Qt::white) : Colores::textoTerciario());
    p.drawText(caja, Qt::AlignCenter | Qt::TextSingleLine, text());
}
