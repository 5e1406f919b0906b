// Background work lowers the thread it runs on for as long as it runs, and
// the thread takes its next job at the priority it had: a pool thread left
// low would slow whatever the pool runs on it next.

#include "core/SegundoPlano.h"
#include "Banco.h"
#include "VentanaSinProcesador.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The turn the kernel gives the calling thread, in nanoseconds (the run
// time sched_getattr(2) reports for an ordinary thread); 0 where it says none.
quint64 turnoDelHilo()
{
    struct
    {
        quint32 size, policy;
        quint64 flags;
        qint32 nice;
        quint32 priority;
        quint64 runtime, deadline, period;
    } a{};
    return syscall(SYS_sched_getattr, 0, &a, sizeof a, 0) == 0 ? a.runtime : 0;
}

int niceDelHilo()
{
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}

// Takes CAP_SYS_NICE out of (or back into) the calling thread's effective
// set: without it, even root is refused a raise past RLIMIT_NICE, as an
// ordinary user is.
bool permisoDeSubir(bool si)
{
    __user_cap_header_struct cabecera{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct datos[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &cabecera, datos) != 0)
        return false;
    auto &efectivo = datos[CAP_TO_INDEX(CAP_SYS_NICE)].effective;
    if (si)
        efectivo |= CAP_TO_MASK(CAP_SYS_NICE);
    else
        efectivo &= ~CAP_TO_MASK(CAP_SYS_NICE);
    return syscall(SYS_capset, &cabecera, datos) == 0;
}

// A result whose first end on a worker thread keeps that thread there until
// `suelta` is released: the worker, once the result is made, goes no further,
// as a lowered thread that a busy machine leaves aside goes no further.
// Copies share the hold (no move: a moved-from copy would lose it).
struct Retenido
{
    std::shared_ptr<QSemaphore> suelta;
    std::shared_ptr<std::atomic<bool>> retenido;
    int valor = 0;

    Retenido(std::shared_ptr<QSemaphore> s, std::shared_ptr<std::atomic<bool>> r, int v)
        : suelta(std::move(s)), retenido(std::move(r)), valor(v)
    {
    }
    Retenido(const Retenido &) = default;
    Retenido &operator=(const Retenido &) = default;
    ~Retenido()
    {
        if (suelta && QThread::currentThread() != QCoreApplication::instance()->thread() && !retenido->exchange(true))
            suelta->acquire();
    }
};

struct Visto
{
    int durante = -100;
    int despues = -100;
    pid_t hiloTrabajo = 0;
    pid_t hiloSiguiente = 0;
};

}

class TestDeFondo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void siguienteTrabajo_data();
    void siguienteTrabajo();
    void anidadoNoSubeAntesDeTiempo();
    void bajaHastaLoPedidoSinSubir_data();
    void bajaHastaLoPedidoSinSubir();
    void hilosComunesNoHeredanElFondo();
    void resultadoSinEsperarAlTrabajador_data();
    void resultadoSinEsperarAlTrabajador();
    void ventanaConTurnoCorto();
    void cedeALaVentanaQueEspera();
    void repartirCadaUnoUnaVez_data();
    void repartirCadaUnoUnaVez();
    void bancoSoloCambiaValoresDelEntorno();
};

void TestDeFondo::siguienteTrabajo_data()
{
    QTest::addColumn<int>("hilo");
    QTest::addColumn<bool>("puedeSubir");
    QTest::addColumn<bool>("bajaDurante");
    QTest::addColumn<bool>("vuelveDespues");
    // On a shared pool the work is lowered only where the thread can come
    // back; on a pool of its own it is lowered anyway.
    QTest::newRow("compartido, puede volver") << int(SegundoPlano::DeFondo::compartido) << true << true << true;
    QTest::newRow("compartido, sin permiso de volver") << int(SegundoPlano::DeFondo::compartido) << false << false << true;
    QTest::newRow("propio, puede volver") << int(SegundoPlano::DeFondo::propio) << true << true << true;
    QTest::newRow("propio, sin permiso de volver") << int(SegundoPlano::DeFondo::propio) << false << true << false;
}

void TestDeFondo::siguienteTrabajo()
{
    QFETCH(int, hilo);
    QFETCH(bool, puedeSubir);
    QFETCH(bool, bajaDurante);
    QFETCH(bool, vuelveDespues);
    const int antes = niceDelHilo();
    if (antes >= SegundoPlano::DeFondo::kNice)
        QSKIP("las pruebas ya corren con la prioridad más baja");
    if (puedeSubir && !SegundoPlano::DeFondo::puedeVolverA(antes))
        QSKIP("este usuario no puede subir la prioridad de un hilo");

    // One thread: the second job runs where the first ran. Made here, it
    // starts at this thread's priority.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
    Visto v;
    bool sinPermiso = false;
    pool.start([&] {
        v.hiloTrabajo = pid_t(syscall(SYS_gettid));
        if (!puedeSubir)
            sinPermiso = permisoDeSubir(false) && !SegundoPlano::DeFondo::puedeVolverA(antes);
        {
            const SegundoPlano::DeFondo fondo{SegundoPlano::DeFondo::Hilo(hilo)};
            v.durante = niceDelHilo();
        }
        permisoDeSubir(true);
    });
    pool.start([&] {
        v.hiloSiguiente = pid_t(syscall(SYS_gettid));
        v.despues = niceDelHilo();
        // The thread goes with the pool; this only keeps the check tidy.
        setpriority(PRIO_PROCESS, id_t(v.hiloSiguiente), antes);
    });
    QVERIFY(pool.waitForDone(kEsperaMaxima));
    if (!puedeSubir && !sinPermiso)
        QSKIP("no se puede quitar el permiso de subir la prioridad a un hilo");
    QCOMPARE(v.hiloSiguiente, v.hiloTrabajo);
    QCOMPARE(v.durante, bajaDurante ? int(SegundoPlano::DeFondo::kNice) : antes);
    QCOMPARE(v.despues, vuelveDespues ? antes : int(SegundoPlano::DeFondo::kNice));
    QCOMPARE(niceDelHilo(), antes);
}

void TestDeFondo::anidadoNoSubeAntesDeTiempo()
{
    // Work that lowers itself inside work already lowered (a decode within
    // a thumbnail pass) leaves the thread low until the outer work ends.
    const int antes = niceDelHilo();
    if (antes >= SegundoPlano::DeFondo::kNice || !SegundoPlano::DeFondo::puedeVolverA(antes))
        QSKIP("este usuario no puede subir la prioridad de un hilo");
    int dentro = -100, entre = -100, fuera = -100;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    pool.start([&] {
        const SegundoPlano::DeFondo externo(SegundoPlano::DeFondo::propio);
        {
            const SegundoPlano::DeFondo interno(SegundoPlano::DeFondo::compartido);
            dentro = niceDelHilo();
        }
        entre = niceDelHilo();
    });
    pool.start([&] { fuera = niceDelHilo(); });
    QVERIFY(pool.waitForDone(kEsperaMaxima));
    QCOMPARE(dentro, int(SegundoPlano::DeFondo::kNice));
    QCOMPARE(entre, int(SegundoPlano::DeFondo::kNice));
    QCOMPARE(fuera, antes);
}

void TestDeFondo::bajaHastaLoPedidoSinSubir_data()
{
    QTest::addColumn<int>("desde");   // the thread's nice value before; -1: the process's
    QTest::addColumn<int>("pedido");
    QTest::addColumn<int>("durante");
    // Work a person waits for is lowered less than background work; a
    // thread already lower stays where it is.
    QTest::newRow("al valor moderado") << -1 << int(SegundoPlano::DeFondo::kNiceEsperado)
                                       << int(SegundoPlano::DeFondo::kNiceEsperado);
    QTest::newRow("al de fondo") << -1 << int(SegundoPlano::DeFondo::kNice) << int(SegundoPlano::DeFondo::kNice);
    QTest::newRow("ya más bajo que lo pedido") << 12 << int(SegundoPlano::DeFondo::kNiceEsperado) << 12;
}

void TestDeFondo::bajaHastaLoPedidoSinSubir()
{
    QFETCH(int, desde);
    QFETCH(int, pedido);
    QFETCH(int, durante);
    const int antes = niceDelHilo();
    if (antes >= SegundoPlano::DeFondo::kNiceEsperado)
        QSKIP("las pruebas ya corren con una prioridad más baja");
    int visto = -100;
    // A thread of its own, which goes with what was done to it.
    std::unique_ptr<QThread> hilo(QThread::create([&] {
        if (desde >= 0)
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), desde);
        const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio, pedido);
        visto = niceDelHilo();
    }));
    hilo->start();
    QVERIFY(hilo->wait(kEsperaMaxima));
    QCOMPARE(visto, durante);
    QCOMPARE(niceDelHilo(), antes);
}

void TestDeFondo::hilosComunesNoHeredanElFondo()
{
    // Qt hands pieces of a large picture to its shared pool from the thread
    // that shrinks it, and a thread started from a lowered one starts low:
    // background work asking for every thread of that pool at once must
    // still find them all at the process's priority.
    const int antes = niceDelHilo();
    if (antes >= SegundoPlano::DeFondo::kNice)
        QSKIP("las pruebas ya corren con la prioridad más baja");
    QThreadPool *comun = QThreadPool::globalInstance();
    const int n = comun->maxThreadCount();
    QMutex cerrojo;
    QList<int> nices;
    QSemaphore empezados, salir;
    bool todos = false;
    QThreadPool pool;
    pool.start([&] {
        const SegundoPlano::DeFondo fondo{SegundoPlano::DeFondo::propio};
        for (int k = 0; k < n; ++k) {
            comun->start([&] {
                {
                    QMutexLocker l(&cerrojo);
                    nices << niceDelHilo();
                }
                empezados.release();
                salir.tryAcquire(1, kEsperaMaxima);
            });
        }
        todos = empezados.tryAcquire(n, kEsperaMaxima);
        salir.release(n);
    });
    QVERIFY(pool.waitForDone(kEsperaMaxima));
    QVERIFY(comun->waitForDone(kEsperaMaxima));
    QVERIFY(todos);
    QCOMPARE(nices.size(), n);
    for (int v : std::as_const(nices))
        QCOMPARE(v, antes);
}

void TestDeFondo::resultadoSinEsperarAlTrabajador_data()
{
    QTest::addColumn<bool>("propio");
    QTest::addColumn<bool>("deFondo");
    QTest::newRow("grupo común") << false << false;
    QTest::newRow("grupo propio, trabajo de fondo") << true << true;
}

void TestDeFondo::resultadoSinEsperarAlTrabajador()
{
    // The window's thread takes the result of background work without
    // waiting for the thread that made it to run again.
    QFETCH(bool, propio);
    QFETCH(bool, deFondo);
    QThreadPool suyo;
    QThreadPool *hilos = propio ? &suyo : QThreadPool::globalInstance();
    auto suelta = std::make_shared<QSemaphore>();
    auto retenido = std::make_shared<std::atomic<bool>>(false);
    const auto soltar = qScopeGuard([&] {
        suelta->release();
        hilos->waitForDone(kEsperaMaxima);
    });
    QObject dueno;
    int recibido = 0;
    SegundoPlano::correr(
        hilos, &dueno,
        [suelta, retenido, deFondo] {
            std::optional<SegundoPlano::DeFondo> fondo;
            if (deFondo)
                fondo.emplace(SegundoPlano::DeFondo::propio);
            return Retenido(suelta, retenido, 7);
        },
        [&](const Retenido &r) { recibido = r.valor; });
    // The worker is let go only at the end of the test.
    QVERIFY(esperar([&] { return recibido != 0; }));
    QCOMPARE(recibido, 7);
    // And it was held indeed.
    QVERIFY(esperar([&] { return retenido->load(); }));
}

void TestDeFondo::ventanaConTurnoCorto()
{
    // The window's thread (here one of the test's own) takes short turns, at
    // its own priority; a thread it starts afterwards, a worker, takes the
    // usual turn again and never goes ahead of it.
    quint64 antes = 0, despues = 0, delTrabajador = 0;
    bool pedido = false;
    int niceAntes = -100, niceDespues = -100;
    std::unique_ptr<QThread> ventana(QThread::create([&] {
        antes = turnoDelHilo();
        niceAntes = niceDelHilo();
        pedido = SegundoPlano::turnoCorto();
        despues = turnoDelHilo();
        niceDespues = niceDelHilo();
        std::unique_ptr<QThread> trabajador(QThread::create([&] { delTrabajador = turnoDelHilo(); }));
        trabajador->start();
        trabajador->wait();
    }));
    ventana->start();
    QVERIFY(ventana->wait(kEsperaMaxima));
    QVERIFY(pedido);
    if (despues != SegundoPlano::kTurnoCortoNs)
        QSKIP("este núcleo da a todos el mismo turno");
    QVERIFY(antes > SegundoPlano::kTurnoCortoNs);
    QCOMPARE(delTrabajador, antes);
    QCOMPARE(niceDespues, niceAntes);
}

void TestDeFondo::cedeALaVentanaQueEspera()
{
    // A worker stands aside while the window's thread (this test's) wants a
    // processor and waits for one; while the window waits on a lock the
    // worker will let go, it never stands aside, and goes on.
    std::atomic<bool> parar{false};
    std::atomic<int> pasos{0};
    std::atomic<int> soltarEn{-1};
    std::atomic<quint64> cedidasAlSoltar{0};
    QSemaphore suelta;
    std::unique_ptr<QThread> trabajador(QThread::create([&] {
        while (!parar) {
            SegundoPlano::cederALaVentana();
            if (++pasos == soltarEn.load()) {
                cedidasAlSoltar = SegundoPlano::cedidas();
                suelta.release();
            }
        }
    }));
    trabajador->start();
    auto acabar = qScopeGuard([&] {
        parar = true;
        trabajador->wait();
    });
    // Held after the worker starts, which may then run anywhere else.
    VentanaSinProcesador ocupado;
    if (!ocupado.valida())
        QSKIP("la prueba solo puede usar un procesador");

    // Busy, turning no event loop, on a processor it gets a third of.
    const quint64 antes = SegundoPlano::cedidas();
    QVERIFY(VentanaSinProcesador::ocupada([&] { return SegundoPlano::cedidas() > antes; }));

    // Blocked: the worker takes a thousand more steps and lets the window
    // go. It may stand aside once, if the spinners put the window aside
    // between the count read here and its wait; never at every step.
    const quint64 bloqueada = SegundoPlano::cedidas();
    soltarEn = pasos.load() + 1000;
    QVERIFY(suelta.tryAcquire(1, kEsperaMaxima));
    QVERIFY2(cedidasAlSoltar.load() - bloqueada <= 1,
             qPrintable(QString::number(cedidasAlSoltar.load() - bloqueada)));
}

// Work shared out over a pool and the calling thread: every index exactly
// once, helpers that do take part where the pool has threads free, and no
// wait for a pool whose threads are all busy elsewhere.
void TestDeFondo::repartirCadaUnoUnaVez_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("ayudantes");
    QTest::addColumn<bool>("ocupado");
    QTest::newRow("ninguno") << 0 << 2 << false;
    QTest::newRow("uno") << 1 << 2 << false;
    QTest::newRow("muchos, sin ayudantes") << 500 << 0 << false;
    QTest::newRow("muchos, el grupo libre") << 500 << 2 << false;
    QTest::newRow("muchos, el grupo ocupado") << 500 << 2 << true;
}

void TestDeFondo::repartirCadaUnoUnaVez()
{
    QFETCH(int, n);
    QFETCH(int, ayudantes);
    QFETCH(bool, ocupado);
    QThreadPool grupo;
    grupo.setMaxThreadCount(2);
    // With `ocupado`, both threads held until the work is done (or the
    // bound passes, which the checks below then tell).
    QSemaphore sueltos, empezados, hecho;
    std::atomic<bool> vencidos{false};
    if (ocupado) {
        for (int i = 0; i < 2; ++i)
            grupo.start([&] {
                empezados.release();
                if (!sueltos.tryAcquire(1, kEsperaMaxima))
                    vencidos = true;
            });
        QVERIFY(empezados.tryAcquire(2, kEsperaMaxima));
    }
    std::vector<std::atomic<int>> veces(static_cast<size_t>(n));
    std::atomic<bool> ayudado{false};
    QThread *const llamador = QThread::currentThread();
    SegundoPlano::repartir(grupo, ayudantes, n, [&](qsizetype i) {
        veces[size_t(i)].fetch_add(1);
        if (QThread::currentThread() != llamador) {
            ayudado = true;
            hecho.release();
        } else if (i > 0 && ayudantes > 0 && !ocupado && !ayudado) {
            // The caller lets a helper come in before it takes everything.
            if (hecho.tryAcquire(1, kEsperaMaxima))
                hecho.release();
        }
    });
    // Back while the pool's threads are still held.
    const bool esperoAlGrupo = vencidos;
    sueltos.release(2);
    QVERIFY(grupo.waitForDone(kEsperaMaxima));
    for (int i = 0; i < n; ++i)
        QCOMPARE(veces[size_t(i)].load(), 1);
    QCOMPARE(ayudado.load(), n > 1 && ayudantes > 0 && !ocupado);
    QVERIFY(!esperoAlGrupo);
}

// Other threads read the environment with no lock while a test makes its
// next bench: the bench may change what a variable says, never move the
// environment's array nor add or remove an entry from it.
void TestDeFondo::bancoSoloCambiaValoresDelEntorno()
{
    const auto entradas = [] {
        QList<const char *> r;
        for (char **e = environ; *e; ++e)
            r << *e;
        return r;
    };
    char **const array = environ;
    const qsizetype antes = entradas().size();
    {
        Banco banco;
        QCOMPARE(environ, array);
        QCOMPARE(entradas().size(), antes);
        QVERIFY(!qgetenv("BREZAL_FALSOS_ESCENARIO").isEmpty());
    }
    QCOMPARE(environ, array);
    QCOMPARE(entradas().size(), antes);
    QVERIFY(qgetenv("BREZAL_FALSOS_ESCENARIO").isEmpty());
}

QTEST_GUILESS_MAIN(TestDeFondo)
#include "tst_defondo.moc"
