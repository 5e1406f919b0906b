/*
 * Paints one row of the app list from the model's roles and turns a left click on its trash area
 * into the desinstalar signal. The trash rectangle comes from one static function that painting,
 * clicks and tooltips share, so the drawn button and the active area coincide. The delegate
 * removes nothing itself; whoever is connected to the signal acts on the index.
 */
#include "insight/vistas/DelegadoApps.h"

#include "insight/ListaApps.h"
#include "insight/vistas/IconoApp.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int kArriba = 6;
constexpr int kPapelera = 28;

} // namespace

QRect DelegadoApps::papelera(const QRect &fila)
{
    // QRect::right() is left + width - 1, hence the + 1. In a row 400 px wide starting at 0, x is
    // 399 - 12 - 28 + 1 = 360, so the button covers 360 to 387 and leaves the 12 px margin.
    return QRect(fila.right() - DelegadoApps::margen - kPapelera + 1, fila.center().y() - kPapelera / 2 + 1, kPapelera,
                 kPapelera);
}

QSize DelegadoApps::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const int textos = QFontMetrics(Letra::boton()).height() + 2 + QFontMetrics(Letra::pequena()).height();
    // The row is as high as the taller of the icon and the two text lines with their 2 px gap,
    // plus 6 px above and below.
    return {400, std::max(IconoApp::lado, textos) + 2 * kArriba};
}

void DelegadoApps::paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    p->save();
    const QRect r = opcion.rect;
    if (opcion.state & QStyle::State_MouseOver)
        p->fillRect(r, Colores::conOpacidad(Colores::texto(), 0.04));
    // The keyboard's row: Delete or Return on it asks to uninstall.
    if (opcion.state & QStyle::State_HasFocus) {
        p->setPen(QPen(Colores::acento(), 1.5));
        p->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 6, 6);
    }

    int x = r.left() + margen;
    IconoApp::pintar(*p, QPointF(x, r.center().y() - IconoApp::lado / 2.0 + 0.5),
                     indice.data(ListaApps::RolIcono).value<QImage>());
    x += IconoApp::lado + espacio;

    const QRect basura = papelera(r);
    // This is the right limit of what is still to be placed, and it moves left as items are added.
    // With the button at 360 it starts at 346; a size text 50 px wide fills 296 to 345 and moves
    // it to 282. Without a size the name keeps that room.
    int derecha = basura.left() - espacio;
    const QString tamano = indice.data(ListaApps::RolTamano).toString();
    if (!tamano.isEmpty()) {
        const QFontMetrics fm(Letra::normal());
        const int ancho = fm.horizontalAdvance(tamano);
        p->setFont(Letra::normal());
        p->setPen(Colores::textoSecundario());
        p->drawText(QRect(derecha - ancho, r.top(), ancho, r.height()), Qt::AlignRight | Qt::AlignVCenter, tamano);
        derecha -= ancho + espacio;
    }

    const QFontMetrics fmNombre(Letra::boton());
    const QFontMetrics fmId(Letra::pequena());
    const int alto = fmNombre.height() + 2 + fmId.height();
    const int arriba = r.center().y() - alto / 2 + 1;
    // A very narrow row would make this negative, so it stops at zero.
    const int ancho = std::max(0, derecha - x);
    p->setFont(Letra::boton());
    p->setPen(Colores::texto());
    p->drawText(QRect(x, arriba, ancho, fmNombre.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fmNombre.elidedText(indice.data(Qt::DisplayRole).toString(), Qt::ElideRight, ancho));
    p->setFont(Letra::pequena());
    p->setPen(Colores::textoSecundario());
    // Eliding in the middle keeps both ends of the identifier readable.
    p->drawText(QRect(x, arriba + fmNombre.height() + 2, ancho, fmId.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fmId.elidedText(indice.data(ListaApps::RolId).toString(), Qt::ElideMiddle, ancho));

    // The symbol is drawn at 18 px inside the 28 px click area.
    Simbolos::pintar(*p, QRectF(basura).adjusted(5, 5, -5, -5), QStringLiteral("trash"), Colores::rojo());
    p->restore();
}

bool DelegadoApps::editorEvent(QEvent *evento, QAbstractItemModel *, const QStyleOptionViewItem &opcion,
                               const QModelIndex &indice)
{

    // The signal goes out on release. Other events and clicks elsewhere return false, which leaves
    // them to the view.
    if (evento->type() == QEvent::MouseButtonRelease) {
        auto *raton = static_cast<QMouseEvent *>(evento);
        if (raton->button() == Qt::LeftButton && papelera(opcion.rect).contains(raton->position().toPoint())) {
            Q_EMIT desinstalar(indice);
            return true;
        }
    }
    return false;
}

bool DelegadoApps::helpEvent(QHelpEvent *evento, QAbstractItemView *vista, const QStyleOptionViewItem &opcion,
                             const QModelIndex &indice)
{
    if (evento->type() == QEvent::ToolTip && papelera(opcion.rect).contains(evento->pos())) {
        QToolTip::showText(evento->globalPos(), QStringLiteral("Desinstalar del iPhone"), vista);
        return true;
    }
    // Outside the button the base class shows the model's own tooltip, if it has one.
    return QStyledItemDelegate::helpEvent(evento, vista, opcion, indice);
}
