#pragma once

// What every benchmark reports beside its ratio: the process's peak memory,
// processor time, and the longest stall of the GUI thread's event loop.

#include "core/SegundoPlano.h"
#include "platform/Entorno.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QList>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Medidas {

// Everything the application reads or writes (home, resources, the tools it
// finds, temporary folders, settings) inside the folder `r`, so that a run
// measures the same on any machine and touches nothing of the person's.
inline void aislar(const QString &r)
{
    Entorno::ponerHome(r);
    Entorno::ponerRecursos(r + QStringLiteral("/recursos"));
    Entorno::ponerRutasBusqueda({r + QStringLiteral("/bin")});
    Entorno::ponerTemporalPrivado(r + QStringLiteral("/privado"));
    Entorno::ponerTemporalEnDisco(r + QStringLiteral("/trabajo"));
    Entorno::ponerCache(r + QStringLiteral("/cache"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, r + QStringLiteral("/ajustes"));
}

// A line of the process's status, "VmHWM:" or "VmRSS:", in megabytes; or,
// from /proc/self/smaps_rollup, "Pss:" or "Private_Dirty:".
inline qint64 memoriaMB(const char *campo, const char *archivo = "/proc/self/status")
{
    QFile f(QString::fromLatin1(archivo));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const qsizetype largo = qsizetype(std::strlen(campo));
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(campo))
            return l.mid(largo).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

// The peak resident memory of the process, in megabytes.
inline qint64 picoMB()
{
    return memoriaMB("VmHWM:");
}

// The memory the process holds now, in megabytes: what a task gave back
// after it ended shows here.
inline qint64 residenteMB()
{
    return memoriaMB("VmRSS:");
}

// Processor time of the process (RUSAGE_SELF) or of its finished children
// (RUSAGE_CHILDREN), in milliseconds.
inline double cpuMs(int quien)
{
    rusage u{};
    getrusage(quien, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The calling thread's processor time and wait for a processor, as the
// application reads them.
using TiempoDeHilo = SegundoPlano::TiempoDeHilo;

// Whether a stall of the window's thread was taken by the machine's host:
// the thread, counted as running (`enCpuMs` of it), ran no event for over
// 50 ms of that (`enEventosMs` in events). On a virtual machine whose
// processor the host takes away, the guest's kernel counts that time as the
// thread's: a busy thread pinned to a processor meets the same stall, with
// no processor time of its own, and a profile of the window's thread holds
// no sample of it.
inline bool delAnfitrion(qint64 enCpuMs, qint64 enEventosMs)
{
    return enCpuMs - enEventosMs > 50;
}
using SegundoPlano::tiempoDeHilo;

// The longest gap between two turns of the GUI thread's event loop while it
// lives, watched every 5 ms; and of that gap, how long the GUI thread ran
// (our own work on it) and how long it was runnable but the kernel ran
// other threads (a busy machine), the rest being sleep or blocking.
class Vigia
{
public:
    Vigia()
    {
        latido.setInterval(5);
        QObject::connect(&latido, &QTimer::timeout, [this] {
            const qint64 hueco = reloj.restart();
            const TiempoDeHilo ahora = tiempoDeHilo();
            if (hueco > mayor) {
                mayor = hueco;
                cpuMayor = (ahora.enCpu - antes.enCpu) / 1000000;
                colaMayor = (ahora.enCola - antes.enCola) / 1000000;
            }
            antes = ahora;
        });
        reiniciar();
    }
    // Forgets what was seen and watches from now on.
    void reiniciar()
    {
        mayor = cpuMayor = colaMayor = 0;
        antes = tiempoDeHilo();
        reloj.start();
        latido.start();
    }
    qint64 mayorHueco() const { return mayor; }
    // Of the longest gap, milliseconds on a processor and waiting for one.
    qint64 enCpu() const { return cpuMayor; }
    qint64 enCola() const { return colaMayor; }

private:
    QTimer latido;
    QElapsedTimer reloj;
    TiempoDeHilo antes;
    qint64 mayor = 0;
    qint64 cpuMayor = 0;
    qint64 colaMayor = 0;
};

// Runs `trabajo` off the GUI thread, the event loop turning meanwhile, as the
// application runs its decodes.
template<typename F>
void fuera(F trabajo)
{
    QFutureWatcher<void> vigia;
    QEventLoop bucle;
    QObject::connect(&vigia, &QFutureWatcher<void>::finished, &bucle, &QEventLoop::quit);
    vigia.setFuture(QtConcurrent::run(std::move(trabajo)));
    if (!vigia.isFinished())
        bucle.exec();
}

// Drops the file from the page cache, as a file read for the first time
// since the computer started (or long ago) comes from the disk. What is still
// to be written is written first: the cache keeps pages it has not written.
inline void enfriar(const QString &ruta)
{
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Drops many files from the page cache: what is still to be written is
// written once for the whole file system, as asking each file to be written
// waits on the disk for each, even with nothing to write.
inline void enfriarTodos(const QStringList &rutas)
{
    if (rutas.isEmpty())
        return;
    const int fs = ::open(QFile::encodeName(rutas.first()).constData(), O_RDONLY | O_CLOEXEC);
    if (fs < 0)
        return;
    ::syncfs(fs);
    ::close(fs);
    for (const QString &ruta : rutas) {
        const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The least and the middle of a few rounds' figures.
struct MinMediana
{
    double minimo = 0;
    double mediana = 0;
};
inline MinMediana minMediana(QList<double> v)
{
    if (v.isEmpty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.first(), v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2};
}

// Programs that keep the machine busy beside a measure: busy loops of
// ordinary priority, each a process of the bench itself started with
// "--girar S" (see girarSiSePide), in the bench's own session as a person's
// other programs are. Each ends after S seconds at most, with the bench if
// it dies, and when parar() is called or this goes.
class Ocupacion
{
public:
    ~Ocupacion() { parar(); }
    void empezar(int bucles, int segundos)
    {
        for (int k = 0; k < bucles; ++k) {
            auto *p = new QProcess;
            p->setProgram(QCoreApplication::applicationFilePath());
            p->setArguments({QStringLiteral("--girar"), QString::number(segundos)});
            p->setStandardOutputFile(QProcess::nullDevice());
            // Each loop in a session of its own, as another program on the
            // desktop is: in this process's session the kernel's grouping by
            // session would weigh the loops together with the program measured.
            p->setChildProcessModifier([] { ::setsid(); });
            p->start();
            procesos << p;
        }
    }
    void parar()
    {
        for (QProcess *p : std::as_const(procesos)) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        procesos.clear();
    }
    int bucles() const { return int(procesos.size()); }

private:
    QList<QProcess *> procesos;
};

// In main, before anything else: when the process was started as one of
// Ocupacion's loops, spins as told and returns true (main then returns).
inline bool girarSiSePide(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--girar") != 0)
        return false;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return true;
    const double segundos = std::atof(argv[2]);
    timespec inicio{}, ahora{};
    clock_gettime(CLOCK_MONOTONIC, &inicio);
    volatile unsigned long vueltas = 0;
    for (;;) {
        for (int k = 0; k < (1 << 20); ++k)
            vueltas = vueltas + 1;
        clock_gettime(CLOCK_MONOTONIC, &ahora);
        if (double(ahora.tv_sec - inicio.tv_sec) + (ahora.tv_nsec - inicio.tv_nsec) / 1e9 > segundos)
            return true;
    }
}

// Threads that want a processor at this instant, over the whole machine
// (the figure before the "/" in /proc/loadavg, the reader included), and the
// load of the last minute.
struct Carga
{
    int enMarcha = 0;
    double minuto = 0;
};
inline Carga carga()
{
    Carga c;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        double cinco = 0, quince = 0;
        int total = 0;
        if (std::fscanf(f, "%lf %lf %lf %d/%d", &c.minuto, &cinco, &quince, &c.enMarcha, &total) != 5)
            c = {};
        std::fclose(f);
    }
    return c;
}

}
