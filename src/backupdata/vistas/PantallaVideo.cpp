#include "backupdata/vistas/PantallaVideo.h"

#include <QPainter>
#include <QVideoSink>

PantallaVideo::PantallaVideo(QWidget *padre) : QWidget(padre), entrada(new QVideoSink(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(entrada, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &cuadro) {
        // The player sends an empty picture when it stops: the last one
        // stays, as it does at the end of a film.
        if (!cuadro.isValid())
            return;
        ultimo = cuadro;
        imagen = QImage();
        update();
    });
}

void PantallaVideo::ponerGiro(int g)
{
    g = ((g % 360) + 360) % 360;
    if (g == grados)
        return;
    grados = g;
    update();
}

void PantallaVideo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Pictures that arrive while nothing draws them are never converted.
    if (imagen.isNull() && ultimo.isValid())
        imagen = ultimo.toImage();
    if (imagen.isNull())
        return;
    const bool deLado = grados == 90 || grados == 270;
    QSizeF mostrada = deLado ? QSizeF(imagen.height(), imagen.width()) : QSizeF(imagen.size());
    mostrada.scale(size(), Qt::KeepAspectRatio);
    const QSizeF guardada = deLado ? mostrada.transposed() : mostrada;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(QRectF(rect()).center());
    p.rotate(grados);
    p.drawImage(QRectF(QPointF(-guardada.width() / 2, -guardada.height() / 2), guardada), imagen);
}
