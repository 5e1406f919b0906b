// HEIC thumbnails against libheif's own heif-thumbnailer on the same real HEIC
// files (12 MP, made by heif-enc): with the embedded thumbnail phones store,
// and without one (a full decode). Then the peak memory of eight workers
// making analysis thumbnails of files without one, which the bound on full
// decodes holds. Each figure is the best of three rounds, ours and the
// peer's interleaved; processor time beside the clock.

#include "FotosDeCamara.h"

#include "photoanalysis/CacheMini.h"
#include "platform/Imagenes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdio>
#include <limits>
#include <sys/resource.h>

namespace {

double cpuMs(int quien)
{
    rusage u{};
    getrusage(quien, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

qint64 picoMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

struct Medida
{
    double reloj = 1e18;
    double cpu = 1e18;
};

struct Par
{
    Medida nuestra;
    Medida suya;
    double razon() const { return nuestra.reloj / suya.reloj; }
    double razonCpu() const { return nuestra.cpu / suya.cpu; }
};

Par medir(const QStringList &fotos, int pixeles, const QString &pico, const QString &salida, bool principal)
{
    Par r;
    for (int ronda = 0; ronda < 3; ++ronda) {
        QElapsedTimer reloj;
        double antes = cpuMs(RUSAGE_SELF);
        reloj.start();
        for (const QString &f : fotos) {
            // The grids' call: the embedded thumbnail when it is large enough.
            if (CacheMini::crear(f, pixeles).isNull())
                std::fprintf(stderr, "no decodificada: %s\n", qPrintable(f));
        }
        r.nuestra.reloj = std::min(r.nuestra.reloj, double(reloj.nsecsElapsed()) / 1e6);
        r.nuestra.cpu = std::min(r.nuestra.cpu, cpuMs(RUSAGE_SELF) - antes);

        antes = cpuMs(RUSAGE_CHILDREN);
        reloj.restart();
        for (const QString &f : fotos) {
            QStringList args{QStringLiteral("-s"), QString::number(pixeles)};
            if (principal)
                args << QStringLiteral("-p");
            args << f << salida;
            QProcess::execute(pico, args);
        }
        r.suya.reloj = std::min(r.suya.reloj, double(reloj.nsecsElapsed()) / 1e6);
        r.suya.cpu = std::min(r.suya.cpu, cpuMs(RUSAGE_CHILDREN) - antes);
    }
    return r;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString pico = QStandardPaths::findExecutable(QStringLiteral("heif-thumbnailer"));
    if (pico.isEmpty()) {
        std::fprintf(stderr, "Falta heif-thumbnailer (scripts/setup lo instala)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QStringList conMini = FotosDeCamara::heic(dir.filePath(QStringLiteral("con")), 6, true);
    const QStringList sinMini = FotosDeCamara::heic(dir.filePath(QStringLiteral("sin")), 6, false);
    if (conMini.isEmpty() || sinMini.isEmpty()) {
        std::fprintf(stderr, "heif-enc no pudo hacer los HEIC (scripts/setup lo instala)\n");
        return 1;
    }
    const QString png = dir.filePath(QStringLiteral("mini.png"));
    const int pixeles = CacheMini::pixelesPara(120);

    const Par guardada = medir(conMini, pixeles, pico, png, false);
    std::printf("con miniatura guardada, %lld fotos: %.0f ms nuestros, %.0f ms heif-thumbnailer (%.2f×; CPU %.0f / %.0f ms, "
                "%.2f×)\n",
                qint64(conMini.size()), guardada.nuestra.reloj, guardada.suya.reloj, guardada.razon(),
                guardada.nuestra.cpu, guardada.suya.cpu, guardada.razonCpu());
    // What the grids cost before they looked for the embedded thumbnail: the
    // whole picture decoded, on the same files.
    {
        QElapsedTimer reloj;
        const double antes = cpuMs(RUSAGE_SELF);
        reloj.start();
        for (const QString &f : conMini)
            Imagenes::miniatura(f, pixeles, std::numeric_limits<int>::max());
        const double ms = double(reloj.nsecsElapsed()) / 1e6;
        std::printf("decodificando la foto entera, como antes: %.0f ms (%.2f× heif-thumbnailer; CPU %.0f ms)\n", ms,
                    ms / guardada.suya.reloj, cpuMs(RUSAGE_SELF) - antes);
    }
    // Without an embedded thumbnail the peer is told to use the picture too.
    const Par completa = medir(sinMini, pixeles, pico, png, true);
    std::printf("sin miniatura guardada, %lld fotos: %.0f ms nuestros, %.0f ms heif-thumbnailer (%.2f×; CPU %.0f / %.0f ms, "
                "%.2f×)\n",
                qint64(sinMini.size()), completa.nuestra.reloj, completa.suya.reloj, completa.razon(),
                completa.nuestra.cpu, completa.suya.cpu, completa.razonCpu());

    // Eight workers make the analysis' 800-pixel pictures of files that
    // have no thumbnail large enough: memory stays bounded by the full
    // decodes allowed at once, not by the workers.
    const qint64 antes = picoMB();
    QStringList muchas;
    for (int k = 0; k < 4; ++k)
        muchas << sinMini;
    QThreadPool hilos;
    hilos.setMaxThreadCount(8);
    QElapsedTimer reloj;
    reloj.start();
    QtConcurrent::blockingMap(&hilos, muchas, [](const QString &f) { Imagenes::miniatura(f, 800); });
    std::printf("8 trabajadores, %lld análisis de 12 MP: %lld ms; pico de memoria %lld MB (antes %lld MB); "
                "decodificaciones completas a la vez: %d de %d\n",
                qint64(muchas.size()), reloj.elapsed(), picoMB(), antes, Imagenes::picoDecodificacionesCompletas(),
                Imagenes::decodificacionesCompletas);
    const double peor = std::max(guardada.razon(), completa.razon());
    std::printf("%.2f × heif-thumbnailer en miniaturas HEIC (la peor de las dos; con guardada %.2f×, sin ella %.2f×)\n",
                peor, guardada.razon(), completa.razon());
    return 0;
}
