/*
 * Paints a contact row in layers: the style draws the background and selection, then the disc goes
 * on the left and one or two lines of text beside it. The contact comes straight from the list's
 * model and its photo from the shared map, looked up by contact id.
 */
#include "contacts/vistas/DelegadoContacto.h"

#include "contacts/ModeloListaContactos.h"
#include "contacts/vistas/DiscoContacto.h"
#include "ui/Colores.h"
#include "ui/Letra.h"

#include <QApplication>
#include <QPainter>

namespace {
constexpr int kMargen = 8;
constexpr int kHueco = 10;
}

// Only a reference to the map is kept, so the map must outlive the delegate.
DelegadoContacto::DelegadoContacto(const QMap<qint64, QImage> &fotos, QObject *padre)
    : QStyledItemDelegate(padre), fotos(fotos)
{
}

void DelegadoContacto::paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    QStyleOptionViewItem base = opcion;
    initStyleOption(&base, indice);
    // Cleared after `initStyleOption`, which fills them from the model; otherwise the style would
    // draw the name under the one painted below.
    base.text.clear();
    base.icon = QIcon();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, pintor, base.widget);

    const auto *modelo = qobject_cast<const ModeloListaContactos *>(indice.model());
    // With another model, a proxy included, the row keeps only its background.
    if (!modelo)
        return;
    const Contacto &c = modelo->contacto(indice.row());
    const QRect r = opcion.rect.adjusted(kMargen, 0, -kMargen, 0);
    // `center()` falls on a whole pixel; the half added moves to that pixel's middle.
    const QRectF disco(r.left(), r.center().y() - ladoFoto / 2.0 + 0.5, ladoFoto, ladoFoto);
    const bool elegida = opcion.state & QStyle::State_Selected;
    const auto foto = fotos.constFind(c.id);
    DiscoContacto::pintar(*pintor, disco, c, foto == fotos.cend() ? nullptr : &*foto,
                          elegida ? opcion.palette.color(QPalette::HighlightedText) : QColor());

    const QColor colorNombre = elegida ? opcion.palette.color(QPalette::HighlightedText) : Colores::texto();
    const QColor colorPie = elegida ? opcion.palette.color(QPalette::HighlightedText) : Colores::textoSecundario();
    // In a row that starts at 0 the disc spans 8 to 42, so the text starts at 52.
    const int x = int(disco.right()) + kHueco;
    const int ancho = r.right() - x;
    const QFontMetrics mNombre(Letra::normal()), mPie(Letra::pequena());
    const QString telefono = c.telefonos.value(0);
    // The lines are centred as one block, so a name without a number sits in the middle.
    const int alto = mNombre.height() + (telefono.isEmpty() ? 0 : mPie.height());
    int y = r.center().y() - alto / 2;
    pintor->save();
    pintor->setFont(Letra::normal());
    pintor->setPen(colorNombre);
    // `simplified` turns line breaks into blanks, which keeps the name on its one line.
    pintor->drawText(QRect(x, y, ancho, mNombre.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     mNombre.elidedText(c.comoSeLlama().simplified(), Qt::ElideRight, ancho));
    if (!telefono.isEmpty()) {
        y += mNombre.height();
        pintor->setFont(Letra::pequena());
        pintor->setPen(colorPie);
        pintor->drawText(QRect(x, y, ancho, mPie.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         mPie.elidedText(telefono, Qt::ElideRight, ancho));
    }
    pintor->restore();
}

QSize DelegadoContacto::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // 34 + 14 = 48 high, with or without a phone number, so rows stay even.
    return {200, ladoFoto + 2 * 7};
}
