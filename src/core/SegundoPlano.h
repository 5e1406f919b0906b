#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Work that blocks (tool runs, file walks) goes to a thread pool; its result
// comes back on the GUI thread to `luego`, and only while `dueno` lives.
namespace SegundoPlano {

// A pool of its own, for the rest of the run, of at most `hilos` threads
// (0: one per core). When the application ends, its end waits a few seconds
// at most for what still runs there: a task that outlived `main` would use
// what the program's exit has already destroyed.
QThreadPool &grupoPropio(int hilos);

// One thread of its own where what hands memory back to the system (an
// analysis's models, a player's heaps, library pages) is let go in turn, off
// the window's thread: trimming the heaps takes a tenth of a second and more.
// It runs at the process's own priority, never lowered: the release takes
// locks the window's thread takes too (the heaps', arena by arena, while
// they are trimmed; the loader's, while library pages go), and a lowered
// thread that a busy machine puts aside while it holds one stops the window
// with it, for over a second with as many busy programs as processors. Its
// thread is made at the first use, and kept.
QThreadPool &liberador();

// How many threads of the whole machine are runnable at this instant, the
// calling one among them (the system's count before the "/" of
// /proc/loadavg); none when it cannot be read. It jumps from one instant to
// the next: a caller that decides often averages its readings.
std::optional<int> enMarcha();

// Processor time of the calling thread and time it spent runnable but
// waiting for a processor, in nanoseconds, as the kernel counts them. The
// processor time is the thread's clock: schedstat's brings the running
// thread's count up to date only at a tick (4 ms here), so every short
// piece of work read as 0 or 4 ms. The wait is schedstat's, whole once the
// thread runs again; zero where the kernel keeps no count.
struct TiempoDeHilo
{
    qint64 enCpu = 0;
    qint64 enCola = 0;
};
TiempoDeHilo tiempoDeHilo();

// While it lives, the calling thread runs at a background thread's priority
// (nice 19, or the `nice` given, where it was higher): its work then yields to the window's thread when the machine is
// busy. Linux gives each thread its own nice value, and threads the work
// starts (a decoder's) inherit it. At its end the thread has the priority it
// had before, so that a pool thread takes its next job as it took this one.
//
// An ordinary user may lower a thread's priority but not raise it again. On
// a pool that runs other work (`compartido`) the thread is then left as it
// stands: a thread kept low would slow whatever runs on it next. A pool of
// one's own that runs only background work (`propio`) is lowered anyway.
class DeFondo
{
public:
    enum Hilo { compartido, propio };
    explicit DeFondo(Hilo hilo, int nice = kNice);
    ~DeFondo();
    DeFondo(const DeFondo &) = delete;
    DeFondo &operator=(const DeFondo &) = delete;

    // The nice value background work runs at.
    static constexpr int kNice = 19;
    // The nice value of work the person sits waiting for (an analysis they
    // asked for, the pictures of the emoji on screen): still below the
    // window, which comes first, but where any ordinary program beside it
    // leaves it a share of a processor. At 19 each of its threads got about
    // 1.5 % of one beside a busy program; at 5, a quarter, which with fewer threads on a busy machine left the
    // analysis a fifth of its quiet pace; at 2, two fifths.
    static constexpr int kNiceEsperado = 2;
    // Whether this thread may raise its priority back to `nice`.
    static bool puedeVolverA(int nice);

private:
    int antes = 0;
    bool bajado = false;
};

// Asks the kernel to give the calling thread, the window's, short turns on
// a processor, which it takes ahead of threads with the usual turn as soon
// as it wakes: on a busy machine a window woken by an event or a timer then
// waits for no thread that is running its turn, ours or another program's.
// The share of processor it gets stays that of any thread of its priority.
// Threads and processes started from it later take the usual turn again.
// Kernels before 6.12 keep one turn for all and ignore the request.
// False when the kernel refused it.
bool turnoCorto();
// The turn asked for: half a millisecond, where the kernel's own is about
// three.
constexpr quint64 kTurnoCortoNs = 500000;

// Called by a worker between two pieces of work the window's thread does not
// wait for, holding no lock: while the window's thread wants a processor and
// is not getting it, the worker waits until it no longer wants one, at most
// kCederMs. The kernel shares the program's time among its runnable threads,
// so on a busy machine our own workers took most of it from a window woken
// beside them; standing aside, they leave it the program's whole share. A
// window that runs freely (a quiet machine), sleeps, or is blocked (on a
// lock a worker may hold) never stops them. Returns at once on the window's
// thread, and where the window's thread is not known.
void cederALaVentana();
constexpr int kCederMs = 20;
// How many times a worker has stood aside for the window so far.
quint64 cedidas();

// Starts `trabajo` on `hilos` from a thread of the process's own priority
// kept for this: the caller never waits on the pool's lock, which a lowered
// worker that a busy machine has put aside may hold between two jobs. First
// called from the window's thread, whose priority that thread takes. Of the
// jobs waiting in the pool, those of a higher `prioridad` start first.
void lanzar(const std::shared_ptr<QThreadPool> &hilos, std::function<void()> trabajo, int prioridad = 0);

// Calls `cada` once for each of 0 to n - 1 on the calling thread and on as
// many as `ayudantes` threads of `hilos` free at once, and returns when every
// call has: what QtConcurrent::blockingMap() does, without its library,
// which every start of the program would otherwise load. Each thread takes
// the next index not yet taken, so a slow call holds up no other.
void repartir(QThreadPool &hilos, int ayudantes, qsizetype n, const std::function<void(qsizetype)> &cada);

// How long the application's end waits for each pool of its own.
constexpr int kEsperaAlSalirMs = 5000;

template<typename Trabajo, typename Luego>
void correr(QThreadPool *hilos, QObject *dueno, Trabajo trabajo, Luego luego)
{
    // The result comes back as a queued call, which the worker has posted
    // (and let go of every lock for) before it wakes the window's thread.
    // A future's watcher would not do: Qt reports a future finished holding
    // the future's lock while it wakes the watcher's thread, and the watcher
    // takes that lock again to read the result. Woken, the window's thread
    // may take the processor from the very worker that woke it; a lowered
    // worker on a busy machine is then left aside, lock held, for hundreds
    // of milliseconds while the window waits. `dueno` lives on the window's
    // thread and is looked at only there.
    // Nothing waits on the future: the queued call is the answer.
    auto tarea = [dueno = QPointer<QObject>(dueno), trabajo = std::move(trabajo), luego = std::move(luego)]() mutable {
        auto resultado = trabajo();
        // None once the application has gone; the result goes with it.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [dueno = std::move(dueno), resultado = std::move(resultado), luego = std::move(luego)]() mutable {
                    if (dueno)
                        luego(std::move(resultado));
                },
                Qt::QueuedConnection);
    };
    static_cast<void>(QtConcurrent::run(hilos, std::move(tarea)));
}

// On the process's shared pool.
template<typename Trabajo, typename Luego>
void correr(QObject *dueno, Trabajo trabajo, Luego luego)
{
    correr(QThreadPool::globalInstance(), dueno, std::move(trabajo), std::move(luego));
}

// As `correr`, for work that may never come back (a keyring, a process list
// that hangs): after `milisegundos` without a result `luego` hears `siVence`
// instead, and the late result is dropped.
template<typename Resultado, typename Trabajo>
void correrConPlazo(QThreadPool *hilos, QObject *dueno, int milisegundos, Trabajo trabajo, Resultado siVence,
                    std::function<void(Resultado)> luego)
{
    auto contestado = std::make_shared<bool>(false);
    auto alFin = [contestado, luego = std::move(luego)](Resultado r) {
        if (*contestado)
            return;
        *contestado = true;
        if (luego)
            luego(std::move(r));
    };
    QTimer::singleShot(milisegundos, dueno, [alFin, siVence] { alFin(siVence); });
    correr(hilos, dueno, std::move(trabajo), alFin);
}

}
