#pragma once

// What the window's thread is doing while it does not answer: a watcher
// thread that, once the window's event loop has not turned for more than
// 60 ms, asks that thread for its stack every 40 ms (a signal whose handler
// takes a backtrace), with its state then (R: wanting a processor; S or D:
// waiting, on a lock, a file, a process). A stack that stops in a lock's
// wait names who the window waits for. Printed at the end with the
// monotonic clock, to be matched with the gaps a bench lists. Frames of the
// bench itself are given as offsets into its file, for `addr2line -fe`.

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace PilasDeLaVentana {

namespace detalle {

inline long long ahoraNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct Muestra
{
    double enS = 0;
    long long sinTurnoMs = 0;
    char estado = '?';
    std::vector<void *> marcos;
};

struct Estado
{
    std::atomic<long long> latido{0};
    std::atomic<bool> mirando{false};
    pid_t hilo = 0;
    void *marcos[64] = {};
    std::atomic<int> cuantos{0};
    std::atomic<bool> tomada{false};
    std::mutex cerrojo;
    std::vector<Muestra> muestras;
};

inline Estado &estado()
{
    static Estado *e = new Estado;
    return *e;
}

inline void alPedirla(int)
{
    Estado &e = estado();
    e.cuantos = backtrace(e.marcos, 64);
    e.tomada = true;
}

inline char estadoDelHilo(pid_t hilo)
{
    char ruta[64];
    std::snprintf(ruta, sizeof ruta, "/proc/self/task/%d/stat", int(hilo));
    FILE *f = std::fopen(ruta, "r");
    if (!f)
        return '?';
    char texto[512] = {};
    const size_t n = std::fread(texto, 1, sizeof texto - 1, f);
    std::fclose(f);
    texto[n] = 0;
    const char *p = std::strrchr(texto, ')');
    return p && p[1] && p[2] ? p[2] : '?';
}

}

// Called on the window's thread, once.
inline void empezar(QCoreApplication &app)
{
    using namespace detalle;
    Estado &e = estado();
    e.hilo = pid_t(syscall(SYS_gettid));
    // The unwinder is loaded now, not inside the first handler.
    void *calentar[2];
    backtrace(calentar, 2);
    struct sigaction accion{};
    accion.sa_handler = alPedirla;
    accion.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &accion, nullptr);
    auto *latir = new QTimer(&app);
    latir->setInterval(5);
    latir->setTimerType(Qt::PreciseTimer);
    QObject::connect(latir, &QTimer::timeout, [] { estado().latido = ahoraNs(); });
    latir->start();
    e.latido = ahoraNs();
    std::thread([] {
        Estado &e = estado();
        long long ultima = 0;
        for (;;) {
            usleep(10000);
            const long long ahora = ahoraNs();
            const long long sinTurno = (ahora - e.latido.load()) / 1000000;
            if (!e.mirando || sinTurno < 60 || ahora - ultima < 40000000LL)
                continue;
            ultima = ahora;
            const char como = estadoDelHilo(e.hilo);
            e.tomada = false;
            syscall(SYS_tgkill, getpid(), e.hilo, SIGUSR2);
            for (int k = 0; k < 400 && !e.tomada; ++k)
                usleep(500);
            if (!e.tomada)
                continue;
            Muestra m{ahora / 1e9, sinTurno, como, std::vector<void *>(e.marcos, e.marcos + e.cuantos.load())};
            std::lock_guard l(e.cerrojo);
            e.muestras.push_back(std::move(m));
        }
    }).detach();
}

// Samples are taken only while on: the bench's own set-up waits on purpose.
inline void mirar(bool si)
{
    detalle::estado().latido = detalle::ahoraNs();
    detalle::estado().mirando = si;
}

inline void imprimir(FILE *salida)
{
    using namespace detalle;
    Estado &e = estado();
    std::lock_guard l(e.cerrojo);
    for (const Muestra &m : e.muestras) {
        std::fprintf(salida, "pila de la ventana a %.3f s (reloj monótono), %lld ms sin volver a su bucle, estado %c\n",
                     m.enS, m.sinTurnoMs, m.estado);
        // The first two are the handler and the signal's return.
        for (size_t k = 2; k < m.marcos.size(); ++k) {
            Dl_info i{};
            const char *p = static_cast<const char *>(m.marcos[k]);
            if (dladdr(m.marcos[k], &i) && i.dli_fname) {
                const char *barra = std::strrchr(i.dli_fname, '/');
                std::fprintf(salida, "  %s %s+%#lx [%#lx]\n", barra ? barra + 1 : i.dli_fname,
                             i.dli_sname ? i.dli_sname : "?",
                             i.dli_saddr ? static_cast<unsigned long>(p - static_cast<const char *>(i.dli_saddr)) : 0UL,
                             static_cast<unsigned long>(p - static_cast<const char *>(i.dli_fbase)));
            } else {
                std::fprintf(salida, "  %p\n", m.marcos[k]);
            }
        }
    }
    std::fflush(salida);
}

}
