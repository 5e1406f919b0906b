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

QColor ChipPermiso::colorTexto() const
{
    if (estaActivo)
        return Qt::white;
    return delicado() ? Colores::naranja() : Colores::textoSecundario();
}

QColor ChipPermiso::colorFondo() const
{
    if (estaActivo)
        return Colores::acento();
    return delicado() ? Colores::conOpacidad(Colores::naranja(), 0.14) : Colores::conOpacidad(Colores::texto(), 0.07);
}

QFont ChipPermiso::fuenteTexto() const
{
    return Letra::sistema(12, delicado() ? QFont::DemiBold : QFont::Normal);
}

QSize ChipPermiso::sizeHint() const
{
    const QFontMetrics fm(fuenteTexto());
    const int alto = std::max(fm.height(), int(kLadoSimbolo));
    return QSize(margenX + int(kLadoSimbolo) + separacion + fm.horizontalAdvance(texto) + margenX, alto + 2 * margenY);
}

QSize ChipPermiso::minimumSizeHint() const
{
    return sizeHint();
}

void ChipPermiso::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF caja = QRectF(rect());
    QPainterPath capsula;
    capsula.addRoundedRect(caja, caja.height() / 2, caja.height() / 2);
    p.fillPath(capsula, colorFondo());
    if (hasFocus()) {
        p.setPen(QPen(Colores::acento(), 1));
        p.drawPath(capsula);
    }

    const QColor color = colorTexto();
    const QRectF simboloCaja(margenX, (height() - kLadoSimbolo) / 2, kLadoSimbolo, kLadoSimbolo);
    Simbolos::pintar(p, simboloCaja, simbolo(), color);
    p.setFont(fuenteTexto());
    p.setPen(color);
    const QRectF textoCaja(simboloCaja.right() + separacion, 0, width() - simboloCaja.right() - separacion - margenX,
                           height());
    p.drawText(textoCaja, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, texto);
}
