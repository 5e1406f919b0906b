// The application's end waits for the work still running in a pool of its
// own (a device reading started just before quitting): a task that outlived
// main would use what the exit has already destroyed, and the heap with it.
// Its own main: what is checked happens when the application object goes.

#include "core/SegundoPlano.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> terminada{false};

}

int main(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        std::atomic<bool> empezada{false};
        SegundoPlano::grupoPropio(1).start([&empezada] {
            empezada = true;
            QThread::msleep(400);
            terminada = true;
        });
        while (!empezada)
            QThread::msleep(1);
    }
    if (!terminada) {
        std::fputs("FAIL: la aplicación terminó con la tarea aún en marcha\n", stderr);
        return 1;
    }
    std::puts("PASS: la aplicación esperó a su tarea");
    return 0;
}
