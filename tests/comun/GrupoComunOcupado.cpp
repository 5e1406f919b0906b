/*
 * Holds a pool by giving it as many jobs as it has threads: each signals that it is in, then
 * blocks until soltar lets all go. pintadaSinElGrupoComun paints under that hold while a thread
 * outside the pool watches the clock.
 */
#include "GrupoComunOcupado.h"

#include "Esperas.h"

#include <QPixmap>
#include <QThreadPool>
#include <QWidget>

GrupoComunOcupado::GrupoComunOcupado(QThreadPool *grupo)
{
    QThreadPool *comun = grupo ? grupo : QThreadPool::globalInstance();
    hilos = comun->maxThreadCount();
    for (int k = 0; k < hilos; ++k) {
        // Each job shares ownership of the semaphores, as it may still be using them once the
        // object is gone.
        comun->start([c = cita] {
            c->dentro.release();
            c->salir.acquire();
        });
    }
    todos = cita->dentro.tryAcquire(hilos, kEsperaMaxima);
}

GrupoComunOcupado::~GrupoComunOcupado()
{
    soltar();
}

void GrupoComunOcupado::soltar()
{
    if (!suelto.exchange(true))
        cita->salir.release(hilos);
}

HiloAparte::HiloAparte(std::function<void()> trabajo)
    : hilo(QThread::create(std::move(trabajo)))
{
    hilo->start();
}

HiloAparte::~HiloAparte()
{
    hilo->wait();
}

std::optional<QImage> pintadaSinElGrupoComun(QWidget &w)
{
    GrupoComunOcupado ocupado;
    if (!ocupado.lleno())
        return std::nullopt;
    QSemaphore pintada;
    std::atomic<bool> soltado{false};
    HiloAparte vigia([&] {
        if (!pintada.tryAcquire(1, kEsperaMaxima)) {
            // Set before the pool is let go, so a painting freed by it finds the flag set.
            soltado = true;
            ocupado.soltar();
        }
    });
    const QImage img = w.grab().toImage();
    pintada.release();
    if (soltado)
        return std::nullopt;
    return img;
}
