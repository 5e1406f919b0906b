#include "photoanalysis/vistas/DelegadoMiniatura.h"

#include "photoanalysis/CacheMini.h"
#include "photoanalysis/vistas/ModeloMiniaturas.h"
#include "platform/Escalado.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/PintarAqui.h"
#include "ui/Simbolos.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int altoPie = 24;

// `img` cut to a square from its middle and made `lado` pixels: the picture
// filling its cell, the overflow cut off.
QImage llenar(const QImage &img, int lado)
{
    const int s = qMin(img.width(), img.height());
    const QImage centro = img.copy((img.width() - s) / 2, (img.height() - s) / 2, s, s);
    QImage r = Escalado::aTamano(centro, QSize(lado, lado));
    // RGB32 holds the same bytes as an opaque premultiplied picture.
    if (r.format() == QImage::Format_RGB32)
        r.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return r;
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

QImage DelegadoMiniatura::anterior(const QString &ruta, int lado) const
{
    const auto l = ultimoLado.constFind(ruta);
    if (l == ultimoLado.cend())
        return {};
    const QImage *hecha = hechas.object(QStringLiteral("%1\n%2").arg(*l).arg(ruta));
    // Grown three times or more, a band of its rows would be as many runs of
    // pixels as Qt hands out to its pool.
    if (!hecha || hecha->width() * 3 <= lado)
        return {};
    // The same pixels, said to be as dense as it takes to cover this side.
    QImage r = *hecha;
    r.setDevicePixelRatio(r.width() / qreal(ladoCelda));
    return r;
}

QImage DelegadoMiniatura::celda(const QString &ruta, const QImage *foto, qreal dpr, const QWidget *vista) const
{
    const int lado = qMax(1, qRound(ladoCelda * dpr));
    const QString clave = QStringLiteral("%1\n%2").arg(lado).arg(foto ? ruta : QString());
    if (const QImage *hecha = hechas.object(clave))
        return *hecha;
    if (hechasAhora >= celdasPorPintada) {
        // Left for the next frame; meanwhile what this photo showed before,
        // or the placeholder.
        if (vista && !esperan.contains(vista))
            esperan << const_cast<QWidget *>(vista);
        const QImage antes = foto ? anterior(ruta, lado) : QImage();
        return antes.isNull() && foto ? celda(ruta, nullptr, dpr, vista) : antes;
    }
    if (hechasAhora++ == 0) {
        // Once this paint is over, the next may make as many again, and the
        // views with cells left over paint them.
        QMetaObject::invokeMethod(
            const_cast<DelegadoMiniatura *>(this),
            [this] {
                hechasAhora = 0;
                for (const QPointer<QWidget> &v : std::exchange(esperan, {})) {
                    if (auto *lista = qobject_cast<QAbstractItemView *>(v.data()))
                        lista->viewport()->update();
                    else if (v)
                        v->update();
                }
            },
            Qt::QueuedConnection);
    }
    const qreal radio = forma == Forma::circulo ? ladoCelda / 2.0 : 8;
    QImage r;
    if (foto) {
        r = llenar(*foto, lado);
        if (r.isNull())
            return r;
        PintarAqui::redondear(r, radio * dpr);
        r.setDevicePixelRatio(dpr);
    } else {
        r = PintarAqui::relleno(QSize(ladoCelda, ladoCelda), Colores::conOpacidad(Colores::texto(), 0.07), radio, dpr);
    }
    hechas.insert(clave, new QImage(r), qMax<qsizetype>(1, r.sizeInBytes() / 1024));
    if (foto)
        ultimoLado.insert(ruta, lado);
    return r;
}

void DelegadoMiniatura::paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    QPainter &p = *pintor;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect celdaVista = opcion.rect;
    const QPoint esquina(celdaVista.x() + (celdaVista.width() - ladoCelda) / 2, celdaVista.y());
    const QRectF caja(esquina, QSizeF(ladoCelda, ladoCelda));
    QPainterPath borde;
    if (forma == Forma::circulo)
        borde.addEllipse(caja);
    else
        borde.addRoundedRect(caja, 8, 8);

    const QString ruta = indice.data(ModeloMiniaturas::rolRuta).toString();
    const bool documento = indice.data(ModeloMiniaturas::rolDocumento).toBool();
    const auto img = const_cast<CacheMini &>(cache).mini(ruta, ladoCelda);
    // The picture is made once at the size it is shown, corners cut, and
    // then only copied: scaled and clipped by the painter, every cell went
    // out in pieces to Qt's shared pool while the window waited.
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    PintarAqui::dibujar(p, esquina, celda(ruta, img ? &*img : nullptr, dpr, opcion.widget));
    if (!img) {
        const QString simbolo = documento && forma == Forma::cuadrado ? QStringLiteral("doc.text") : simboloVacio;
        const qreal s = qMin<qreal>(36, ladoCelda / 3.0);
        Simbolos::pintar(p, QRectF(caja.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), simbolo,
                         Colores::textoTerciario());
    }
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
        p.drawText(QRectF(celdaVista.x(), caja.bottom() + 6, celdaVista.width(), altoPie), Qt::AlignHCenter | Qt::AlignTop, pie);
    }
    p.restore();
}
