/*
 * Shows permission cards whose geometry comes from FilaApp, and reports header clicks and keys
 * through the pulsada signal. Measuring, painting, clicks and tooltips recompute the layout from
 * the same app, open state and width, so they agree without a cache. The delegate does not open or
 * close a card itself: the open state is read from the ListaPermisos model.
 */
#include "insight/vistas/DelegadoPermisos.h"

#include "insight/ListaPermisos.h"
#include "insight/vistas/FilaApp.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

const ListaPermisos *lista(const QModelIndex &indice)
{
    // The cast gives null for an invalid index or for another model, a proxy included, so callers
    // check it before reading an app.
    return qobject_cast<const ListaPermisos *>(indice.model());
}

// The width the card is laid out in: the list's, whatever rectangle the
// view hands over while it measures.
int anchoDe(const QStyleOptionViewItem &opcion)
{
    // Chips wrap by width, so height depends on it; measuring with one width and painting with
    // another would cut cards off or leave holes.
    if (const auto *vista = qobject_cast<const QAbstractItemView *>(opcion.widget))
        return vista->viewport()->width();
    return opcion.rect.width();
}

FilaApp::Disposicion disponer(const QStyleOptionViewItem &opcion, const QModelIndex &indice)
{
    const ListaPermisos *l = lista(indice);
    if (!l)
        return {};
    return FilaApp::disponer(l->app(indice.row()), l->abierta(indice.row()), anchoDe(opcion));
}

} // namespace

QSize DelegadoPermisos::sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    // The gap is part of the row's height, while paint() fills just the card's own height, so the
    // space below stays clear.
    return {anchoDe(opcion), disponer(opcion, indice).alto + entreTarjetas};
}

void DelegadoPermisos::paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    const ListaPermisos *l = lista(indice);
    if (!l)
        return;
    const FilaApp::Disposicion d = disponer(opcion, indice);
    FilaApp::pintar(*p, QRect(opcion.rect.topLeft(), QSize(anchoDe(opcion), d.alto)), l->app(indice.row()), d,
                    indice.data(ListaPermisos::RolIcono).value<QImage>(), opcion.state.testFlag(QStyle::State_HasFocus));
}

bool DelegadoPermisos::editorEvent(QEvent *evento, QAbstractItemModel *, const QStyleOptionViewItem &opcion,
                                   const QModelIndex &indice)
{
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent *>(evento)->key();
        if (tecla != Qt::Key_Space && tecla != Qt::Key_Select)
            return false;
        // Space and Select act on the card as a whole, with no position to test.
        Q_EMIT pulsada(indice);
        return true;
    }
    if (evento->type() != QEvent::MouseButtonRelease)
        return false;
    auto *raton = static_cast<QMouseEvent *>(evento);
    // The layout's coordinates start at the card's corner. For a card at y = 300, a click at y =
    // 320 is tested as 20.
    const QPoint dentro = raton->position().toPoint() - opcion.rect.topLeft();
    // Clicks on the chips or the details below the header are left to the view.
    if (raton->button() != Qt::LeftButton || !disponer(opcion, indice).cabecera.contains(dentro))
        return false;
    Q_EMIT pulsada(indice);
    return true;
}

bool DelegadoPermisos::helpEvent(QHelpEvent *evento, QAbstractItemView *vista, const QStyleOptionViewItem &opcion,
                                 const QModelIndex &indice)
{
    const ListaPermisos *l = lista(indice);
    if (l && evento->type() == QEvent::ToolTip) {
        const FilaApp::Disposicion d = disponer(opcion, indice);
        const QPoint dentro = evento->pos() - opcion.rect.topLeft();
        // The badge rectangle means something only when there is badge text, so that is tested
        // first.
        if (!d.insignia.isEmpty() && d.caja.contains(dentro)) {
            QToolTip::showText(evento->globalPos(), FilaApp::ayudaInsignia(l->app(indice.row())), vista);
            return true;
        }
        // The name may be elided on the card; the tooltip gives it in full.
        if (d.nombre.contains(dentro)) {
            QToolTip::showText(evento->globalPos(), l->app(indice.row()).nombre, vista);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(evento, vista, opcion, indice);
}
