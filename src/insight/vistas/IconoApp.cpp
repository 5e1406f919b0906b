#include "insight/vistas/IconoApp.h"

#include "ui/Colores.h"
#include "ui/Simbolos.h"

#include <QPainter>
#include <QPainterPath>

void IconoApp::pintar(QPainter &p, const QPointF &origen, const QImage &imagen)
{
    const QRectF caja(origen, QSizeF(lado, lado));
    QPainterPath forma;
    forma.addRoundedRect(caja, radio, radio);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!imagen.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipPath(forma);
        p.drawImage(caja, imagen);
    } else {
        p.fillPath(forma, Colores::conOpacidad(Colores::texto(), 0.08));
        const qreal s = 16;
        Simbolos::pintar(p, QRectF(caja.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), QStringLiteral("app.dashed"),
                         Colores::textoTerciario());
    }
    p.restore();
}
