/*
 * Shows a message as a strip in one colour, split between two painters: a child label draws the
 * wrapped words, and the strip paints the pale background and the sign beneath it. The
 * constructor's left margin and paintEvent() work from the same constants and ladoSigno(), which
 * keeps the text clear of the sign. A change of colour has to reach both painters, so it goes
 * through setColor().
 */
#include "ui/vistas/TiraAviso.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int margenLateral = 16;
constexpr int margenVertical = 12;
constexpr int separacion = 8;
constexpr qreal radio = 11;
constexpr qreal opacidadFondo = 0.12;
const char *const signo = "exclamationmark.triangle.fill";

// The sign takes a square as tall as one line of the text.
int ladoSigno()
{
    return QFontMetrics(Letra::normal()).height();
}

} // namespace

TiraAviso::TiraAviso(const QString &texto, QWidget *padre) : TiraAviso(texto, Colores::naranja(), padre)
{
}

TiraAviso::TiraAviso(const QString &texto, const QColor &color, QWidget *padre)
    : QWidget(padre), tinta(color), etiqueta(new QLabel(texto))
{
    auto *fila = new QHBoxLayout(this);
    // The sign is drawn in the room left at the start of the strip.
    fila->setContentsMargins(margenLateral + ladoSigno() + separacion, margenVertical, margenLateral, margenVertical);

    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setWordWrap(true);
    etiqueta->setFont(Letra::normal());
    etiqueta->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The strip's height follows from its width through the wrapping text.
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A newly built policy has this flag off, so it is set before the policy replaces the label's
    // own.
    politica.setHeightForWidth(true);
    etiqueta->setSizePolicy(politica);
    fila->addWidget(etiqueta);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setColor(color);
}

QString TiraAviso::texto() const
{
    return etiqueta->text();
}

QColor TiraAviso::color() const
{
    return tinta;
}

void TiraAviso::setTexto(const QString &texto)
{
    etiqueta->setText(texto);
}

void TiraAviso::setColor(const QColor &color)
{
    tinta = color;
    QPalette p = etiqueta->palette();
    // The label takes its text colour from this role; the background and the sign read `tinta`
    // when painted, hence the update() below.
    p.setColor(QPalette::WindowText, tinta);
    etiqueta->setPalette(p);
    update();
}

void TiraAviso::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fondo;
    fondo.addRoundedRect(QRectF(rect()), radio, radio);
    p.fillPath(fondo, Colores::conOpacidad(tinta, opacidadFondo));

    const int lado = ladoSigno();
    const QRectF caja(margenLateral, margenVertical, lado, lado);
    Simbolos::pintar(p, caja.adjusted(1, 1, -1, -1), QString::fromLatin1(signo), tinta);
}
