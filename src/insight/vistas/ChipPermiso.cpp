/*
 * Draws a permission label as a capsule with a symbol and text, either as a widget or straight
 * onto another painter. Colours, font and size are static functions of the label and the active
 * flag; the widget's own methods pass in its stored text and state. Painting and measuring share
 * the same margins and font, so a box of the measured size fits its text exactly.
 */
#include "insight/vistas/ChipPermiso.h"

#include "insight/Permisos.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kLadoSimbolo = 13;

} // namespace

// The callback is moved into the member before the body runs, so the test below reads the member
// and not the emptied parameter.
ChipPermiso::ChipPermiso(const QString &permiso, bool activo, std::function<void()> alPulsar, QWidget *padre)
    : QAbstractButton(padre), texto(permiso), estaActivo(activo), accion(std::move(alPulsar))
{
    // The label may be anything the engine sent: it is drawn as plain text.
    setAccessibleName(texto);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (accion) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (accion)
                accion();
        });
    } else {
        // Without an action the chip takes no focus and lets mouse events through to the widget
        // beneath it.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void ChipPermiso::ponerActivo(bool activo)
{
    if (estaActivo == activo)
        return;
    estaActivo = activo;
    update();
}

bool ChipPermiso::delicado() const
{
    return Permisos::esDelicado(texto);
}

QString ChipPermiso::simbolo() const
{
    return Permisos::icono(texto);
}

QColor ChipPermiso::colorTexto(const QString &permiso, bool activo)
{
    // The active state wins over sensitivity: an active sensitive chip is white on the accent, not
    // orange.
    if (activo)
        return Qt::white;
    return Permisos::esDelicado(permiso) ? Colores::naranja() : Colores::textoSecundario();
}

QColor ChipPermiso::colorFondo(const QString &permiso, bool activo)
{
    if (activo)
        return Colores::acento();
    return Permisos::esDelicado(permiso) ? Colores::conOpacidad(Colores::naranja(), 0.14)
                                         : Colores::conOpacidad(Colores::texto(), 0.07);
}

QFont ChipPermiso::fuenteTexto(const QString &permiso)
{
    // DemiBold text is wider than normal text, so measuring has to use this same font.
    return Letra::sistema(12, Permisos::esDelicado(permiso) ? QFont::DemiBold : QFont::Normal);
}

QSize ChipPermiso::medida(const QString &permiso)
{
    const QFontMetrics fm(fuenteTexto(permiso));
    const int alto = std::max(fm.height(), int(kLadoSimbolo));
    // A text 60 px wide and 15 px high gives 9 + 13 + 5 + 60 + 9 = 96 by 15 + 8 = 23.
    return QSize(margenX + int(kLadoSimbolo) + separacion + fm.horizontalAdvance(permiso) + margenX, alto + 2 * margenY);
}

QSize ChipPermiso::sizeHint() const
{
    return medida(texto);
}

QSize ChipPermiso::minimumSizeHint() const
{
    return sizeHint();
}

void ChipPermiso::pintar(QPainter &p, const QRectF &caja, const QString &permiso, bool activo, bool foco)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsula;
    // A radius of half the height turns the short sides into semicircles.
    capsula.addRoundedRect(caja, caja.height() / 2, caja.height() / 2);
    p.fillPath(capsula, colorFondo(permiso, activo));
    if (foco) {
        p.setPen(QPen(Colores::acento(), 1));
        p.drawPath(capsula);
    }
    const QColor color = colorTexto(permiso, activo);
    const QRectF simboloCaja(caja.left() + margenX, caja.top() + (caja.height() - kLadoSimbolo) / 2, kLadoSimbolo,
                             kLadoSimbolo);
    Simbolos::pintar(p, simboloCaja, Permisos::icono(permiso), color);
    p.setFont(fuenteTexto(permiso));
    p.setPen(color);
    // In a 96 px box starting at 0 the symbol ends at 22, the text starts at 27 and 96 - 22 - 5 -
    // 9 = 60 px remain for it.
    const QRectF textoCaja(simboloCaja.right() + separacion, caja.top(), caja.right() - simboloCaja.right() - separacion - margenX,
                           caja.height());
    p.drawText(textoCaja, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, permiso);
    p.restore();
}

void ChipPermiso::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    pintar(p, QRectF(rect()), texto, estaActivo, hasFocus());
}
