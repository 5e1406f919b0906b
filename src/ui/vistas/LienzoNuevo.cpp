#include "ui/vistas/LienzoNuevo.h"

#include "platform/Memoria.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QExposeEvent>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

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
        const QImage *imagen = LienzoNuevo::dimensionar(w, w->size());
        if (!imagen || imagen->sizeInBytes() < LienzoNuevo::kMinimoBytes)
            return;
        QPointer<Retencion> retencion = new Retencion(ventana);
        Memoria::adelantarPaginas(imagen->constBits(), imagen->sizeInBytes(), [retencion] {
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
