/*
 * Draws a contact's disc, either straight onto a painter or into a pixmap of its own that goes
 * through the same drawing code. The circle is the largest that fits centred in the given box, and
 * sizes are in logical units.
 */
#include "contacts/vistas/DiscoContacto.h"

#include "contacts/Contactos.h"
#include "ui/Colores.h"
#include "ui/Letra.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace DiscoContacto {

void pintar(QPainter &pintor, const QRectF &caja, const Contacto &c, const QImage *foto, const QColor &tinta)
{
    const QColor color = tinta.isValid() ? tinta : Colores::acento();
    pintor.save();
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal lado = std::min(caja.width(), caja.height());
    const QRectF circulo(caja.center().x() - lado / 2, caja.center().y() - lado / 2, lado, lado);
    // A null image counts as no photo, so the initials are drawn.
    if (foto && !foto->isNull()) {
        QPainterPath recorte;
        recorte.addEllipse(circulo);
        pintor.setClipPath(recorte);
        // Filled with its proportions kept: what overflows the square is cut.
        const QSizeF tam = QSizeF(foto->size()).scaled(circulo.size(), Qt::KeepAspectRatioByExpanding);
        // A photo of 200 x 100 in a disc of 96 is drawn at 192 x 96, with 48 cut from each side by
        // the clip.
        const QRectF destino(circulo.center().x() - tam.width() / 2, circulo.center().y() - tam.height() / 2,
                             tam.width(), tam.height());
        pintor.drawImage(destino, *foto);
    } else {
        pintor.setPen(Qt::NoPen);
        pintor.setBrush(Colores::conOpacidad(color, 0.15));
        pintor.drawEllipse(circulo);
        QFont letra = Letra::sistema(lado * 0.38, QFont::Medium);
        // Sized in pixels to follow the disc: 36 for a side of 96, 12 for 34. Qt refuses a pixel
        // size of 0, hence the minimum of 1.
        letra.setPixelSize(std::max(1, int(lado * 0.38)));
        pintor.setFont(letra);
        pintor.setPen(color);
        pintor.drawText(circulo, Qt::AlignCenter, Contactos::iniciales(c));
    }
    pintor.restore();
}

QPixmap imagen(const Contacto &c, const QImage *foto, qreal lado, qreal escala)
{
    if (escala <= 0)
        escala = qApp ? qApp->devicePixelRatio() : 1;
    // Rounded up so the disc's edge is not lost: 34 at a scale of 1.25 is 42.5, so 43 pixels.
    QPixmap p(QSize(int(std::ceil(lado * escala)), int(std::ceil(lado * escala))));
    p.setDevicePixelRatio(escala);
    p.fill(Qt::transparent);
    QPainter pintor(&p);
    pintar(pintor, QRectF(0, 0, lado, lado), c, foto);
    return p;
}

}
