#include "backupdata/vistas/PantallaVideo.h"

#include "platform/ImagenDeCuadro.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QVideoSink>

// What the player's thread and the window share: the space a picture is
// made for, the newest frame, and the newest picture made, until the window
// takes it.
struct PantallaVideo::Compartido
{
    QMutex cerrojo;
    QSize caja;            // in the stored picture's orientation, device pixels
    // The newest frame. While the film plays the player's sink holds this
    // same frame (it is shared, not copied); held still, or before the space
    // is known, it is what a picture of another size is made from.
    QVideoFrame ultimo;
    quint64 numero = 0;    // of `ultimo`: a picture of an older frame is not shown
    bool quieto = true;
    QImage lista;
    QSize cajaDeLista;
    bool avisado = false;
    bool rehaciendo = false;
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
                quint64 numero = 0;
                {
                    QMutexLocker l(&c->cerrojo);
                    caja = c->caja;
                    c->ultimo = cuadro;
                    numero = ++c->numero;
                    // Not laid out yet: made once the space is known.
                    if (caja.isEmpty())
                        return;
                }
                QImage hecha = ImagenDeCuadro::enCaja(cuadro, caja);
                if (hecha.isNull())
                    return;
                bool avisar = false;
                {
                    QMutexLocker l(&c->cerrojo);
                    if (c->numero != numero)
                        return;
                    c->lista = std::move(hecha);
                    c->cajaDeLista = caja;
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
    bool otraCaja = false;
    {
        QMutexLocker l(&compartido->cerrojo);
        compartido->avisado = false;
        nueva = std::move(compartido->lista);
        compartido->lista = QImage();
        otraCaja = compartido->cajaDeLista != compartido->caja;
    }
    if (nueva.isNull())
        return;
    imagen = std::move(nueva);
    update();
    // Made for a space that changed meanwhile.
    if (otraCaja)
        rehacer();
}

// Playing again, the held frame goes as the first new one takes its place,
// when the player's sink lets go of it too: dropped any earlier, it would
// free nothing.
void PantallaVideo::ponerQuieto(bool quieto)
{
    QMutexLocker l(&compartido->cerrojo);
    compartido->quieto = quieto;
}

void PantallaVideo::olvidarCuadro()
{
    QMutexLocker l(&compartido->cerrojo);
    compartido->ultimo = QVideoFrame();
    ++compartido->numero;
}

QVideoFrame PantallaVideo::cuadroConservado() const
{
    QMutexLocker l(&compartido->cerrojo);
    return compartido->ultimo;
}

// The kept frame made again for the present space, on a worker: a 4K frame
// takes its time, and a window dragged larger asks for it at every step.
// One at a time; the last space asked for is made when it ends.
void PantallaVideo::rehacer()
{
    QVideoFrame cuadro;
    QSize caja;
    quint64 numero = 0;
    {
        QMutexLocker l(&compartido->cerrojo);
        caja = compartido->caja;
        // Playing, the next frame comes at the new size by itself.
        const bool hace = compartido->quieto || imagen.isNull();
        if (!hace || caja.isEmpty() || !compartido->ultimo.isValid() || compartido->rehaciendo)
            return;
        compartido->rehaciendo = true;
        cuadro = compartido->ultimo;
        numero = compartido->numero;
    }
    QThreadPool::globalInstance()->start([c = compartido, destino = QPointer<PantallaVideo>(this),
                                          cuadro = std::move(cuadro), caja, numero]() mutable {
        QImage hecha = ImagenDeCuadro::enCaja(cuadro, caja);
        cuadro = QVideoFrame();
        // None once the application has gone; the picture goes with it.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, [c, destino, hecha = std::move(hecha), caja, numero] {
            bool vigente = false;
            bool otraCaja = false;
            {
                QMutexLocker l(&c->cerrojo);
                c->rehaciendo = false;
                vigente = c->numero == numero;
                otraCaja = c->caja != caja;
            }
            if (!destino)
                return;
            if (vigente && !hecha.isNull()) {
                destino->imagen = hecha;
                destino->update();
            }
            if (otraCaja)
                destino->rehacer();
        }, Qt::QueuedConnection);
    });
}

// The space a picture is made for: the widget's, turned back to the stored
// orientation, in device pixels.
void PantallaVideo::medir()
{
    const bool deLado = grados == 90 || grados == 270;
    const QSize visible = size() * devicePixelRatioF();
    {
        QMutexLocker l(&compartido->cerrojo);
        const QSize caja = deLado ? visible.transposed() : visible;
        if (caja == compartido->caja)
            return;
        compartido->caja = caja;
    }
    rehacer();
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
