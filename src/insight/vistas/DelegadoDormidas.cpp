/*
 * Paints a sleeping-app row as a rounded block and toggles its check state by mouse or keyboard.
 * Painting places items from both ends: check box and icon from the left, age and size from the
 * right, and the name and identifier get the width between them. The tick lives in the model under
 * CheckStateRole; the delegate reads it to paint and writes the opposite value through setData.
 * The block leaves out the gap between rows, for drawing and for clicks alike.
 */
#include "insight/vistas/DelegadoDormidas.h"

#include "insight/ListaDormidas.h"
#include "insight/vistas/IconoApp.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kArriba = 9;
constexpr int kLado = 14;
constexpr int kEspacio = 12;
constexpr int kCasilla = 18;

// The style hint lets Qt pick another fixed-width font if the family is not found. Measuring and
// painting both use this font, so the row height fits the identifier line.
QFont fuenteId()
{
    QFont f = Letra::sistema(11);
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    return f;
}

// The gap belongs to the row's rectangle but not to its block, so it stays unpainted and a click
// in it does nothing.
QRect bloque(const QRect &fila)
{
    return fila.adjusted(0, 0, 0, -DelegadoDormidas::entreFilas);
}

} // namespace

QSize DelegadoDormidas::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const int textos = QFontMetrics(Letra::boton()).height() + 2 + QFontMetrics(fuenteId()).height();
    // The gap is added here because bloque() takes it off again before painting.
    return {500, std::max(IconoApp::lado, textos) + 2 * kArriba + entreFilas};
}

void DelegadoDormidas::paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = bloque(opcion.rect);
    QPainterPath fondo;
    fondo.addRoundedRect(QRectF(r), 10, 10);
    p->fillPath(fondo, Colores::fondoControl());
    if (opcion.state & QStyle::State_HasFocus) {
        p->setPen(QPen(Colores::acento(), 1.5));
        // The inset is half the pen's width, which keeps the whole 1.5 px stroke inside the block.
        p->drawRoundedRect(QRectF(r).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }

    const int medio = r.center().y();
    int x = r.left() + kLado;

    // The box is drawn here: the style's own is too faint on the row's background.
    const QRectF casilla(x + 0.75, medio - kCasilla / 2.0 + 0.75, kCasilla - 1.5, kCasilla - 1.5);
    // The box's path is 16.5 px wide, so the 1.5 px outline of the empty box fills 18 px in all.
    if (indice.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
        QPainterPath caja;
        caja.addRoundedRect(casilla, 4, 4);
        p->fillPath(caja, Colores::acento());
        QPainterPath marca;
        // With the box at the origin the tick runs from (4, 8.25) down to (7.5, 12) and up to (13,
        // 4.5).
        marca.moveTo(casilla.left() + 4, casilla.center().y());
        marca.lineTo(casilla.left() + 7.5, casilla.bottom() - 4.5);
        marca.lineTo(casilla.right() - 3.5, casilla.top() + 4.5);
        p->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->drawPath(marca);
    } else {
        p->setPen(QPen(Colores::textoSecundario(), 1.5));
        // The brush is cleared so that the empty box shows the block's background.
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(casilla, 4, 4);
    }
    x += kCasilla + kEspacio;

    IconoApp::pintar(*p, QPointF(x, medio - IconoApp::lado / 2.0 + 0.5), indice.data(ListaDormidas::RolIcono).value<QImage>());
    x += IconoApp::lado + kEspacio;

    // The age, on the right in its own column.
    const bool dormida = indice.data(ListaDormidas::RolDormida).toBool();
    const QColor colorEdad = dormida ? Colores::naranja() : Colores::textoSecundario();
    // The column has a fixed width, so sizes line up from row to row whatever the age text says.
    // In a row from 0 to 499 it covers 376 to 485, leaving the 14 px side margin.
    const QRect edad(r.right() - kLado - anchoEdad + 1, r.top(), anchoEdad, r.height());
    const QString cuanto = indice.data(ListaDormidas::RolCuantoHace).toString();
    const QFontMetrics fmEdad(Letra::pequena());
    const int anchoTexto = fmEdad.horizontalAdvance(cuanto);
    const int ladoSimbolo = fmEdad.height() - 2;
    p->setFont(Letra::pequena());
    p->setPen(colorEdad);
    p->drawText(edad, Qt::AlignRight | Qt::AlignVCenter, cuanto);
    // The age text is right-aligned, so its measured width is needed to put the symbol 4 px to its
    // left. The question mark replaces the moon when the model reports RolSinDias.
    Simbolos::pintar(*p, QRectF(edad.right() - anchoTexto - 4 - ladoSimbolo, medio - ladoSimbolo / 2.0, ladoSimbolo, ladoSimbolo),
                     indice.data(ListaDormidas::RolSinDias).toBool() ? QStringLiteral("questionmark.circle")
                                                                     : QStringLiteral("moon.zzz"),
                     colorEdad);
    int derecha = edad.left() - kEspacio;

    const QString tamano = indice.data(ListaDormidas::RolTamano).toString();
    if (!tamano.isEmpty()) {
        const QFont cifras = Letra::normal();
        const int ancho = QFontMetrics(cifras).horizontalAdvance(tamano);
        p->setFont(cifras);
        p->setPen(Colores::textoSecundario());
        p->drawText(QRect(derecha - ancho, r.top(), ancho, r.height()), Qt::AlignRight | Qt::AlignVCenter, tamano);
        // The name's right limit moves left only when a size was drawn; otherwise the name uses
        // that room.
        derecha -= ancho + kEspacio;
    }

    const QFontMetrics fmNombre(Letra::boton());
    const QFontMetrics fmId(fuenteId());
    const int alto = fmNombre.height() + 2 + fmId.height();
    const int arriba = medio - alto / 2 + 1;
    // Zero is the floor when the fixed columns leave no room for the texts.
    const int ancho = std::max(0, derecha - x);
    p->setFont(Letra::boton());
    p->setPen(Colores::texto());
    p->drawText(QRect(x, arriba, ancho, fmNombre.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fmNombre.elidedText(indice.data(Qt::DisplayRole).toString(), Qt::ElideRight, ancho));
    p->setFont(fuenteId());
    p->setPen(Colores::textoTerciario());
    p->drawText(QRect(x, arriba + fmNombre.height() + 2, ancho, fmId.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fmId.elidedText(indice.data(ListaDormidas::RolId).toString(), Qt::ElideMiddle, ancho));
    p->restore();
}

bool DelegadoDormidas::editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcion,
                                   const QModelIndex &indice)
{
    // The list has no selection: Space on the current row marks it, as a
    // click does.
    if (evento->type() == QEvent::KeyPress) {
        const auto *tecla = static_cast<QKeyEvent *>(evento);
        // Returning false for other keys leaves them to the view, such as the arrows that move the
        // current row.
        if (tecla->key() != Qt::Key_Space && tecla->key() != Qt::Key_Select)
            return false;
        const bool marcada = indice.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The model decides: if setData refuses the change, the event is reported as not handled.
        // A state other than Checked becomes Checked.
        return modelo->setData(indice, marcada ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    if (evento->type() != QEvent::MouseButtonRelease)
        return false;
    auto *raton = static_cast<QMouseEvent *>(evento);
    // The whole block is the target, not just the check box. Presses were already let through
    // above, so one click toggles once, on its release.
    if (raton->button() != Qt::LeftButton || !bloque(opcion.rect).contains(raton->position().toPoint()))
        return false;
    const bool marcada = indice.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return modelo->setData(indice, marcada ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
