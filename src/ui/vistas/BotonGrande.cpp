/*
 * Lays out and paints a clickable tile whose height depends on how its texts wrap at a given
 * width. One measuring step works out the wrapped lines, their positions and the height; the
 * preferred height, the query for cut text and the painting go through it, so a layout that grants
 * the measured height gets what is painted. Changes of text also announce a new geometry, while
 * the other visual changes only repaint. Pointer, enabled and focus events feed two flags, which
 * drive the shadow and the keyboard ring.
 */
#include "ui/vistas/BotonGrande.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int margenVertical = 15;
constexpr int margenLateral = 17;
// This column is wider than the symbol centred in it, so texts start at x = 17 + 32 + 13 = 62
// whatever the icon.
constexpr int anchoSimbolo = 32;
constexpr int tamanoSimbolo = 24;
constexpr int separacion = 13;
constexpr int entreLineas = 2;
// Content up to 32 pixels high stays at this height, since the two vertical margins add 30.
constexpr int altoMinimo = 62;
constexpr qreal radio = 13;
constexpr int lineasTitulo = 2;
constexpr int lineasPie = 3;

struct Partido
{
    QStringList lineas;
    bool recortado = false;
};

// Lines of `texto` wrapped at word boundaries at `ancho`; when more than
// `maximo` lines would be needed the last one kept ends in an ellipsis.
Partido partir(const QString &texto, const QFont &fuente, qreal ancho, int maximo)
{
    Partido p;
    // No text or no room gives no lines and leaves `recortado` false, so a tile too narrow for
    // text does not count as cut.
    if (texto.isEmpty() || ancho <= 0)
        return p;
    QTextLayout disposicion(texto, fuente);
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    disposicion.setTextOption(opcion);
    disposicion.beginLayout();
    for (QTextLine linea = disposicion.createLine(); linea.isValid(); linea = disposicion.createLine()) {
        linea.setLineWidth(ancho);
        // The last line allowed takes everything still left, not just what would wrap into it, so
        // the elision can tell whether something is lost. With `maximo` at 2, the second pass
        // elides the text from the second line's start; if all of it fits, it stays whole and
        // `recortado` stays false. `simplified` turns line breaks into spaces.
        if (p.lineas.size() == maximo - 1) {
            const QString resto = texto.mid(linea.textStart()).simplified();
            const QString visible = QFontMetricsF(fuente).elidedText(resto, Qt::ElideRight, ancho);
            p.recortado = visible != resto;
            p.lineas << visible;
            break;
        }
        p.lineas << texto.mid(linea.textStart(), linea.textLength()).trimmed();
    }
    disposicion.endLayout();
    return p;
}

} // namespace

// Where each part of the tile goes at a given width.
struct BotonGrande::Dibujo
{
    QRectF simbolo;
    QPointF origenTitulo;
    QStringList lineasTitulo;
    QPointF origenPie;
    QStringList lineasPie;
    bool recortado = false;
    int alto = altoMinimo;
};

BotonGrande::BotonGrande(const QString &icono, const QString &titulo, const QString &pie,
                         std::function<void()> accion, QWidget *padre)
    : BotonGrande(icono, titulo, pie, false, std::move(accion), padre)
{
}

BotonGrande::BotonGrande(const QString &icono, const QString &titulo, const QString &pie, bool peligroso,
                         std::function<void()> accion, QWidget *padre)
    : QAbstractButton(padre), nombreIcono(icono), textoPie(pie), esPeligroso(peligroso),
      accionAlPulsar(std::move(accion)), sombra(new QGraphicsDropShadowEffect(this))
{
    setText(titulo);
    cambiarTextos();
    // Clicks do not take the keyboard focus; Tab still reaches the tile.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);

    sombra->setOffset(0, 2);
    // The widget owns the effect and deletes it when another is installed, which clears the
    // QPointer that ponerEncima tests.
    setGraphicsEffect(sombra);
    ponerEncima(false);

    // The member is read at click time, so setAccion needs no new connection; with an empty
    // function the click does nothing here.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (accionAlPulsar)
            accionAlPulsar();
    });
}

QString BotonGrande::icono() const { return nombreIcono; }
QString BotonGrande::titulo() const { return text(); }
QString BotonGrande::pie() const { return textoPie; }
bool BotonGrande::peligroso() const { return esPeligroso; }
bool BotonGrande::encima() const { return estaEncima; }

void BotonGrande::setIcono(const QString &icono)
{
    // The symbol's box has a fixed size, so a repaint is enough and the layout is left alone.
    nombreIcono = icono;
    update();
}

void BotonGrande::setTitulo(const QString &titulo)
{
    setText(titulo);
    cambiarTextos();
}

void BotonGrande::setPie(const QString &pie)
{
    textoPie = pie;
    cambiarTextos();
}

void BotonGrande::setPeligroso(bool peligroso)
{
    esPeligroso = peligroso;
    update();
}

void BotonGrande::setAccion(std::function<void()> accion)
{
    accionAlPulsar = std::move(accion);
}

void BotonGrande::cambiarTextos()
{
    setAccessibleName(text());
    setAccessibleDescription(textoPie);
    // New text may wrap into another number of lines, so the height given to the layout before may
    // no longer hold.
    updateGeometry();
    update();
}

BotonGrande::Dibujo BotonGrande::medir(int ancho) const
{
    Dibujo d;
    const QFontMetricsF medidaTitulo(Letra::boton());
    const QFontMetricsF medidaPie(Letra::pequena());
    const qreal x = margenLateral + anchoSimbolo + separacion;
    // At 300 pixels this is 300 - 62 - 17 = 221. It stops at zero, for which partir returns no
    // lines.
    const qreal libre = std::max<qreal>(0, ancho - x - margenLateral);

    // A long title takes a second line rather than being cut; only what
    // would need more lines than the tile gives ends in an ellipsis.
    const Partido titulo = partir(text(), Letra::boton(), libre, lineasTitulo);
    const Partido pie = partir(textoPie, Letra::pequena(), libre, lineasPie);
    d.lineasTitulo = titulo.lineas;
    d.lineasPie = pie.lineas;
    d.recortado = titulo.recortado || pie.recortado;

    // Further lines add the line spacing; a title without lines still takes the room of one.
    const qreal altoTitulo =
        medidaTitulo.height() + std::max<qsizetype>(0, d.lineasTitulo.size() - 1) * medidaTitulo.lineSpacing();
    const qreal altoPie = d.lineasPie.size() * medidaPie.lineSpacing();
    const qreal altoTexto = altoTitulo + (d.lineasPie.isEmpty() ? 0 : entreLineas + altoPie);
    const qreal contenido = std::max<qreal>(altoTexto, tamanoSimbolo);
    // A title line of 18 and a caption line of 14 make 18 + 2 + 14 = 34, and with the margins 64.
    // A title of 18 alone counts as 24, the symbol's height, and 54 gives way to the minimum of
    // 62.
    d.alto = std::max(altoMinimo, int(std::ceil(contenido)) + 2 * margenVertical);

    const qreal centro = d.alto / 2.0;
    d.simbolo = QRectF(margenLateral, centro - tamanoSimbolo / 2.0, anchoSimbolo, tamanoSimbolo);
    // The text block is centred on the same middle line as the symbol, so both stay aligned
    // however many lines there are.
    const qreal arriba = centro - altoTexto / 2;
    d.origenTitulo = QPointF(x, arriba);
    d.origenPie = QPointF(x, arriba + altoTitulo + entreLineas);
    return d;
}

QSize BotonGrande::sizeHint() const
{
    // Only a nominal width: once the layout settles the real one, heightForWidth gives the height
    // for it.
    const int ancho = 300;
    return {ancho, heightForWidth(ancho)};
}

QSize BotonGrande::minimumSizeHint() const
{
    // Leaves 40 pixels for text: 34 + 32 + 13 + 40 = 119.
    return {margenLateral * 2 + anchoSimbolo + separacion + 40, altoMinimo};
}

bool BotonGrande::recortado() const
{
    return medir(width()).recortado;
}

// Makes layouts ask heightForWidth, so a narrower column, where texts wrap more, gets a taller
// tile.
bool BotonGrande::hasHeightForWidth() const
{
    return true;
}

int BotonGrande::heightForWidth(int ancho) const
{
    return medir(ancho).alto;
}

void BotonGrande::paintEvent(QPaintEvent *)
{
    // Measured again at each paint, so no stored layout can go stale after a resize or a new text.
    const Dibujo d = medir(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath fondo;
    fondo.addRoundedRect(QRectF(rect()), radio, radio);
    p.fillPath(fondo, Colores::fondoControl());
    if (anilloDeFoco && hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawPath(fondo);
    }
    // Set after the card is filled, so a disabled tile fades its symbol and texts but keeps its
    // background at full strength.
    if (!isEnabled())
        p.setOpacity(0.4);

    // The danger look changes the symbol's colour and nothing else.
    const QColor tinta = esPeligroso ? Colores::rojo() : palette().color(QPalette::Active, QPalette::Highlight);
    Simbolos::pintar(p, QRectF(d.simbolo.center().x() - tamanoSimbolo / 2.0, d.simbolo.top(),
                               tamanoSimbolo, tamanoSimbolo), nombreIcono, tinta);

    const QFontMetricsF medidaTitulo(Letra::boton());
    p.setFont(Letra::boton());
    p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    // drawText places the baseline, while the measured origin is the top of the block, hence the
    // ascent.
    qreal yTitulo = d.origenTitulo.y() + medidaTitulo.ascent();
    for (const QString &linea : d.lineasTitulo) {
        p.drawText(QPointF(d.origenTitulo.x(), yTitulo), linea);
        yTitulo += medidaTitulo.lineSpacing();
    }

    const QFontMetricsF medidaPie(Letra::pequena());
    p.setFont(Letra::pequena());
    p.setPen(Colores::textoSecundario());
    qreal y = d.origenPie.y() + medidaPie.ascent();
    for (const QString &linea : d.lineasPie) {
        p.drawText(QPointF(d.origenPie.x(), y), linea);
        y += medidaPie.lineSpacing();
    }
}

void BotonGrande::enterEvent(QEnterEvent *evento)
{
    ponerEncima(true);
    QAbstractButton::enterEvent(evento);
}

void BotonGrande::leaveEvent(QEvent *evento)
{
    ponerEncima(false);
    QAbstractButton::leaveEvent(evento);
}

void BotonGrande::changeEvent(QEvent *evento)
{
    // A tile disabled under the pointer loses its hover look at once, without waiting for the
    // pointer to leave.
    if (evento->type() == QEvent::EnabledChange && !isEnabled())
        ponerEncima(false);
    QAbstractButton::changeEvent(evento);
}

// The ring shows only for focus reached from the keyboard, not for the focus a
// window hands its first tile when it opens.
void BotonGrande::focusInEvent(QFocusEvent *evento)
{
    anilloDeFoco = evento->reason() == Qt::TabFocusReason || evento->reason() == Qt::BacktabFocusReason
                   || evento->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(evento);
}

void BotonGrande::focusOutEvent(QFocusEvent *evento)
{
    anilloDeFoco = false;
    QAbstractButton::focusOutEvent(evento);
}

void BotonGrande::ponerEncima(bool valor)
{
    // A disabled tile stays unhovered even when the pointer enters it.
    estaEncima = valor && isEnabled();
    // A page may have replaced the shadow with an effect of its own.
    if (!sombra)
        return;
    sombra->setColor(QColor(0, 0, 0, estaEncima ? 36 : 15));   // 0.14 and 0.06 of 255
    sombra->setBlurRadius(estaEncima ? 7 : 3);
}
