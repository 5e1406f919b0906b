/*
 * Paints a report card by hand: a rounded background, a line with symbol and label, and the figure
 * below. Both texts go through one helper that first shrinks the font and only then cuts the text.
 * sizeHint() adds up the same margins, line heights and gap that paintEvent() uses, so a change to
 * the vertical arrangement has to be made in both.
 */
#include "insight/vistas/TarjetaInforme.h"

#include "core/Paleta.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont fuenteValor(qreal tamano)
{
    return Letra::sistema(tamano, QFont::DemiBold);
}

// Draws one line in `caja`: the font shrinks down to `minimo` of its size
// before the text is cut at its end.
void lineaQueEncoge(QPainter &p, const QRectF &caja, QFont fuente, qreal minimo, const QString &texto)
{
    // A font sized in pixels reports a point size of -1, so the size is read, and later set, in
    // whichever unit the font uses.
    const qreal tamano = fuente.pointSizeF() > 0 ? fuente.pointSizeF() : fuente.pixelSize();
    const bool enPixeles = fuente.pointSizeF() <= 0;
    const qreal ancho = QFontMetricsF(fuente).horizontalAdvance(texto);
    if (ancho > caja.width() && ancho > 0) {
        // At size 27 with a minimum of 0.6, text 200 wide in a box of 150 gets 27 × 0.75 = 20.25;
        // text 300 wide would need 0.5, stops at 16.2 and is then cut.
        const qreal nuevo = tamano * std::max(minimo, caja.width() / ancho);
        if (enPixeles)
            fuente.setPixelSize(std::max(1, int(nuevo)));
        else
            fuente.setPointSizeF(nuevo);
    }
    p.setFont(fuente);
    // Measured again with the final font, since the minimum may leave the text too wide.
    const QString visible = QFontMetricsF(fuente).elidedText(texto, Qt::ElideRight, caja.width());
    p.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter, visible);
}

} // namespace

TarjetaInforme::TarjetaInforme(Informe::Tarjeta tarjeta, bool oscuro, QWidget *padre)
    : QWidget(padre), datos(std::move(tarjeta)), esOscuro(oscuro)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(datos.etiqueta + QStringLiteral(": ") + datos.valor);
}

// Delegates with the light theme and default sizes, then replaces the sizes. The theme only shows
// in a palette colour, so it makes no difference when `color` is given.
TarjetaInforme::TarjetaInforme(Informe::Tarjeta tarjeta, Medidas m, std::optional<QColor> color, QWidget *padre)
    : TarjetaInforme(std::move(tarjeta), false, padre)
{
    medidas = m;
    tinta = color;
}

void TarjetaInforme::ponerOscuro(bool oscuro)
{
    if (oscuro == esOscuro)
        return;
    esOscuro = oscuro;
    update();
}

// A fixed tint wins over the palette position, and the plain text colour is the last resort.
QColor TarjetaInforme::colorValor() const
{
    if (tinta)
        return *tinta;
    return datos.color ? Paleta::serie(*datos.color, esOscuro) : Colores::texto();
}

QSize TarjetaInforme::sizeHint() const
{
    // The width asked for ignores the texts, because long ones shrink or are cut; the height is
    // rounded up so that a fraction of a line is not lost.
    const qreal alto = medidas.arriba * 2 + QFontMetricsF(Letra::pequena()).height() + medidas.entreLineas
                       + QFontMetricsF(fuenteValor(medidas.tamanoValor)).height();
    return {medidas.anchoMinimo, int(std::ceil(alto))};
}

QSize TarjetaInforme::minimumSizeHint() const
{
    return sizeHint();
}

void TarjetaInforme::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fondo;
    fondo.addRoundedRect(QRectF(rect()), medidas.radio, medidas.radio);
    p.fillPath(fondo, Colores::fondoControl());

    const QRectF dentro = QRectF(rect()).adjusted(medidas.lado, medidas.arriba, -medidas.lado, -medidas.arriba);
    const qreal altoEtiqueta = QFontMetricsF(Letra::pequena()).height();
    const QRectF simbolo(dentro.left(), dentro.top(), altoEtiqueta, altoEtiqueta);
    Simbolos::pintar(p, simbolo.adjusted(1, 1, -1, -1), datos.icono, Colores::textoSecundario());
    // A symbol name that is not known reserves no room, and the label starts at the left edge.
    const qreal tras = Simbolos::conocido(datos.icono) ? altoEtiqueta + 5 : 0;

    p.setPen(Colores::textoSecundario());
    lineaQueEncoge(p, QRectF(dentro.left() + tras, dentro.top(), dentro.width() - tras, altoEtiqueta), Letra::pequena(),
                   medidas.encogeEtiqueta, datos.etiqueta);

    p.setPen(colorValor());
    // The figure gets all the height left under the label and is centred in it.
    const qreal arribaValor = dentro.top() + altoEtiqueta + medidas.entreLineas;
    lineaQueEncoge(p, QRectF(dentro.left(), arribaValor, dentro.width(), dentro.bottom() - arribaValor),
                   fuenteValor(medidas.tamanoValor), medidas.encogeValor, datos.valor);
}
