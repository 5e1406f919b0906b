// HEIC thumbnails (240 pixels, the photo grids' size) against vipsthumbnail
// and libheif's heif-thumbnailer on the same real HEIC files: distinct 12 MP
// photos with grain, ~2.4 MB as a phone's, a grid of tiles, each read cold
// from the disk. Without an embedded thumbnail (a full decode) and with the
// one phones store. Each photo goes through ours and both peers in turn,
// rounds apart; the ratios are of the sums per round, min/median of three.
// Then the peak memory and the decodes at once of eight workers making the
// analysis' 800-pixel pictures of files without a thumbnail.

#include "FotosDeCamara.h"
#include "Medidas.h"

#include "photoanalysis/CacheMini.h"
#include "platform/Imagenes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>

namespace {

struct Herramienta
{
    QString nombre;
    QString programa;
    std::function<QStringList(const QString &foto, const QString &salida)> argumentos;
};

struct Ronda
{
    double nuestra = 0;            // ms of the clock, ours
    QList<double> suyas;           // ms of the clock, each peer
    double cpuNuestra = 0;
    QList<double> cpuSuyas;
};

Ronda ronda(const QStringList &fotos, int pixeles, const QList<Herramienta> &pares, const QString &salida,
            qint64 &mayorHueco)
{
    Ronda r;
    r.suyas.fill(0, pares.size());
    r.cpuSuyas.fill(0, pares.size());
    for (const QString &f : fotos) {
        // Ours off the GUI thread, as the grids make theirs.
        Medidas::enfriar(f);
        Medidas::Vigia vigia;
        QElapsedTimer reloj;
        double antes = Medidas::cpuMs(RUSAGE_SELF);
        reloj.start();
        Medidas::fuera([&] {
            if (CacheMini::crear(f, pixeles).isNull())
                std::fprintf(stderr, "no decodificada: %s\n", qPrintable(f));
        });
        r.nuestra += double(reloj.nsecsElapsed()) / 1e6;
        r.cpuNuestra += Medidas::cpuMs(RUSAGE_SELF) - antes;
        mayorHueco = std::max(mayorHueco, vigia.mayorHueco());
        for (int p = 0; p < pares.size(); ++p) {
            Medidas::enfriar(f);
            antes = Medidas::cpuMs(RUSAGE_CHILDREN);
            reloj.restart();
            QProcess::execute(pares.at(p).programa, pares.at(p).argumentos(f, salida));
            r.suyas[p] += double(reloj.nsecsElapsed()) / 1e6;
            r.cpuSuyas[p] += Medidas::cpuMs(RUSAGE_CHILDREN) - antes;
        }
    }
    return r;
}

// Three rounds; per peer, min/median of the clock's ratio and of processor time's.
QList<std::pair<Medidas::MinMediana, Medidas::MinMediana>> medir(const char *titulo, const QStringList &fotos,
                                                                 int pixeles, const QList<Herramienta> &pares,
                                                                 const QString &salida, qint64 &mayorHueco)
{
    QList<QList<double>> razones(pares.size()), razonesCpu(pares.size());
    for (int n = 0; n < 3; ++n) {
        const Ronda r = ronda(fotos, pixeles, pares, salida, mayorHueco);
        std::printf("%s, ronda %d, %lld fotos: nuestra %.0f ms (CPU %.0f)", titulo, n + 1, qint64(fotos.size()),
                    r.nuestra, r.cpuNuestra);
        for (int p = 0; p < pares.size(); ++p) {
            std::printf("; %s %.0f ms (CPU %.0f)", qPrintable(pares.at(p).nombre), r.suyas.at(p), r.cpuSuyas.at(p));
            razones[p] << r.nuestra / r.suyas.at(p);
            razonesCpu[p] << r.cpuNuestra / r.cpuSuyas.at(p);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    QList<std::pair<Medidas::MinMediana, Medidas::MinMediana>> res;
    for (int p = 0; p < pares.size(); ++p) {
        res << std::make_pair(Medidas::minMediana(razones.at(p)), Medidas::minMediana(razonesCpu.at(p)));
        std::printf("%s: %.2f/%.2f × %s (mín/mediana; CPU %.2f/%.2f×)\n", titulo, res.last().first.minimo,
                    res.last().first.mediana, qPrintable(pares.at(p).nombre), res.last().second.minimo,
                    res.last().second.mediana);
    }
    return res;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    const QString thumbnailer = QStandardPaths::findExecutable(QStringLiteral("heif-thumbnailer"));
    if (vips.isEmpty() || thumbnailer.isEmpty()) {
        std::fprintf(stderr, "Faltan vipsthumbnail o heif-thumbnailer (scripts/setup los instala)\n");
        return 1;
    }
    QTemporaryDir dir;
    const int cuantas = qMax(2, qEnvironmentVariableIntValue("BREZAL_BANCO_FOTOS") > 0
                                    ? qEnvironmentVariableIntValue("BREZAL_BANCO_FOTOS") : 8);
    const FotosDeCamara::Heic sinMiniatura = FotosDeCamara::heic(dir.filePath(QStringLiteral("sin")), cuantas, false);
    const FotosDeCamara::Heic conMiniatura = FotosDeCamara::heic(dir.filePath(QStringLiteral("con")), cuantas, true, 100);
    for (const auto *h : {&sinMiniatura, &conMiniatura}) {
        if (h->fotos.isEmpty()) {
            std::fprintf(stderr, "No se pudieron hacer los HEIC: %s\n", qPrintable(h->fallo));
            return 1;
        }
    }
    const QStringList &sinMini = sinMiniatura.fotos;
    const QStringList &conMini = conMiniatura.fotos;
    const int pixeles = CacheMini::pixelesPara(120);
    const QString lado = QString::number(pixeles);
    const QString jpeg = dir.filePath(QStringLiteral("mini.jpg"));
    const QString png = dir.filePath(QStringLiteral("mini.png"));
    auto conVips = Herramienta{QStringLiteral("vipsthumbnail"), vips, [&](const QString &f, const QString &) {
                                   return QStringList{f, QStringLiteral("-s"), lado, QStringLiteral("-o"), jpeg};
                               }};
    auto conThumbnailer = [&](bool principal) {
        return Herramienta{QStringLiteral("heif-thumbnailer"), thumbnailer, [&, principal](const QString &f, const QString &) {
                               QStringList a{QStringLiteral("-s"), lado};
                               if (principal)
                                   a << QStringLiteral("-p");
                               return a << f << png;
                           }};
    };
    qint64 mayorHueco = 0;
    const auto sin = medir("sin miniatura guardada", sinMini, pixeles, {conVips, conThumbnailer(true)}, png, mayorHueco);
    const auto con = medir("con miniatura guardada", conMini, pixeles, {conVips, conThumbnailer(false)}, png, mayorHueco);

    // Eight workers make the analysis' 800-pixel pictures of files that
    // have no thumbnail large enough: memory stays bounded by the budget of
    // full decodes, not by the workers.
    const qint64 antes = Medidas::picoMB();
    QStringList muchas;
    for (int k = 0; k < 2; ++k)
        muchas << sinMini;
    for (const QString &f : std::as_const(sinMini))
        Medidas::enfriar(f);
    QThreadPool hilos;
    hilos.setMaxThreadCount(8);
    QElapsedTimer reloj;
    reloj.start();
    QtConcurrent::blockingMap(&hilos, muchas, [](const QString &f) { Imagenes::miniatura(f, 800); });
    std::printf("8 trabajadores, %lld imágenes de 800 px de 12 MP: %lld ms; pico de memoria %lld MB (antes %lld MB); "
                "decodificaciones completas a la vez: %d (%d de %d megapíxeles)\n",
                qint64(muchas.size()), reloj.elapsed(), Medidas::picoMB(), antes,
                Imagenes::picoDecodificacionesCompletas(), Imagenes::picoMegapixeles(), Imagenes::megapixelesALaVez());
    std::printf("sin miniatura guardada: %.2f/%.2f × vipsthumbnail, %.2f/%.2f × heif-thumbnailer (mín/mediana); "
                "con ella %.2f/%.2f × y %.2f/%.2f ×; pico de memoria %lld MB; parón mayor del hilo de la ventana %lld ms\n",
                sin.at(0).first.minimo, sin.at(0).first.mediana, sin.at(1).first.minimo, sin.at(1).first.mediana,
                con.at(0).first.minimo, con.at(0).first.mediana, con.at(1).first.minimo, con.at(1).first.mediana,
                Medidas::picoMB(), mayorHueco);
    return 0;
}
