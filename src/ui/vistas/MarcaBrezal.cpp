/*
 * Draws a wordmark in one row: a square logo, a gap, and a word whose two halves differ in weight
 * and colour. sizeHint() adds up the same parts that paintEvent() then lays from left to right, so
 * a change to the parts or to the words has to be made in both. Each measures the text afresh.
 */
#include "ui/vistas/MarcaBrezal.h"

#include "ui/Letra.h"
#include "ui/Marca.h"
#include "ui/Simbolos.h"
#include "ui/vistas/PintarLogo.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal separacion = 9;
constexpr qreal radioRelativo = 0.24;
const char *const simboloSinLogo = "iphone.gen3.circle.fill";

// Shared by the hint and the paint: measuring in another weight would give the wrong width.
QFont primeraParte(qreal tamano)
{
    return Letra::sistema(tamano, QFont::Medium);
}

QFont segundaParte(qreal tamano)
{
    return Letra::sistema(tamano, QFont::Bold);
}

} // namespace

PintarLogo::Medida MarcaBrezal::medida(qreal tamano)
{
    return {tamano, tamano * radioRelativo};
}

MarcaBrezal::MarcaBrezal(qreal tamano, qreal texto, QWidget *padre) : QWidget(padre), lado(tamano), letra(texto)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Brezal"));
}

qreal MarcaBrezal::tamano() const
{
    return lado;
}

qreal MarcaBrezal::texto() const
{
    return letra;
}

QSize MarcaBrezal::sizeHint() const
{
    const QFontMetricsF bre(primeraParte(letra));
    const QFontMetricsF zal(segundaParte(letra));
    const qreal ancho = lado + separacion + bre.horizontalAdvance(QStringLiteral("Bre"))
                        + zal.horizontalAdvance(QStringLiteral("zal"));
    // The tallest of the three sets the row, so neither a large logo nor large type is cut.
    const qreal alto = std::max({lado, bre.height(), zal.height()});
    return {int(std::ceil(ancho)), int(std::ceil(alto))};
}

QSize MarcaBrezal::minimumSizeHint() const
{
    return sizeHint();
}

void MarcaBrezal::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal centro = height() / 2.0;

    const QRectF cuadro(0, centro - lado / 2, lado, lado);
    if (PintarLogo::hay())
        PintarLogo::recortado(p, cuadro, lado * radioRelativo, logoEscalado);
    else
        Simbolos::pintar(p, cuadro, QString::fromLatin1(simboloSinLogo), Marca::azul());

    const QFont fuenteBre = primeraParte(letra);
    const QFont fuenteZal = segundaParte(letra);
    const QFontMetricsF bre(fuenteBre);
    const QFontMetricsF zal(fuenteZal);
    // Both halves share one baseline, centred on the row.
    const qreal ascenso = std::max(bre.ascent(), zal.ascent());
    const qreal descenso = std::max(bre.descent(), zal.descent());
    // Example: centre 13, ascent 15 and descent 4 give 13 - 9.5 + 15 = 18.5, so the text spans 3.5
    // to 22.5, evenly about 13.
    const qreal base = centro - (ascenso + descenso) / 2 + ascenso;

    qreal x = lado + separacion;
    p.setFont(fuenteBre);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QPointF(x, base), QStringLiteral("Bre"));
    x += bre.horizontalAdvance(QStringLiteral("Bre"));

    const qreal anchoZal = zal.horizontalAdvance(QStringLiteral("zal"));
    p.setFont(fuenteZal);
    // The gradient runs exactly from the first edge of "zal" to the last, so this half shows it
    // whole whatever the type size.
    p.setPen(QPen(QBrush(Marca::gradiente(x, x + anchoZal)), 0));
    p.drawText(QPointF(x, base), QStringLiteral("zal"));
}
