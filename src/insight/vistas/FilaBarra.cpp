/*
 * Paints one report bar as a row: the name wrapped in a fixed left column, the figure wrapped in a
 * fixed right one, and between them a track that takes whatever width is left. The row's height
 * comes from wrapping both texts at their column widths, so measuring and painting have to agree
 * on font, wrap flag and widths. Colours are asked for again at each paint, which is why a theme
 * change needs nothing more than a repaint.
 */
#include "insight/vistas/FilaBarra.h"

#include "core/Paleta.h"
#include "ui/Colores.h"
#include "ui/Letra.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

FilaBarra::FilaBarra(Informe::Barra barra, bool oscuro, QWidget *padre)
    : QWidget(padre), datos(std::move(barra)), esOscuro(oscuro)
{
    // Painting takes the widget's font, while alto() and recortado() measure with Letra::normal();
    // the two must stay the same or the height no longer fits the text.
    setFont(Letra::normal());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(datos.nombre + QStringLiteral(": ") + datos.texto);
    setToolTip(datos.nombre);
}

void FilaBarra::ponerOscuro(bool oscuro)
{
    if (oscuro == esOscuro)
        return;
    esOscuro = oscuro;
    update();
}

QColor FilaBarra::colorRelleno() const
{
    return Paleta::serie(datos.color.value_or(0), esOscuro);
}

// In a track 200 wide, 0.25 gives 50, 1.7 gives 200, and 0.01 gives 2, which is raised to 4. The
// minimum holds even when the track itself is narrower than that.
qreal FilaBarra::anchoRelleno(qreal ancho, double proporcion)
{
    qreal f = 0;
    if (proporcion > 1)
        f = ancho;
    else if (proporcion > 0)
        f = ancho * proporcion;
    // NaN fails both comparisons above and so stays empty.
    return std::max(f, rellenoMinimo);
}

namespace {

constexpr int ajuste = Qt::TextWordWrap;

// The name's and the figure's room: a long name ("Copia de seguridad") or
// figure takes a second line rather than being cut.
int altoEn(const QString &texto, int ancho)
{
    // Only the width constrains the wrap; 10000 is just more height than the text should need.
    return QFontMetrics(Letra::normal()).boundingRect(QRect(0, 0, ancho, 10000), ajuste, texto).height();
}

} // namespace

int FilaBarra::alto() const
{
    return std::max({altoBarra, QFontMetrics(Letra::normal()).height(), altoEn(datos.nombre, anchoNombre),
                     altoEn(datos.texto, anchoTexto)});
}

bool FilaBarra::recortado() const
{
    // A word wider than its column is the only thing the wrap cannot place.
    const QFontMetrics medidas(Letra::normal());
    const auto cabe = [&medidas](const QString &texto, int ancho) {
        return medidas.boundingRect(QRect(0, 0, ancho, 10000), ajuste, texto).width() <= ancho;
    };
    // The height test matters when a parent squeezes the row below alto(); the other two catch a
    // single word that sticks out sideways.
    return height() < alto() || !cabe(datos.nombre, anchoNombre) || !cabe(datos.texto, anchoTexto);
}

QSize FilaBarra::sizeHint() const
{
    // 150 + 140 + 2 × 12 + 200 = 514, so the preferred row has a track of 200; the minimum below
    // leaves it 40.
    return {anchoNombre + anchoTexto + 2 * espacio + 200, alto()};
}

QSize FilaBarra::minimumSizeHint() const
{
    return {anchoNombre + anchoTexto + 2 * espacio + 40, alto()};
}

QRectF FilaBarra::pista() const
{
    const qreal izquierda = anchoNombre + espacio;
    // A row narrower than 314 has no room for a track, and the clamp keeps the width from going
    // negative.
    const qreal ancho = std::max<qreal>(0, width() - anchoNombre - anchoTexto - 2 * espacio);
    return {izquierda, (height() - altoPista) / 2.0, ancho, qreal(altoPista)};
}

void FilaBarra::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Outside text: drawn as it is, never read as markup.
    p.setPen(Colores::texto());
    const QRect nombre(0, 0, anchoNombre, height());
    p.drawText(nombre, Qt::AlignLeft | Qt::AlignVCenter | ajuste, datos.nombre);

    const QRectF caja = pista();
    QPainterPath fondo;
    fondo.addRoundedRect(caja, radio, radio);
    p.fillPath(fondo, Colores::conOpacidad(Colores::texto(), 0.07));
    QPainterPath lleno;
    // The fill shares the track's left edge, height and radius, so at full share it covers the
    // track exactly.
    lleno.addRoundedRect(QRectF(caja.left(), caja.top(), anchoRelleno(caja.width(), datos.proporcion), caja.height()),
                         radio, radio);
    p.fillPath(lleno, colorRelleno());

    p.setPen(Colores::textoSecundario());
    const QRect texto(width() - anchoTexto, 0, anchoTexto, height());
    p.drawText(texto, Qt::AlignRight | Qt::AlignVCenter | ajuste, datos.texto);
}
