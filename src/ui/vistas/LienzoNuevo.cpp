#include "ui/vistas/LienzoNuevo.h"

#include "core/SegundoPlano.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QExposeEvent>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Faults in, writable, the pages of [desde, desde + bytes) without writing
// them. Memory the window has let go meanwhile is no harm: the kernel only
// maps pages of whatever is there, or refuses an unmapped range.
void traer(quintptr desde, qsizetype bytes)
{
    const quintptr pagina = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr inicio = desde & ~(pagina - 1);
    const quintptr fin = (desde + quintptr(bytes) + pagina - 1) & ~(pagina - 1);
    madvise(reinterpret_cast<void *>(inicio), fin - inicio, MADV_POPULATE_WRITE);
}

QThreadPool &grupo()
{
    // One thread at the window's own priority: the window's first picture
    // waits for it.
    static QThreadPool &g = SegundoPlano::grupoPropio(1);
    return g;
}

// Holds a window's expose events until its backing store's pages are in,
// then hands the window the last one.
class Retencion : public QObject
{
public:
    explicit Retencion(QWindow *ventana) : QObject(ventana), ventana(ventana)
    {
        ventana->installEventFilter(this);
        QTimer::singleShot(LienzoNuevo::kEsperaMs, this, [this] { soltar(); });
    }

    void soltar()
    {
        if (suelta)
            return;
        suelta = true;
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
    QWindow *ventana;
    bool suelta = false;
    bool retenida = false;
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
        // Made now, as the first paint would make it: that paint finds it
        // the size it wants and keeps it.
        lienzo->resize(w->size());
        QPaintDevice *dispositivo = lienzo->paintDevice();
        if (!dispositivo || dispositivo->devType() != QInternal::Image)
            return;
        const QImage *imagen = static_cast<const QImage *>(dispositivo);
        const qsizetype bytes = imagen->sizeInBytes();
        if (bytes < LienzoNuevo::kMinimoBytes)
            return;
        const quintptr desde = quintptr(imagen->constBits());
        QPointer<Retencion> retencion = new Retencion(ventana);
        grupo().start([desde, bytes, retencion] {
            traer(desde, bytes);
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [retencion] {
                        if (retencion)
                            retencion->soltar();
                    },
                    Qt::QueuedConnection);
        });
    }
};

}

void LienzoNuevo::instalar(QApplication &aplicacion)
{
    aplicacion.installEventFilter(new Preparador(&aplicacion));
}
