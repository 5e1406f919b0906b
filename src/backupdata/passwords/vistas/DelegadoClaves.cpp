/*
 * Draws the rows of the saved-passwords list and turns mouse releases and key presses on them into
 * the pulsado signal. Painting, clicks and tooltips all take the button rectangles from sitio, so
 * what is drawn and what answers the mouse stay in step. Masking is left to the model: the text of
 * RolClave is painted as it comes, while RolVisible picks the eye symbol and the tooltip. The
 * keyboard works through one field, elegido, which the arrows change, paint outlines and Return or
 * Space emits, once atenderTeclado has been called with the view.
 */
#include "backupdata/passwords/vistas/DelegadoClaves.h"

#include "backupdata/passwords/ListaClaves.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Teclado.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kVertical = 9;
constexpr int kLados = 14;
constexpr int kEntre = 12;
constexpr int kSimbolo = 24;
constexpr int kBoton = 26;
constexpr int kClave = 180;
constexpr qreal kRadio = 10;

// The row's own rectangle, without the gap that separates it from the next.
QRect caja(const QRect &fila)
{
    return fila.adjusted(0, 0, 0, -DelegadoClaves::espacioEntreFilas);
}

QFont monoespaciada()
{
    QFont f = Letra::registro();
    f.setPixelSize(13);
    return f;
}

} // namespace

// Places are counted from the right edge: guardar 0, copiar 1, ver 2, so they read ver, copiar,
// guardar from left to right. In a row 400 wide starting at 0, right() is 399 and derecha is 386
// for guardar, whose box covers 360 to 385 with 14 pixels free; copiar starts at 330 and ver at
// 300. Pass the whole row in `fila`, gap included, because caja takes the gap off here.
QRect DelegadoClaves::sitio(const QRect &fila, Boton boton)
{
    const QRect r = caja(fila);
    const int orden = boton == Boton::ver ? 2 : boton == Boton::copiar ? 1 : 0;
    const int derecha = r.right() - kLados + 1 - orden * (kBoton + 4);
    // The + 1 makes up for center() rounding down: in a box 44 high starting at 0 the centre is
    // 21, so the button covers 9 to 34 and leaves 9 pixels above and below.
    return QRect(derecha - kBoton, r.center().y() - kBoton / 2 + 1, kBoton, kBoton);
}

QString DelegadoClaves::ayuda(Boton boton, bool visible)
{
    switch (boton) {
    case Boton::ver:
        return visible ? QStringLiteral("Ocultarla") : QStringLiteral("Verla");
    case Boton::copiar:
        return QStringLiteral("Copiarla");
    case Boton::guardar:
        return QStringLiteral("Guardarla en el llavero del sistema");
    }
    return {};
}

// Nothing here depends on the index, so the rows share one height, as the view's
// setUniformItemSizes needs. Texts 34 high give 34 + 18 + 7 = 59; texts lower than a button count
// as 26.
QSize DelegadoClaves::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const int textos = QFontMetrics(Letra::boton()).height() + 2 + QFontMetrics(Letra::pequena()).height();
    return {400, std::max(textos, kBoton) + 2 * kVertical + espacioEntreFilas};
}

void DelegadoClaves::paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = caja(opcion.rect);
    QPainterPath fondo;
    fondo.addRoundedRect(QRectF(r), kRadio, kRadio);
    p->fillPath(fondo, Colores::fondoControl());

    int x = r.left() + kLados;
    Simbolos::pintar(*p, QRectF(x, r.center().y() - kSimbolo / 2.0 + 1, kSimbolo, kSimbolo),
                     indice.data(ListaClaves::RolIcono).toString(), Colores::acento());
    x += kSimbolo + kEntre;

    const bool visible = indice.data(ListaClaves::RolVisible).toBool();
    const QRect ver = sitio(opcion.rect, Boton::ver);
    // The password's column has a fixed width and hangs from the ver button, so passwords line up
    // whatever the length of the texts on the left.
    const QRect clave(ver.left() - kEntre - kClave, r.top(), kClave, r.height());
    p->setFont(monoespaciada());
    p->setPen(Colores::texto());
    const QFontMetrics fmClave(monoespaciada());
    // Elided on the left: a password too long for the column keeps its end in view.
    p->drawText(clave, Qt::AlignRight | Qt::AlignVCenter,
                fmClave.elidedText(indice.data(ListaClaves::RolClave).toString(), Qt::ElideLeft, kClave));

    // The texts get what is left between symbol and password: 108 - 12 - 50 = 46 pixels in a row
    // 400 wide. Below 354 the sum turns negative, and the clamp keeps the width at 0.
    const int ancho = std::max(0, clave.left() - kEntre - x);
    const QFontMetrics fmDonde(Letra::boton());
    const QFontMetrics fmDebajo(Letra::pequena());
    const int alto = fmDonde.height() + 2 + fmDebajo.height();
    const int arriba = r.center().y() - alto / 2 + 1;
    p->setFont(Letra::boton());
    p->drawText(QRect(x, arriba, ancho, fmDonde.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fmDonde.elidedText(indice.data(ListaClaves::RolDonde).toString(), Qt::ElideRight, ancho));
    p->setFont(Letra::pequena());
    p->setPen(Colores::textoSecundario());
    p->drawText(QRect(x, arriba + fmDonde.height() + 2, ancho, fmDebajo.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fmDebajo.elidedText(indice.data(ListaClaves::RolDebajo).toString(), Qt::ElideRight, ancho));

    const QColor gris = Colores::textoSecundario();
    Simbolos::pintar(*p, QRectF(ver).adjusted(4, 4, -4, -4), visible ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
                     gris);
    Simbolos::pintar(*p, QRectF(sitio(opcion.rect, Boton::copiar)).adjusted(4, 4, -4, -4), QStringLiteral("doc.on.doc"),
                     gris);
    Simbolos::pintar(*p, QRectF(sitio(opcion.rect, Boton::guardar)).adjusted(4, 4, -4, -4), QStringLiteral("key"), gris);
    // Where the keyboard is: the row, and the button Return would press.
    if (opcion.state.testFlag(QStyle::State_HasFocus)) {
        // Insetting by half the pen's width keeps the whole stroke inside the rectangle it
        // outlines.
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(Colores::acento(), 1.5));
        p->drawRoundedRect(QRectF(r).adjusted(0.75, 0.75, -0.75, -0.75), kRadio, kRadio);
        p->drawRoundedRect(QRectF(sitio(opcion.rect, elegido)).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    p->restore();
}

void DelegadoClaves::atenderTeclado(QAbstractItemView *vista)
{
    // elegido is read when the key is pressed, not when the handler is installed, so the latest
    // arrow move counts.
    auto pulsar = [this](const QModelIndex &i) { Q_EMIT pulsado(i, elegido); };
    Teclado::alPulsarIntro(vista, pulsar);
    Teclado::alPulsar(vista, Qt::Key_Space, pulsar);
    constexpr Boton orden[] = {Boton::ver, Boton::copiar, Boton::guardar};
    auto mover = [this, vista, orden](int paso) {
        return [this, vista, orden, paso](const QModelIndex &) {
            const int ahora = elegido == Boton::ver ? 0 : elegido == Boton::copiar ? 1 : 2;
            // The clamp stops at the ends instead of going round: Left on ver stays on ver, Right
            // on guardar stays on guardar.
            elegido = orden[std::clamp(ahora + paso, 0, 2)];
            // elegido is not model data, so no dataChanged would repaint the outline; the view has
            // to be told.
            vista->viewport()->update();
        };
    };
    Teclado::alPulsar(vista, Qt::Key_Left, mover(-1));
    Teclado::alPulsar(vista, Qt::Key_Right, mover(1));
}

bool DelegadoClaves::editorEvent(QEvent *evento, QAbstractItemModel *, const QStyleOptionViewItem &opcion,
                                 const QModelIndex &indice)
{
    if (evento->type() != QEvent::MouseButtonRelease)
        return false;
    auto *raton = static_cast<QMouseEvent *>(evento);
    if (raton->button() != Qt::LeftButton)
        return false;
    for (Boton b : {Boton::ver, Boton::copiar, Boton::guardar}) {
        // The event's position and opcion.rect are both in viewport coordinates, so they compare
        // directly. A release outside the buttons returns false and emits nothing.
        if (sitio(opcion.rect, b).contains(raton->position().toPoint())) {
            Q_EMIT pulsado(indice, b);
            return true;
        }
    }
    return false;
}

bool DelegadoClaves::helpEvent(QHelpEvent *evento, QAbstractItemView *vista, const QStyleOptionViewItem &opcion,
                               const QModelIndex &indice)
{
    if (evento->type() == QEvent::ToolTip) {
        for (Boton b : {Boton::ver, Boton::copiar, Boton::guardar}) {
            if (sitio(opcion.rect, b).contains(evento->pos())) {
                QToolTip::showText(evento->globalPos(), ayuda(b, indice.data(ListaClaves::RolVisible).toBool()), vista);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(evento, vista, opcion, indice);
}
