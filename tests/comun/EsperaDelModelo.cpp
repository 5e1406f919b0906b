#include "EsperaDelModelo.h"

#include "core/Detector.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "tasks/Tarea.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

bool EsperaDelModelo::trasBusqueda(Modelo &m, int milisegundos)
{
    const QDeadlineTimer plazo(milisegundos);
    QSignalSpy espia(&m, &Modelo::busquedaTerminada);
    if (!espia.wait(int(plazo.remainingTime())))
        return false;
    return enCalma(m, int(qMax<qint64>(plazo.remainingTime(), 0)));
}

bool EsperaDelModelo::enCalma(Modelo &m, int milisegundos)
{
    // The shared pool, the device readings' own, the secret store's and the
    // backup folder's.
    const QList<const QThreadPool *> pools{QThreadPool::globalInstance(), &Detector::hilos(), &Llavero::hilos(),
                                           &Modelo::hilosDeCopias()};
    auto quieto = [&] {
        if (m.tarea().enMarcha())
            return false;
        for (const QThreadPool *pool : pools)
            if (pool->activeThreadCount() != 0)
                return false;
        return true;
    };
    const QDeadlineTimer plazo(milisegundos);
    do {
        if (quieto()) {
            // A reading that has just ended has posted its result to the
            // model; a result that starts more work (a search's merge) keeps
            // the wait going.
            QCoreApplication::sendPostedEvents();
            if (quieto())
                return true;
        }
        QTest::qWait(20);
    } while (!plazo.hasExpired());
    return false;
}

bool EsperaDelModelo::copiasLeidas(Modelo &m, int milisegundos)
{
    auto leida = std::make_shared<bool>(false);
    m.mirarCopias([leida] { *leida = true; });
    return QTest::qWaitFor([&] { return *leida; }, milisegundos);
}
