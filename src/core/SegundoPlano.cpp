#include "core/SegundoPlano.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>

namespace {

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
