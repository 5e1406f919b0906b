// Start to the first painted window: the application as `main` starts it
// against an empty Qt Widgets window of the same Qt and the same size
// (ventana_vacia, beside this program, linked with Qt Widgets alone), each
// started as a process of its own, interleaved, ten times. A child says
// "pintada" on its standard output at its first paint and leaves at once; the
// time runs from starting the process to that line. The last line is the
// ratio of the medians.

#include "app/ZuranoApp.h"
#include "ui/vistas/Tema.h"
#include "vacia/AlPintar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kVueltas = 10;

int brezal(int argc, char **argv)
{
    // As main does, word for word.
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

double mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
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
    const double v = mediana(vacias), n = mediana(nuestras);
    salida << "plataforma " << entorno.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("la de la sesión")) << "\n";
    salida << "ventana vacía: mediana " << v << " ms; Brezal: mediana " << n << " ms (" << kVueltas << " de cada, alternadas)\n";
    salida << QString::number(n / v, 'f', 2) << " veces lo que tarda una ventana vacía en pintarse\n";
    return 0;
}
