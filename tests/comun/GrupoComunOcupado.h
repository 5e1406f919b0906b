#pragma once

#include <QImage>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
class QWidget;

// Every thread of Qt's shared pool held until this goes: anything that hands
// work to that pool and waits for it waits until then. The window's painting
// queues on the same pool, so work of the analysis that did would make the
// window wait. Given another pool, that one's threads are held instead: work
// of its own pool (a folder read on a disk that takes its time) waits as the
// disk would make it wait.
class GrupoComunOcupado
{
public:
    explicit GrupoComunOcupado(QThreadPool *grupo = nullptr);
    ~GrupoComunOcupado();
    // Whether every thread of the pool is held.
    bool lleno() const { return todos; }
    // Lets the pool's threads go now, from any thread; only the first call
    // counts. A test whose GUI thread would wait on the pool for ever lets it
    // go from another thread and fails.
    void soltar();

private:
    struct Cita
    {
        QSemaphore dentro;
        QSemaphore salir;
    };
    std::shared_ptr<Cita> cita = std::make_shared<Cita>();
    int hilos = 0;
    bool todos = false;
    std::atomic<bool> suelto{false};
};

// `trabajo` run on a thread of its own, not one of the shared pool's; the
// thread is waited for when this goes, so declare it before whatever must
// let it finish.
class HiloAparte
{
public:
    explicit HiloAparte(std::function<void()> trabajo);
    ~HiloAparte();
    bool terminado() const { return hilo->isFinished(); }

private:
    std::unique_ptr<QThread> hilo;
};

// `w` rendered whole, as an exposed window is, while every thread of Qt's
// shared pool is held; nothing when its painting waited for that pool (the
// pool is then let go, so that the test goes on to fail).
std::optional<QImage> pintadaSinElGrupoComun(QWidget &w);
