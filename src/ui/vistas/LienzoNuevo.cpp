#include "ui/vistas/LienzoNuevo.h"

#include "platform/Memoria.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QEvent>
#include <QExposeEvent>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>

#include <unistd.h>

namespace {

std::atomic<int> esperaFijada{0};

// Holds a window's expose events until its backing store's pages are in,
// then hands the window the last one.
class Retencion : public QObject
{
public:
    Retencion(QWindow *ventana, QWidget *widget) : QObject(ventana), ventana(ventana), widget(widget)
    {
        ventana->installEventFilter(this);
        plazo.setSingleShot(true);
        QObject::connect(&plazo, &QTimer::timeout, this, [this] { soltar(); });
        plazo.start(LienzoNuevo::espera());
        tocando.setInterval(0);
        QObject::connect(&tocando, &QTimer::timeout, this, [this] { tocarUnTrozo(); });
    }

    // The worker has made the pages present. In a virtual machine the
    // program's own first touch of each page still stops for its host (some
    // 10 µs a page; the kernel's touch of it does not count), and the first
    // paint's fill of the window's background took 5-15 ms of the window's
    // thread that way. So the window's thread reads a byte of each page
    // itself, a slice a turn of its loop, before the first paint. A read
    // changes nothing, and only this thread writes there. The window waits
    // for no worker any more: what is left is what its first paint would
    // have done in one turn.
    void tocar()
    {
        if (suelta)
            return;
        plazo.stop();
        const QImage *imagen = delLienzo();
        if (!imagen) {
            soltar();
            return;
        }
        bits = imagen->constBits();
        bytes = imagen->sizeInBytes();
        hecho = 0;
        tocando.start();
    }

    // Pages read from the window's thread before its first paint (tests).
    static inline qint64 tocadas = 0;

    void soltar()
    {
        if (suelta)
            return;
        suelta = true;
        tocando.stop();
        ventana->removeEventFilter(this);
        if (retenida && ventana->isExposed()) {
            // A first picture is the whole window.
            QExposeEvent e(QRegion(QRect(QPoint(), ventana->size())));
            QCoreApplication::sendEvent(ventana, &e);
        }
        deleteLater();
    }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (objeto != ventana || evento->type() != QEvent::Expose || suelta)
            return false;
        retenida = true;
        return true;
    }

private:
    // The window's pixels, while they are an image of its size.
    const QImage *delLienzo() const
    {
        if (!widget || !widget->backingStore())
            return nullptr;
        const QPaintDevice *d = widget->backingStore()->paintDevice();
        if (!d || d->devType() != QInternal::Image)
            return nullptr;
        return static_cast<const QImage *>(d);
    }

    void tocarUnTrozo()
    {
        const QImage *imagen = delLienzo();
        // Made again or gone meanwhile: its first paint will do.
        if (!imagen || imagen->constBits() != bits || imagen->sizeInBytes() != bytes) {
            tocando.stop();
            soltar();
            return;
        }
        const qsizetype pagina = qsizetype(sysconf(_SC_PAGESIZE));
        QElapsedTimer turno;
        turno.start();
        for (int n = 0; hecho < bytes && (n < kPaginasPorTurno || turno.nsecsElapsed() < kTurnoNs); ++n) {
            static_cast<void>(*static_cast<const volatile uchar *>(bits + hecho));
            hecho += pagina;
            ++tocadas;
        }
        if (hecho >= bytes) {
            tocando.stop();
            soltar();
        }
    }

    // A turn reads these pages at least, more for up to a millisecond.
    static constexpr int kPaginasPorTurno = 16;
    static constexpr qint64 kTurnoNs = 1000000;

    QWindow *ventana;
    QPointer<QWidget> widget;
    bool suelta = false;
    bool retenida = false;
    QTimer plazo;
    QTimer tocando;
    const uchar *bits = nullptr;
    qsizetype bytes = 0;
    qsizetype hecho = 0;
};

class Preparador : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (evento->type() == QEvent::Show && objeto->isWidgetType())
            preparar(static_cast<QWidget *>(objeto));
        return false;
    }

private:
    static void preparar(QWidget *w)
    {
        if (!w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen))
            return;
        QWindow *ventana = w->windowHandle();
        QBackingStore *lienzo = w->backingStore();
        // Sized already: shown before, its pages are in.
        if (!ventana || !lienzo || lienzo->size() == w->size() || w->size().isEmpty())
            return;
        const QImage *imagen = LienzoNuevo::dimensionar(w, w->size());
        if (!imagen || imagen->sizeInBytes() < LienzoNuevo::kMinimoBytes)
            return;
        QPointer<Retencion> retencion = new Retencion(ventana, w);
        Memoria::adelantarPaginas(imagen->constBits(), imagen->sizeInBytes(), [retencion] {
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [retencion] {
                        if (retencion)
                            retencion->tocar();
                    },
                    Qt::QueuedConnection);
        });
    }
};

}

int LienzoNuevo::espera()
{
    const int fijada = esperaFijada.load();
    return fijada > 0 ? fijada : kEsperaMs;
}

void LienzoNuevo::ponerEspera(int ms)
{
    esperaFijada = ms;
}

qint64 LienzoNuevo::paginasLeidas()
{
    return Retencion::tocadas;
}

void LienzoNuevo::instalar(QApplication &aplicacion)
{
    aplicacion.installEventFilter(new Preparador(&aplicacion));
}

const QImage *LienzoNuevo::dimensionar(QWidget *ventana, const QSize &tamano)
{
    if (!ventana->backingStore())
        ventana->winId();
    QBackingStore *lienzo = ventana->backingStore();
    if (!lienzo)
        return nullptr;
    if (lienzo->size() != tamano)
        lienzo->resize(tamano);
    QPaintDevice *dispositivo = lienzo->paintDevice();
    if (!dispositivo || dispositivo->devType() != QInternal::Image)
        return nullptr;
    return static_cast<const QImage *>(dispositivo);
}
