#include "core/SegundoPlano.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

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

void SegundoPlano::repartir(QThreadPool &hilos, int ayudantes, qsizetype n, const std::function<void(qsizetype)> &cada)
{
    std::atomic<qsizetype> siguiente{0};
    auto trabajar = [&] {
        for (qsizetype i = siguiente.fetch_add(1, std::memory_order_relaxed); i < n;
             i = siguiente.fetch_add(1, std::memory_order_relaxed))
            cada(i);
    };
    // Threads only where the pool has one free now, as Qt's own map takes
    // them: a helper queued behind other work would keep the caller waiting
    // after all is done.
    QSemaphore acabados;
    int empezados = 0;
    while (empezados < ayudantes && empezados + 1 < n && hilos.tryStart([&] {
        trabajar();
        acabados.release();
    }))
        ++empezados;
    trabajar();
    acabados.acquire(empezados);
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

QThreadPool &SegundoPlano::liberador()
{
    static QThreadPool &p = [] () -> QThreadPool & {
        QThreadPool &g = grupoPropio(1);
        // Its thread is made once, at the first use, and kept.
        g.setExpiryTimeout(-1);
        g.start([] {});
        return g;
    }();
    return p;
}

std::optional<int> SegundoPlano::enMarcha()
{
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char texto[128];
    const ssize_t n = ::read(fd, texto, sizeof texto - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    texto[n] = 0;
    const char *barra = std::strchr(texto, '/');
    if (!barra)
        return std::nullopt;
    const char *p = barra;
    while (p > texto && p[-1] >= '0' && p[-1] <= '9')
        --p;
    if (p == barra)
        return std::nullopt;
    return int(std::strtol(p, nullptr, 10));
}

SegundoPlano::TiempoDeHilo SegundoPlano::tiempoDeHilo()
{
    TiempoDeHilo t;
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return t;
    char texto[128] = {};
    const ssize_t n = ::read(fd, texto, sizeof texto - 1);
    ::close(fd);
    if (n > 0) {
        char *fin = nullptr;
        const long long cpu = std::strtoll(texto, &fin, 10);
        const long long cola = fin != texto ? std::strtoll(fin, nullptr, 10) : 0;
        t = {cpu, cola};
    }
    timespec reloj{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &reloj) == 0)
        t.enCpu = qint64(reloj.tv_sec) * 1000000000 + reloj.tv_nsec;
    return t;
}

namespace {

id_t hiloActual()
{
    return id_t(syscall(SYS_gettid));
}

// Qt shrinks and converts large pictures in pieces on its shared pool, and
// starts that pool's threads from whichever thread first needs one: from a
// lowered thread they start lowered, for good where the user may not raise
// them, and the window's own pictures would then wait on them. So before the
// first thread is lowered, all of that pool's threads are started from this
// one, still at its own priority, and kept.
void arrancarGrupoComun()
{
    static std::once_flag una;
    std::call_once(una, [] {
        QThreadPool *comun = QThreadPool::globalInstance();
        comun->setExpiryTimeout(-1);
        const int n = comun->maxThreadCount();
        struct Cita
        {
            std::atomic<int> llegados{0};
            QSemaphore todos;
        };
        auto cita = std::make_shared<Cita>();
        // Each job holds its thread until all have one, so that none is
        // handed two; a pool busy elsewhere holds them a second at most.
        for (int k = 0; k < n; ++k) {
            comun->start([cita, n] {
                if (++cita->llegados == n)
                    cita->todos.release(n);
                cita->todos.tryAcquire(1, 1000);
            });
        }
    });
}

}

namespace {

QThread *hiloRelevo = nullptr;

void pararRelevo()
{
    hiloRelevo->quit();
    hiloRelevo->wait(SegundoPlano::kEsperaAlSalirMs);
}

QObject *relevo()
{
    static QObject *r = [] {
        hiloRelevo = new QThread;
        hiloRelevo->setObjectName(QStringLiteral("relevo"));
        auto *o = new QObject;
        o->moveToThread(hiloRelevo);
        QObject::connect(hiloRelevo, &QThread::finished, o, &QObject::deleteLater);
        hiloRelevo->start();
        qAddPostRoutine(pararRelevo);
        return o;
    }();
    return r;
}

}

void SegundoPlano::lanzar(const std::shared_ptr<QThreadPool> &hilos, std::function<void()> trabajo, int prioridad)
{
    // The pool goes with its owner; a start still on its way then finds none.
    QMetaObject::invokeMethod(
        relevo(),
        [pool = std::weak_ptr<QThreadPool>(hilos), trabajo = std::move(trabajo), prioridad]() mutable {
            if (const auto p = pool.lock())
                p->start(std::move(trabajo), prioridad);
        },
        Qt::QueuedConnection);
}

namespace {

// sched_setattr(2)'s argument, which the C library does not declare.
struct AtributosDeTurno
{
    quint32 size;
    quint32 sched_policy;
    quint64 sched_flags;
    qint32 sched_nice;
    quint32 sched_priority;
    quint64 sched_runtime;
    quint64 sched_deadline;
    quint64 sched_period;
};
// SCHED_FLAG_RESET_ON_FORK of <linux/sched.h>, whose other names clash with
// the C library's.
constexpr quint64 kReiniciarAlBifurcar = 0x01;

}

bool SegundoPlano::turnoCorto()
{
    AtributosDeTurno a{};
    if (syscall(SYS_sched_getattr, 0, &a, sizeof a, 0) != 0 || a.sched_policy != SCHED_OTHER)
        return false;
    a.size = sizeof a;
    // For a thread of ordinary policy the kernel takes the run time as the
    // turn it asks for. Reset on fork: a worker started from this thread
    // must not take its turns ahead of the window's.
    a.sched_runtime = kTurnoCortoNs;
    a.sched_flags = kReiniciarAlBifurcar;
    return syscall(SYS_sched_setattr, 0, &a, 0) == 0;
}

namespace {

// The window's thread: the one that makes the application object.
std::atomic<pid_t> hiloVentana{0};
std::atomic<clockid_t> relojVentana{0};
std::atomic<quint64> vecesCedidas{0};

void conocerLaVentana()
{
    clockid_t reloj{};
    if (pthread_getcpuclockid(pthread_self(), &reloj) != 0)
        return;
    relojVentana = reloj;
    hiloVentana = pid_t(syscall(SYS_gettid));
}
Q_COREAPP_STARTUP_FUNCTION(conocerLaVentana)

qint64 nanos(clockid_t reloj)
{
    timespec t{};
    if (clock_gettime(reloj, &t) != 0)
        return -1;
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void dormir(qint64 ns)
{
    const timespec t{0, long(ns)};
    nanosleep(&t, nullptr);
}

// How long a worker looks at the window's own clock to tell running from
// waiting for a processor, and how long a window seen running is trusted to
// run still: each look costs the worker that long.
constexpr qint64 kMiradaNs = 300000;
constexpr qint64 kLibreNs = 5000000;
constexpr qint64 kPasoNs = 1000000;

// What a worker thread keeps to look at the window's thread.
class Mirador
{
public:
    ~Mirador()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Runnable: running, or waiting for a processor. The kernel's own word,
    // which a thread asleep or blocked on a lock never has.
    bool quiereProcesador(pid_t hilo)
    {
        if (hilo != de) {
            if (fd >= 0)
                ::close(fd);
            const QByteArray ruta = "/proc/self/task/" + QByteArray::number(hilo) + "/stat";
            fd = ::open(ruta.constData(), O_RDONLY | O_CLOEXEC);
            de = hilo;
        }
        if (fd < 0)
            return false;
        char texto[512];
        const ssize_t n = ::pread(fd, texto, sizeof texto - 1, 0);
        if (n <= 0)
            return false;
        texto[n] = 0;
        // The name in parentheses may hold anything; the state follows the last.
        const char *fin = std::strrchr(texto, ')');
        return fin && fin[1] == ' ' && fin[2] == 'R';
    }
    qint64 libreHasta = 0;

private:
    int fd = -1;
    pid_t de = 0;
};

}

void SegundoPlano::cederALaVentana()
{
    const pid_t ventana = hiloVentana.load(std::memory_order_relaxed);
    if (ventana == 0 || ventana == pid_t(syscall(SYS_gettid)))
        return;
    thread_local Mirador mirador;
    const qint64 antes = nanos(CLOCK_MONOTONIC);
    if (antes < mirador.libreHasta || !mirador.quiereProcesador(ventana))
        return;
    const clockid_t reloj = relojVentana.load(std::memory_order_relaxed);
    const qint64 suyoAntes = nanos(reloj);
    if (suyoAntes < 0)
        return;
    dormir(kMiradaNs);
    const qint64 despues = nanos(CLOCK_MONOTONIC);
    const qint64 suyo = nanos(reloj);
    if (suyo < 0 || !mirador.quiereProcesador(ventana))
        return;
    if ((suyo - suyoAntes) * 2 >= despues - antes) {
        mirador.libreHasta = despues + kLibreNs;
        return;
    }
    // Waiting for a processor: aside for the whole of its turn, which a busy
    // machine cuts into slices, while it wants one.
    ++vecesCedidas;
    const qint64 hasta = antes + qint64(kCederMs) * 1000000;
    do
        dormir(kPasoNs);
    while (nanos(CLOCK_MONOTONIC) < hasta && mirador.quiereProcesador(ventana));
}

quint64 SegundoPlano::cedidas()
{
    return vecesCedidas.load();
}

bool SegundoPlano::DeFondo::puedeVolverA(int nice)
{
    // The kernel's own rule: within RLIMIT_NICE, or with CAP_SYS_NICE in the
    // thread's effective set.
    rlimit limite{};
    if (getrlimit(RLIMIT_NICE, &limite) == 0
        && (limite.rlim_cur == RLIM_INFINITY || rlim_t(20 - nice) <= limite.rlim_cur))
        return true;
    __user_cap_header_struct cabecera{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct datos[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &cabecera, datos) != 0)
        return false;
    return (datos[CAP_TO_INDEX(CAP_SYS_NICE)].effective & CAP_TO_MASK(CAP_SYS_NICE)) != 0;
}

SegundoPlano::DeFondo::DeFondo(Hilo hilo, int nice)
{
    errno = 0;
    antes = getpriority(PRIO_PROCESS, hiloActual());
    if (errno != 0 || antes >= nice)
        return;
    if (hilo == compartido && !puedeVolverA(antes))
        return;
    arrancarGrupoComun();
    bajado = setpriority(PRIO_PROCESS, hiloActual(), nice) == 0;
}

SegundoPlano::DeFondo::~DeFondo()
{
    if (bajado && puedeVolverA(antes))
        setpriority(PRIO_PROCESS, hiloActual(), antes);
}
