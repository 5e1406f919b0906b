#include "core/SegundoPlano.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kNiceFondo = 10;

QMutex cerrojo;
QList<QThreadPool *> &grupos()
{
    static QList<QThreadPool *> l;
    return l;
}

void esperarGrupos()
{
    QList<QThreadPool *> todos;
    {
        QMutexLocker l(&cerrojo);
        todos = grupos();
    }
    for (QThreadPool *g : todos) {
        g->clear();
        g->waitForDone(SegundoPlano::kEsperaAlSalirMs);
    }
}

}

QThreadPool &SegundoPlano::grupoPropio(int hilos)
{
    // Never deleted: a task that would not end in time keeps its pool.
    auto *g = new QThreadPool;
    if (hilos > 0)
        g->setMaxThreadCount(hilos);
    QMutexLocker l(&cerrojo);
    if (grupos().isEmpty())
        qAddPostRoutine(esperarGrupos);
    grupos().append(g);
    return *g;
}

void SegundoPlano::deFondo()
{
    thread_local bool hecho = false;
    if (hecho)
        return;
    hecho = true;
    // Relative to where the thread stands: under an application started
    // with a nice value of its own, the work still goes below its window.
    const auto hilo = id_t(syscall(SYS_gettid));
    errno = 0;
    const int ahora = getpriority(PRIO_PROCESS, hilo);
    if (errno == 0)
        setpriority(PRIO_PROCESS, hilo, std::min(ahora + kNiceFondo, 19));
}
