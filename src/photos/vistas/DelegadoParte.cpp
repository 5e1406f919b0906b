/*
 * Draws one card of the clean-up list and turns clicks and keys on it into actions. Painting,
 * clicks and the tooltip take the box and the folder from the same two rectangle functions, so
 * what reacts stays where it is drawn. The delegate keeps no marks: it writes the opposite check
 * state into the model. The folder is not opened here either, since `verCarpeta` hands the index
 * to whoever listens.
 */
#include "photos/vistas/DelegadoParte.h"

#include "photos/ModeloPartes.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolTip>

namespace {

// Pixels across a row, from the left: margin, box, margin, texts, margin, figures, margin, folder,
// margin. The texts take the width the others leave.
constexpr int kMargen = 12;
constexpr int kCasilla = 18;
constexpr int kCarpeta = 20;
constexpr int kCifras = 120;
constexpr int kEntreLineas = 2;
constexpr int kRelleno = 10;

} // namespace

// Needs no row, so the page can size the whole list from it. With lines of 16 and 13 it gives 20 +
// 16 + 2 + 13 = 51.
int DelegadoParte::alto()
{
    return kRelleno * 2 + QFontMetrics(Letra::boton()).height() + kEntreLineas + QFontMetrics(Letra::pequena()).height();
}

// The height doesn't depend on the index, which the list relies on when it treats its rows as
// uniform.
QSize DelegadoParte::sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &) const
{
    return QSize(opcion.rect.width(), alto());
}

// In a row at 0,0 and 51 high the centre is y 25, so the box starts at 12,16 and its last column
// is 29.
QRect DelegadoParte::rectCasilla(const QRect &fila)
{
    return QRect(fila.left() + kMargen, fila.center().y() - kCasilla / 2, kCasilla, kCasilla);
}

// `right()` is the last column inside the row, not one past it: a row 400 wide ends at 399 and the
// folder starts at 399 - 12 - 20 = 367.
QRect DelegadoParte::rectCarpeta(const QRect &fila)
{
    return QRect(fila.right() - kMargen - kCarpeta, fila.center().y() - kCarpeta / 2, kCarpeta, kCarpeta);
}

void DelegadoParte::paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    const auto *parte = static_cast<const ParteGuardada *>(indice.data(ModeloPartes::ParteRol).value<const void *>());
    if (!parte)
        return;
    const QRect fila = opcion.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(Colores::fondoControl());
    p->drawRoundedRect(QRectF(fila), 10, 10);
    // The row the keyboard is on: a ring, so Space has a visible target.
    if (opcion.state & QStyle::State_HasFocus) {
        // Inset by half the pen's width, so the ring stays within the card.
        p->setPen(QPen(Colores::azul(), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(fila).adjusted(1, 1, -1, -1), 10, 10);
    }
    p->restore();

    // No real button exists: the style draws a box from this option, filled by hand, and the
    // palette changes below touch this copy alone.
    QStyleOptionButton casilla;
    casilla.rect = rectCasilla(fila);
    casilla.state = QStyle::State_Enabled
                    | (indice.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    // Fusion draws the empty box's edge from the window colour, which on the
    // dark card would leave an unmarked part without a visible box.
    casilla.palette = opcion.palette;
    casilla.palette.setColor(QPalette::Window, Colores::textoSecundario());
    casilla.palette.setColor(QPalette::Base, Colores::fondoVentana());
    const QWidget *w = opcion.widget;
    // An option may come without a widget; the application's style then draws the box.
    QStyle *estilo = w ? w->style() : QApplication::style();
    estilo->drawPrimitive(QStyle::PE_IndicatorCheckBox, &casilla, p, w);

    const QRect carpeta = rectCarpeta(fila);
    Simbolos::icono(QStringLiteral("folder"), Colores::textoSecundario()).paint(p, carpeta);

    const QRect cifras(carpeta.left() - kMargen - kCifras, fila.top() + kRelleno, kCifras, fila.height() - 2 * kRelleno);
    const int izquierda = casilla.rect.right() + kMargen;
    // In a row 400 wide starting at 0 the figures begin at 367 - 12 - 120 = 235 and the texts at
    // 29 + 12 = 41, which leaves the texts 235 - 12 - 41 = 182.
    const QRect textos(izquierda, fila.top() + kRelleno, cifras.left() - kMargen - izquierda, fila.height() - 2 * kRelleno);

    const QFontMetrics mb(Letra::boton());
    const QFontMetrics mp(Letra::pequena());
    p->save();
    p->setFont(Letra::boton());
    p->setPen(Colores::texto());
    p->drawText(QRect(textos.left(), textos.top(), textos.width(), mb.height()), Qt::AlignLeft | Qt::AlignVCenter,
                mb.elidedText(parte->nombre, Qt::ElideRight, textos.width()));
    p->setFont(Letra::normal());
    // The size has its own font but takes the name's line height, so both are centred on the same
    // line.
    p->drawText(QRect(cifras.left(), cifras.top(), cifras.width(), mb.height()), Qt::AlignRight | Qt::AlignVCenter,
                indice.data(ModeloPartes::TamanoRol).toString());
    p->setFont(Letra::pequena());
    p->setPen(Colores::textoSecundario());
    const int abajo = textos.top() + mb.height() + kEntreLineas;
    // Without an explanation the second line stays blank on the left; the files count keeps its
    // place.
    if (!parte->explicacion.isEmpty())
        p->drawText(QRect(textos.left(), abajo, textos.width(), mp.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    mp.elidedText(parte->explicacion, Qt::ElideRight, textos.width()));
    p->drawText(QRect(cifras.left(), abajo, cifras.width(), mp.height()), Qt::AlignRight | Qt::AlignVCenter,
                mp.elidedText(indice.data(ModeloPartes::FicherosRol).toString(), Qt::ElideLeft, cifras.width()));
    p->restore();
}

bool DelegadoParte::editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcion,
                                const QModelIndex &indice)
{
    // Anything other than checked becomes checked. The result is the model's answer, so a refused
    // change counts as an event not handled.
    const auto alternar = [&] {
        const bool marcada = indice.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return modelo->setData(indice, marcada ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    switch (evento->type()) {
    // Acts when the button is let go; the press falls to the default branch and is left to the
    // view.
    case QEvent::MouseButtonRelease: {
        const auto *raton = static_cast<QMouseEvent *>(evento);
        if (raton->button() != Qt::LeftButton)
            return false;
        const QPoint donde = raton->position().toPoint();
        // Six pixels more on each side turn the 20 pixel folder into a 32 pixel target. The
        // tooltip uses the same margin, so change both together.
        if (rectCarpeta(opcion.rect).adjusted(-6, -6, 6, 6).contains(donde)) {
            Q_EMIT verCarpeta(indice);
            return true;
        }
        if (rectCasilla(opcion.rect).adjusted(-6, -6, 6, 6).contains(donde))
            return alternar();
        return false;
    }
    case QEvent::KeyPress: {
        const auto *tecla = static_cast<QKeyEvent *>(evento);
        if (tecla->key() == Qt::Key_Space || tecla->key() == Qt::Key_Select)
            return alternar();
        return false;
    }
    default:
        return false;
    }
}

// Only the folder has a tip of its own; elsewhere on the card the base class decides.
bool DelegadoParte::helpEvent(QHelpEvent *evento, QAbstractItemView *vista, const QStyleOptionViewItem &opcion,
                              const QModelIndex &indice)
{
    if (evento->type() == QEvent::ToolTip && rectCarpeta(opcion.rect).adjusted(-6, -6, 6, 6).contains(evento->pos())) {
        QToolTip::showText(evento->globalPos(), QStringLiteral("Ver esta carpeta"), vista);
        return true;
    }
    return QStyledItemDelegate::helpEvent(evento, vista, opcion, indice);
}
