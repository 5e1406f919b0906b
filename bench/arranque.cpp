// Start to the first frame: the application as a person starts it
// (bin/brezal of this build, or the program named as the argument) against an empty Qt Widgets window of the same
// Qt and the same size (ventana_vacia, beside this program, linked with Qt
// Widgets alone), each started as a process of its own, in pairs whose order
// alternates, ten pairs. The first frame is the first damage of the child's
// mapped window on an X server (an Xvfb of this program's own when the
// session has no X display), which is when a person sees it; neither program
// says anything itself. The rounds run first with a session bus, as every
// desktop has one (a bus of this program's own, as dbus-run-session starts
// it, unless the session already has one): first starts, each from a home
// never used before, then later starts from one shared home; then later
// starts with no bus. Each figure is
// the least and the middle of the rounds, with the middle of the pairs' own
// ratios; the time to the map is shown too, Brezal's peak memory by its
// first frame, and the processor time each program spent by its first frame
// (each is stopped as its frame comes), of its window's thread and of all its
// threads, which a busy machine changes far less than the time to the frame. The last line is the ratio of the medians to the first frame
// with a session bus, the worse of the first and the later starts.

#include "Medidas.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <X11/Xlib.h>
#include <signal.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace {

constexpr int kVueltas = 10;

struct Marco
{
    double mapa = 0;
    double marco = 0;
    qint64 picoKb = 0;
    // Processor time by the first frame, in milliseconds: of the window's
    // thread, and of every thread of the process. Unlike the time to the
    // frame, neither grows with what else the machine runs (save what sharing
    // a processor's caches costs).
    double cpuVentana = 0;
    double cpuProceso = 0;
};

int sinErroresX(Display *, XErrorEvent *)
{
    // A window that is gone, or one without pixels (input only), before its
    // damage could be watched.
    return 0;
}

// The time on a processor of one thread so far, from the scheduler's own
// count (nanoseconds, not ticks); zero where the kernel keeps none.
double tiempoEnProcesador(const QString &schedstat)
{
    QFile f(schedstat);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(0).toDouble() / 1e6;
}

// The window's thread (the process's first) and all threads together.
std::pair<double, double> tiempoDelProceso(qint64 pid)
{
    const QString tareas = QStringLiteral("/proc/%1/task").arg(pid);
    double todos = 0;
    for (const QString &hilo : QDir(tareas).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        todos += tiempoEnProcesador(tareas + QLatin1Char('/') + hilo + QStringLiteral("/schedstat"));
    return {tiempoEnProcesador(tareas + QStringLiteral("/%1/schedstat").arg(pid)), todos};
}

qint64 picoDeMemoria(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &linea : f.readAll().split('\n'))
        if (linea.startsWith("VmHWM:"))
            return linea.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Every top-level window of the child is watched from its creation, so no
// drawing can come before the watch; the first damage of a mapped one is its
// first frame.
Marco medirMarco(Display *x, const QString &programa, const QProcessEnvironment &entorno)
{
    int baseDano = 0, baseError = 0;
    XDamageQueryExtension(x, &baseDano, &baseError);
    const Window raiz = DefaultRootWindow(x);
    XSelectInput(x, raiz, SubstructureNotifyMask);
    XSync(x, True);

    QProcess p;
    p.setProcessEnvironment(entorno);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer reloj;
    reloj.start();
    p.start(programa, {});
    QList<Damage> danos;
    QList<Window> mapeadas;
    Marco m;
    const int fd = ConnectionNumber(x);
    while (m.marco == 0 && reloj.elapsed() < 60000) {
        while (XPending(x) && m.marco == 0) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == raiz)
                danos << XDamageCreate(x, e.xcreatewindow.window, XDamageReportNonEmpty);
            else if (e.type == MapNotify && e.xmap.event == raiz) {
                if (mapeadas.isEmpty())
                    m.mapa = double(reloj.nsecsElapsed()) / 1e6;
                mapeadas << e.xmap.window;
            } else if (e.type == baseDano + XDamageNotify) {
                const auto *d = reinterpret_cast<const XDamageNotifyEvent *>(&e);
                if (mapeadas.contains(d->drawable)) {
                    m.marco = double(reloj.nsecsElapsed()) / 1e6;
                    // Stopped where it stands, so that what it does after
                    // the frame does not count.
                    ::kill(pid_t(p.processId()), SIGSTOP);
                    m.picoKb = picoDeMemoria(p.processId());
                    std::tie(m.cpuVentana, m.cpuProceso) = tiempoDelProceso(p.processId());
                }
            }
        }
        pollfd espera{fd, POLLIN, 0};
        poll(&espera, 1, 20);
    }
    for (Damage d : danos)
        XDamageDestroy(x, d);
    XSync(x, True);
    p.kill();
    p.waitForFinished();
    if (m.marco == 0) {
        std::fprintf(stderr, "%s no llegó a mostrarse en X\n", qPrintable(programa));
        std::exit(1);
    }
    return m;
}

// The session's X display, or an Xvfb of this program's own.
class ServidorX
{
public:
    ServidorX()
    {
        if (qEnvironmentVariableIsSet("DISPLAY")) {
            nombre = qEnvironmentVariable("DISPLAY");
        } else {
            for (int n = 90; n < 200 && nombre.isEmpty(); ++n)
                if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                    nombre = QStringLiteral(":%1").arg(n);
            xvfb.start(QStringLiteral("Xvfb"), {nombre, QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1400x1000x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
            if (!xvfb.waitForStarted(10000)) {
                std::fprintf(stderr, "No puedo arrancar Xvfb (paquete xvfb).\n");
                std::exit(1);
            }
        }
        QElapsedTimer reloj;
        reloj.start();
        while (!(pantalla = XOpenDisplay(nombre.toLocal8Bit().constData())) && reloj.elapsed() < 30000)
            QThread::msleep(50);
        if (!pantalla) {
            std::fprintf(stderr, "No llego al servidor X %s.\n", qPrintable(nombre));
            std::exit(1);
        }
        XSetErrorHandler(sinErroresX);
    }
    ~ServidorX()
    {
        if (pantalla)
            XCloseDisplay(pantalla);
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(10000);
        }
    }
    QString nombre;
    Display *pantalla = nullptr;

private:
    QProcess xvfb;
};

// The session's bus, or one of this program's own, as dbus-run-session
// starts it: a desktop always has one, and what a program asks of it while
// it starts is part of its start.
class BusDeSesion
{
public:
    BusDeSesion()
    {
        direccion = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (!direccion.isEmpty())
            return;
        demonio.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QElapsedTimer reloj;
        reloj.start();
        while (!demonio.canReadLine() && demonio.state() != QProcess::NotRunning && reloj.elapsed() < 30000)
            demonio.waitForReadyRead(100);
        direccion = QString::fromUtf8(demonio.readLine()).trimmed();
        if (direccion.isEmpty()) {
            std::fprintf(stderr, "No puedo arrancar un bus de sesión (dbus-daemon).\n");
            std::exit(1);
        }
    }
    ~BusDeSesion()
    {
        if (demonio.state() != QProcess::NotRunning) {
            demonio.terminate();
            demonio.waitForFinished(10000);
        }
    }
    QString direccion;

private:
    QProcess demonio;
};

// "min/mediana" of the rounds, in milliseconds.
QString minMed(const Medidas::MinMediana &m)
{
    return QString::number(m.minimo, 'f', 1) + QLatin1Char('/') + QString::number(m.mediana, 'f', 1);
}

struct Pares
{
    Medidas::MinMediana mapaV, mapaN, marcoV, marcoN, cocientes;
    Medidas::MinMediana cpuVentanaV, cpuVentanaN, cpuProcesoV, cpuProcesoN;
    qint64 picoKb = 0;
    double carga = 0;
};

double cargaAhora()
{
    double uno = 0;
    ::getloadavg(&uno, 1);
    return uno;
}

// The environment with `casa` as the home and the XDG folders in it.
QProcessEnvironment enCasa(QProcessEnvironment entorno, const QString &casa)
{
    entorno.insert(QStringLiteral("HOME"), casa);
    entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), casa + QStringLiteral("/.config"));
    entorno.insert(QStringLiteral("XDG_DATA_HOME"), casa + QStringLiteral("/.local/share"));
    entorno.insert(QStringLiteral("XDG_CACHE_HOME"), casa + QStringLiteral("/.cache"));
    return entorno;
}

// One start of `programa`: from a home of its own never used before (the
// first start a person makes), or from the one home every start shares (a
// later start: what the earlier ones kept is there).
Marco medirEnCasa(Display *x, const QString &programa, const QProcessEnvironment &entorno, bool casaNueva)
{
    if (!casaNueva)
        return medirMarco(x, programa, entorno);
    QTemporaryDir casa;
    if (!casa.isValid()) {
        std::fprintf(stderr, "No puedo hacer una carpeta personal temporal.\n");
        std::exit(1);
    }
    return medirMarco(x, programa, enCasa(entorno, casa.path()));
}

// Ten pairs, each after one unmeasured start of each (the files they load
// come into the cache, and a session bus starts what they ask it for).
Pares pares(Display *x, const QString &vacia, const QString &brezal, const QProcessEnvironment &entorno,
            bool casaNueva)
{
    medirMarco(x, vacia, entorno);
    medirMarco(x, brezal, entorno);
    const double antes = cargaAhora();
    QList<double> mapasV, mapasN, marcosV, marcosN, cocientes;
    QList<double> cpuVentanaV, cpuVentanaN, cpuProcesoV, cpuProcesoN;
    Pares r;
    for (int i = 0; i < kVueltas; ++i) {
        // Each goes first in every other pair.
        Marco a, b;
        if (i % 2 == 0) {
            a = medirEnCasa(x, vacia, entorno, casaNueva);
            b = medirEnCasa(x, brezal, entorno, casaNueva);
        } else {
            b = medirEnCasa(x, brezal, entorno, casaNueva);
            a = medirEnCasa(x, vacia, entorno, casaNueva);
        }
        mapasV << a.mapa;
        marcosV << a.marco;
        mapasN << b.mapa;
        marcosN << b.marco;
        cocientes << b.marco / a.marco;
        cpuVentanaV << a.cpuVentana;
        cpuVentanaN << b.cpuVentana;
        cpuProcesoV << a.cpuProceso;
        cpuProcesoN << b.cpuProceso;
        r.picoKb = std::max(r.picoKb, b.picoKb);
    }
    r.carga = (antes + cargaAhora()) / 2;
    r.mapaV = Medidas::minMediana(mapasV);
    r.mapaN = Medidas::minMediana(mapasN);
    r.marcoV = Medidas::minMediana(marcosV);
    r.marcoN = Medidas::minMediana(marcosN);
    r.cocientes = Medidas::minMediana(cocientes);
    r.cpuVentanaV = Medidas::minMediana(cpuVentanaV);
    r.cpuVentanaN = Medidas::minMediana(cpuVentanaN);
    r.cpuProcesoV = Medidas::minMediana(cpuProcesoV);
    r.cpuProcesoN = Medidas::minMediana(cpuProcesoN);
    return r;
}

void informar(QTextStream &salida, const char *como, const Pares &p)
{
    salida << como << ", mín/mediana de " << kVueltas << " pares alternos: al mapa ventana vacía " << minMed(p.mapaV)
           << " ms, Brezal " << minMed(p.mapaN) << " ms; al primer marco " << minMed(p.marcoV) << " ms y "
           << minMed(p.marcoN) << " ms (" << QString::number(p.marcoN.minimo / p.marcoV.minimo, 'f', 2) << "/"
           << QString::number(p.marcoN.mediana / p.marcoV.mediana, 'f', 2) << "×; mediana de los cocientes de cada par "
           << QString::number(p.cocientes.mediana, 'f', 2) << "×); Brezal ocupa " << p.picoKb / 1024
           << " MB (pico) en su primer marco; carga " << QString::number(p.carga, 'f', 1) << "\n";
    if (p.cpuProcesoV.mediana > 0)
        salida << "  tiempo de procesador hasta el primer marco, mín/mediana: hilo de la ventana, ventana vacía "
               << minMed(p.cpuVentanaV) << " ms, Brezal " << minMed(p.cpuVentanaN) << " ms ("
               << QString::number(p.cpuVentanaN.mediana / p.cpuVentanaV.mediana, 'f', 2)
               << "×); todos sus hilos, ventana vacía " << minMed(p.cpuProcesoV) << " ms, Brezal "
               << minMed(p.cpuProcesoN) << " ms (" << QString::number(p.cpuProcesoN.mediana / p.cpuProcesoV.mediana, 'f', 2)
               << "×)\n";
    salida.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream salida(stdout);
    const QString vacia = QCoreApplication::applicationDirPath() + QStringLiteral("/ventana_vacia");
    // Another build's program may be named, to set two builds side by side.
    const QString brezal = app.arguments().size() > 1
                               ? app.arguments().at(1)
                               : QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/brezal"));
    if (!QFile::exists(brezal)) {
        std::fprintf(stderr, "Falta %s: compila la aplicación (brezal).\n", qPrintable(brezal));
        return 1;
    }
    // A home of its own, so that neither the person's settings nor their data
    // make the application start differently from one run to the next: the
    // later starts share it, and each first start has a new one.
    QTemporaryDir casa;
    if (!casa.isValid())
        return 1;
    ServidorX servidor;
    QProcessEnvironment entorno = enCasa(QProcessEnvironment::systemEnvironment(), casa.path());
    entorno.insert(QStringLiteral("DISPLAY"), servidor.nombre);
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    entorno.remove(QStringLiteral("WAYLAND_DISPLAY"));

    Pares primera, conBus;
    {
        BusDeSesion bus;
        QProcessEnvironment enBus = entorno;
        enBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.direccion);
        primera = pares(servidor.pantalla, vacia, brezal, enBus, true);
        conBus = pares(servidor.pantalla, vacia, brezal, enBus, false);
    }
    informar(salida,
             qPrintable(QStringLiteral("Primer arranque (carpeta personal nueva cada vez), en X (%1) con bus de sesión")
                            .arg(servidor.nombre)),
             primera);
    informar(salida, "Arranques siguientes (una carpeta personal para todos), con bus de sesión", conBus);
    QProcessEnvironment sinBus = entorno;
    sinBus.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const Pares solo = pares(servidor.pantalla, vacia, brezal, sinBus, false);
    informar(salida, "Arranques siguientes sin bus de sesión", solo);

    // The goal holds for both starts: the figure is the worse of the two.
    const double deLaPrimera = primera.marcoN.mediana / primera.marcoV.mediana;
    const double deLasSiguientes = conBus.marcoN.mediana / conBus.marcoV.mediana;
    salida << QString::number(std::max(deLaPrimera, deLasSiguientes), 'f', 2)
           << " veces lo que tarda una ventana vacía en mostrar su primer marco en X con bus de sesión, el peor de "
              "primer arranque "
           << QString::number(deLaPrimera, 'f', 2) << "× y arranques siguientes "
           << QString::number(deLasSiguientes, 'f', 2) << "× (meta: 1.4; mediana de " << kVueltas
           << " pares); sin bus " << QString::number(solo.marcoN.mediana / solo.marcoV.mediana, 'f', 2)
           << "×; Brezal ocupa entonces " << conBus.picoKb / 1024 << " MB (pico); carga "
           << QString::number(conBus.carga, 'f', 1) << "\n";
    return 0;
}
