/*
 * Draws the session's current frame each time fotogramaNuevo asks for a repaint.
 */
#include "insight/vistas/VistaEspejo.h"

#include "insight/CapturaPantalla.h"

#include <QPainter>
#include <QPainterPath>

VistaEspejo::VistaEspejo(CapturaPantalla &c, QWidget *padre) : QWidget(padre), captura(c)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&captura, &CapturaPantalla::fotogramaNuevo, this, qOverload<>(&QWidget::update));
}

void VistaEspejo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath marco;
    marco.addRoundedRect(QRectF(rect()), radio, radio);
    p.setClipPath(marco);
    p.fillRect(rect(), Qt::black);
    const QImage &imagen = captura.fotograma();
    if (imagen.isNull())
        return;
    // A 1000 by 2000 frame in a 500 by 500 view scales to 250 by 500 and starts at x = 125, which
    // leaves equal black bands at both sides.
    QSizeF tam = imagen.size();
    tam.scale(size(), Qt::KeepAspectRatio);
    const QRectF destino(QPointF((width() - tam.width()) / 2, (height() - tam.height()) / 2), tam);
    p.drawImage(destino, imagen);
}
