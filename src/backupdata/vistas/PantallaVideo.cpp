#include "backupdata/vistas/PantallaVideo.h"

#include "backupdata/vistas/ImagenDeCuadro.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QVideoSink>

// What the player's thread and the window share: the space a picture is
// made for, and the newest picture made, until the window takes it.
struct PantallaVideo::Compartido
{
    QMutex cerrojo;
    QSize caja;            // in the stored picture's orientation, device pixels
    QVideoFrame guardado;  // a frame that came before the space was known
    QImage lista;
    bool avisado = false;
};

PantallaVideo::PantallaVideo(QWidget *padre)
    : QWidget(padre), entrada(new QVideoSink(this)), compartido(std::make_shared<Compartido>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Called on whichever thread hands the frame over: the picture is made
    // there, so the window neither converts nor holds the decoder's frame.
    connect(entrada, &QVideoSink::videoFrameChanged, entrada,
            [c = compartido, destino = QPointer<PantallaVideo>(this)](const QVideoFrame &cuadro) {
                // The player sends an empty picture when it stops: the last
                // one stays, as it does at the end of a film.
                if (!cuadro.isValid())
                    return;
                QSize caja;
                {
                    QMutexLocker l(&c->cerrojo);
                    caja = c->caja;
                    if (caja.isEmpty()) {
                        // Not laid out yet: kept until the space is known, so
                        // that a paused film's first picture is sharp.
                        c->guardado = cuadro;
                        return;
                    }
                }
                QImage hecha = ImagenDeCuadro::enCaja(cuadro, caja);
                if (hecha.isNull())
                    return;
                bool avisar = false;
                {
                    QMutexLocker l(&c->cerrojo);
                    c->guardado = QVideoFrame();
                    c->lista = std::move(hecha);
                    avisar = !std::exchange(c->avisado, true);
                }
                // Pictures that arrive faster than the window draws replace
                // each other: one call is on its way at a time.
                if (avisar)
                    QMetaObject::invokeMethod(QCoreApplication::instance(), [destino] {
                        if (destino)
                            destino->recoger();
                    }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
}

PantallaVideo::~PantallaVideo() = default;

void PantallaVideo::recoger()
{
    QImage nueva;
    {
        QMutexLocker l(&compartido->cerrojo);
        compartido->avisado = false;
        nueva = std::move(compartido->lista);
        compartido->lista = QImage();
    }
    if (nueva.isNull())
        return;
    imagen = std::move(nueva);
    update();
}

// The space a picture is made for: the widget's, turned back to the stored
// orientation, in device pixels. A frame that waited for it is made now.
void PantallaVideo::medir()
{
    const bool deLado = grados == 90 || grados == 270;
    const QSize visible = size() * devicePixelRatioF();
    QVideoFrame pendiente;
    {
        QMutexLocker l(&compartido->cerrojo);
        compartido->caja = deLado ? visible.transposed() : visible;
        if (!compartido->caja.isEmpty())
            pendiente = std::exchange(compartido->guardado, QVideoFrame());
    }
    if (pendiente.isValid()) {
        // One picture, once, before the first paint.
        imagen = ImagenDeCuadro::enCaja(pendiente, deLado ? visible.transposed() : visible);
        update();
    }
}

void PantallaVideo::resizeEvent(QResizeEvent *)
{
    medir();
}

void PantallaVideo::ponerGiro(int g)
{
    g = ((g % 360) + 360) % 360;
    if (g == grados)
        return;
    grados = g;
    medir();
    update();
}

void PantallaVideo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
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
