// Start to the first painted window: the application as `main` starts it
// against an empty Qt Widgets window of the same Qt and the same size
// (ventana_vacia, beside this program, linked with Qt Widgets alone), each
// started as a process of its own, interleaved, ten times. Two measures:
// - to the first paint event: a child says "pintada" on its standard output at
//   its first paint and leaves at once; the time runs from starting the
//   process to that line (offscreen without a display);
// - to the first frame on X: from starting the process to the first damage of
//   its mapped window on an X server (Xvfb of its own when the session has no
//   X display), which is when a person sees it; the time to the map is shown
//   too, and Brezal's peak memory by then.
// Each figure is the least and the middle of the rounds; the last line is the
// ratio of the medians to the first frame.

#include "app/ZuranoApp.h"
#include "platform/Memoria.h"
#include "platform/MotorDeMedios.h"
#include "ui/Letra.h"
#include "ui/vistas/Tema.h"
#include "Medidas.h"
#include "vacia/AlPintar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kVueltas = 10;

int brezal(int argc, char **argv)
{
    // As main does, word for word.
    MotorDeMedios::elegir();
    Memoria::devolverBloquesGrandes();
    Letra::adelantar();
    QApplication aplicacion(argc, argv);
    aplicacion.installEventFilter(new AlPintar);
    ZuranoApp::prepararAplicacion();
    Tema::aplicar(aplicacion);
    ZuranoApp app;
    return aplicacion.exec();
}

double medirUna(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &entorno)
{
    QProcess p;
    p.setProcessEnvironment(entorno);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer reloj;
    reloj.start();
    p.start(programa, argumentos);
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        if (p.canReadLine() && p.readLine().startsWith("pintada")) {
            const double ms = double(reloj.nsecsElapsed()) / 1e6;
            // It leaves at once; what is left is reaping it.
            p.waitForFinished(10000);
            return ms;
        }
        p.waitForReadyRead(100);
        if (reloj.elapsed() > 60000)
            break;
    }
    p.kill();
    p.waitForFinished();
    std::fprintf(stderr, "%s no llegó a pintar: %s\n", qPrintable(programa), p.readAllStandardError().constData());
    std::exit(1);
}

struct Marco
{
    double mapa = 0;
    double marco = 0;
    qint64 picoKb = 0;
};

int sinErroresX(Display *, XErrorEvent *)
{
    // A window that is gone, or one without pixels (input only), before its
    // damage could be watched.
    return 0;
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
Marco medirMarco(Display *x, const QString &programa, const QStringList &argumentos, QProcessEnvironment entorno)
{
    entorno.insert(QStringLiteral("BREZAL_HASTA_EL_MARCO"), QStringLiteral("1"));
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    int baseDano = 0, baseError = 0;
    XDamageQueryExtension(x, &baseDano, &baseError);
    const Window raiz = DefaultRootWindow(x);
    XSelectInput(x, raiz, SubstructureNotifyMask);
    XSync(x, True);

    QProcess p;
    p.setProcessEnvironment(entorno);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer reloj;
    reloj.start();
    p.start(programa, argumentos);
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
                    m.picoKb = picoDeMemoria(p.processId());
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

// "min/mediana" of the rounds, in milliseconds.
QString minMed(const Medidas::MinMediana &m)
{
    return QString::number(m.minimo, 'f', 1) + QLatin1Char('/') + QString::number(m.mediana, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--brezal") == 0)
        return brezal(argc, argv);

    QCoreApplication app(argc, argv);
    QTextStream salida(stdout);
    // A home of its own, so that neither the person's settings nor their data
    // make the application start differently from one run to the next.
    QTemporaryDir casa;
    if (!casa.isValid())
        return 1;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("HOME"), casa.path());
    entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), casa.path() + QStringLiteral("/.config"));
    entorno.insert(QStringLiteral("XDG_DATA_HOME"), casa.path() + QStringLiteral("/.local/share"));
    entorno.insert(QStringLiteral("XDG_CACHE_HOME"), casa.path() + QStringLiteral("/.cache"));
    if (!entorno.contains(QStringLiteral("DISPLAY")) && !entorno.contains(QStringLiteral("WAYLAND_DISPLAY")))
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const QString yo = QCoreApplication::applicationFilePath();
    const QString vacia = QCoreApplication::applicationDirPath() + QStringLiteral("/ventana_vacia");
    const QStringList comoBrezal{QStringLiteral("--brezal")};
    // One of each first, unmeasured: the files they load come into the cache.
    medirUna(vacia, {}, entorno);
    medirUna(yo, comoBrezal, entorno);
    QList<double> vacias, nuestras;
    for (int i = 0; i < kVueltas; ++i) {
        vacias << medirUna(vacia, {}, entorno);
        nuestras << medirUna(yo, comoBrezal, entorno);
    }
    const auto v = Medidas::minMediana(vacias), n = Medidas::minMediana(nuestras);
    salida << "Primer pintado (" << entorno.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("la de la sesión"))
           << "), mín/mediana de " << kVueltas << " de cada, alternadas: ventana vacía " << minMed(v)
           << " ms, Brezal " << minMed(n) << " ms: " << QString::number(n.minimo / v.minimo, 'f', 2) << "/"
           << QString::number(n.mediana / v.mediana, 'f', 2) << "×\n";
    salida.flush();

    ServidorX servidor;
    QProcessEnvironment enX = entorno;
    enX.insert(QStringLiteral("DISPLAY"), servidor.nombre);
    enX.remove(QStringLiteral("WAYLAND_DISPLAY"));
    medirMarco(servidor.pantalla, vacia, {}, enX);
    medirMarco(servidor.pantalla, yo, comoBrezal, enX);
    QList<double> mapasV, mapasN, marcosV, marcosN;
    qint64 pico = 0;
    for (int i = 0; i < kVueltas; ++i) {
        const Marco a = medirMarco(servidor.pantalla, vacia, {}, enX);
        const Marco b = medirMarco(servidor.pantalla, yo, comoBrezal, enX);
        mapasV << a.mapa;
        marcosV << a.marco;
        mapasN << b.mapa;
        marcosN << b.marco;
        pico = std::max(pico, b.picoKb);
    }
    const auto mv = Medidas::minMediana(mapasV), mn = Medidas::minMediana(mapasN);
    const auto fv = Medidas::minMediana(marcosV), fn = Medidas::minMediana(marcosN);
    salida << "En X (" << servidor.nombre << "), mín/mediana: al mapa ventana vacía " << minMed(mv) << " ms, Brezal "
           << minMed(mn) << " ms (" << QString::number(mn.minimo / mv.minimo, 'f', 2) << "/"
           << QString::number(mn.mediana / mv.mediana, 'f', 2) << "×); al primer marco " << minMed(fv) << " ms y "
           << minMed(fn) << " ms (mínimos " << QString::number(fn.minimo / fv.minimo, 'f', 2) << "×)\n";
    salida << QString::number(fn.mediana / fv.mediana, 'f', 2)
           << " veces lo que tarda una ventana vacía en mostrar su primer marco en X; Brezal ocupa entonces "
           << pico / 1024 << " MB (pico)\n";
    return 0;
}
