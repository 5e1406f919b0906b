#include "photoanalysis/vistas/DelegadoMiniatura.h"

#include "photoanalysis/CacheMini.h"
#include "photoanalysis/vistas/ModeloMiniaturas.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int altoPie = 24;

// The picture scaled to fill `caja`, the overflow cut off.
void llenar(QPainter &p, const QRectF &caja, const QImage &img)
{
    const QSizeF t = QSizeF(img.size()).scaled(caja.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF destino(caja.center().x() - t.width() / 2, caja.center().y() - t.height() / 2, t.width(), t.height());
    p.drawImage(destino, img);
}

}

DelegadoMiniatura::DelegadoMiniatura(CacheMini &c, Forma f, QString simbolo, QObject *padre)
    : QStyledItemDelegate(padre), cache(c), forma(f), simboloVacio(std::move(simbolo))
{
}

void DelegadoMiniatura::ponerLado(int lado)
{
    ladoCelda = lado;
}

QSize DelegadoMiniatura::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return forma == Forma::circulo ? QSize(ladoCelda, ladoCelda + 6 + altoPie) : QSize(ladoCelda, ladoCelda);
}

void DelegadoMiniatura::paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    QPainter &p = *pintor;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect celda = opcion.rect;
    const QRectF caja(celda.x() + (celda.width() - ladoCelda) / 2.0, celda.y(), ladoCelda, ladoCelda);
    QPainterPath borde;
    if (forma == Forma::circulo)
        borde.addEllipse(caja);
    else
        borde.addRoundedRect(caja, 8, 8);

    const QString ruta = indice.data(ModeloMiniaturas::rolRuta).toString();
    const bool documento = indice.data(ModeloMiniaturas::rolDocumento).toBool();
    const auto img = const_cast<CacheMini &>(cache).mini(ruta, ladoCelda);
    p.setClipPath(borde);
    if (img) {
        llenar(p, caja, *img);
    } else {
        p.fillPath(borde, Colores::conOpacidad(Colores::texto(), 0.07));
        const QString simbolo = documento && forma == Forma::cuadrado ? QStringLiteral("doc.text") : simboloVacio;
        const qreal s = qMin<qreal>(36, ladoCelda / 3.0);
        Simbolos::pintar(p, QRectF(caja.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), simbolo,
                         Colores::textoTerciario());
    }
    p.setClipping(false);
    if (opcion.state & QStyle::State_HasFocus && opcion.state & QStyle::State_Selected) {
        p.setPen(QPen(Colores::acento(), 2));
        p.drawPath(borde);
    }
    if (documento && forma == Forma::cuadrado) {
        // The badge: the symbol at 11 with a margin of 4, on a black disc at half opacity.
        const QRectF disco(caja.left() + 4, caja.bottom() - 4 - 19, 19, 19);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 128));
        p.drawEllipse(disco);
        Simbolos::pintar(p, disco.adjusted(4, 4, -4, -4), QStringLiteral("doc.text.fill"), Qt::white);
    }
    const QString pie = indice.data(Qt::DisplayRole).toString();
    if (forma == Forma::circulo && !pie.isEmpty()) {
        p.setFont(Letra::pequena());
        p.setPen(Colores::textoSecundario());
        p.drawText(QRectF(celda.x(), caja.bottom() + 6, celda.width(), altoPie), Qt::AlignHCenter | Qt::AlignTop, pie);
    }
    p.restore();
}
