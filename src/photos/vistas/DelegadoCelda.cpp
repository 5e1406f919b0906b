/*
 * Paints one cell of the picker's grid from what the model hands over by role: the item, its
 * thumbnail and its mark. `sizeHint` and `paint` both take the side from the callback and the
 * height from `alto`, so the room reserved and the room used agree. The tile itself is left to
 * `Celdas`, with the delegate's own `Azulejos`; the caption comes from a store of laid-out names
 * that lasts while side and font stay the same.
 */
#include "photos/vistas/DelegadoCelda.h"

#include "photos/ModeloRejilla.h"
#include "photos/vistas/Celdas.h"
#include "ui/Colores.h"
#include "ui/vistas/Azulejos.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Measuring in `alto` and painting the caption both start from this font; a different one in
// either place would cut the text or leave a gap.
QFont fuentePie()
{
    QFont f;
    f.setPixelSize(10);
    return f;
}

} // namespace

// The callback is asked again at each size and paint, so a new side needs no new delegate.
DelegadoCelda::DelegadoCelda(std::function<double()> l, QObject *padre)
    : QStyledItemDelegate(padre), lado(std::move(l)), listos(new Azulejos(this))
{
}

// The reference points into the hash: use it before the next call, which may empty the hash or
// move its entries.
const QStaticText &DelegadoCelda::pieDe(const QString &nombre, const QFont &letra, double l) const
{
    // Cutting a name to the width measures it letter by letter, and laying
    // it out shapes it again: done once for each name, not at every paint.
    if (l != anchoPies || letra != letraPies) {
        pies.clear();
        anchoPies = l;
        letraPies = letra;
        altoPies = QFontMetricsF(letra).height();
    }
    auto it = pies.constFind(nombre);
    if (it == pies.cend()) {
        if (pies.size() >= kPiesGuardados)
            pies.clear();
        QStaticText texto(QFontMetricsF(letra).elidedText(nombre, Qt::ElideMiddle, l));
        // Set before laying out, so a file name that looks like markup is shown letter by letter.
        texto.setTextFormat(Qt::PlainText);
        texto.prepare(QTransform(), letra);
        it = pies.insert(nombre, texto);
    }
    return *it;
}

double DelegadoCelda::alto(double l)
{
    if (l < Celdas::kLadoConPie)
        return l;
    return l + 4 + std::ceil(QFontMetricsF(fuentePie()).height());
}

QSize DelegadoCelda::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const double l = lado();
    return QSize(int(std::ceil(l)), int(std::ceil(alto(l))));
}

void DelegadoCelda::paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    const auto *e = static_cast<const ElementoGaleria *>(indice.data(ModeloRejilla::ElementoRol).value<const void *>());
    if (!e)
        return;
    const double l = lado();
    const QRectF celda(opcion.rect);
    const double x = celda.center().x() - l / 2;
    // A cell lower than the tile needs would give a negative offset; the tile then starts at the
    // cell's top.
    const double y = celda.top() + std::max(0.0, (celda.height() - alto(l)) / 2);
    const QRectF cuadro(x, y, l, l);

    const QVariant imagen = indice.data(ModeloRejilla::ImagenRol);
    std::optional<QImage> img;
    if (imagen.canConvert<QImage>() && !imagen.value<QImage>().isNull())
        img = imagen.value<QImage>();
    Celdas::pintarElemento(*p, cuadro, *e, img, indice.data(ModeloRejilla::MarcadaRol).toBool(), listos);
    // The tile the keyboard is on: a thin ring outside the square, apart
    // from the mark's border inside it.
    if ((opcion.state & QStyle::State_HasFocus) && (opcion.state & QStyle::State_Selected)) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(Colores::texto(), 1.5, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(cuadro.adjusted(-3, -3, 3, 3), 10, 10);
        p->restore();
    }

    if (l >= Celdas::kLadoConPie) {
        p->save();
        p->setFont(fuentePie());
        p->setPen(Colores::textoSecundario());
        // This call also refreshes `altoPies`, so it has to come before the rectangle below that
        // reads it.
        const QStaticText &texto = pieDe(e->principal.nombre, p->font(), l);
        const QRectF pie(x, cuadro.bottom() + 4, l, altoPies);
        // Centred in its line as drawText would, from a layout made once.
        p->drawStaticText(QPointF(pie.x() + (pie.width() - texto.size().width()) / 2,
                                  pie.y() + (pie.height() - texto.size().height()) / 2),
                          texto);
        p->restore();
    }
}
