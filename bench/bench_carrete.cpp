// The camera roll of a large iPhone in the picker: 30,000 items grouped, the
// grid painted once offscreen, and the longest stall of the GUI thread while
// 2,000 thumbnails are made and arrive. Goals: grouping under 200 ms, no
// stall over 50 ms. Run with QT_QPA_PLATFORM=offscreen.

#include "FotosDeCamara.h"
#include "Medidas.h"

#include "photos/ElementoGaleria.h"
#include "photos/Galeria.h"
#include "photos/ModeloRejilla.h"
#include "photos/SeleccionFotos.h"
#include "photos/vistas/RejillaFotos.h"
#include "platform/Entorno.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// CPU time of the calling thread, in milliseconds: set against the longest
// stall, it tells work on the GUI thread from a machine too busy to run it.
double msDeCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Every fifth item a Live Photo, every seventh with an edited version.
QList<FotoDelCarrete> listado(int elementos)
{
    QList<FotoDelCarrete> fotos;
    for (int k = 0; k < elementos; ++k) {
        const QString carpeta = QStringLiteral("%1APPLE").arg(100 + k / 1000);
        const QString base = QStringLiteral("IMG_%1").arg(k, 5, 10, QLatin1Char('0'));
        auto una = [&](const QString &ext, const QString &tipo, qint64 bytes) {
            FotoDelCarrete f;
            f.carpeta = carpeta;
            f.nombre = base + ext;
            f.ruta = QStringLiteral("/DCIM/") + carpeta + QLatin1Char('/') + f.nombre;
            f.tipo = tipo;
            f.bytes = bytes;
            f.copiado = k % 3 == 0;
            return f;
        };
        fotos.append(una(QStringLiteral(".HEIC"), QStringLiteral("foto"), 2000000 + k));
        if (k % 5 == 0)
            fotos.append(una(QStringLiteral(".MOV"), QStringLiteral("video"), 3000000));
        if (k % 7 == 0)
            fotos.append(una(QStringLiteral(".JPG"), QStringLiteral("retoque"), 1500000));
    }
    // The engine lists folder by folder, not in the order of the keys.
    std::reverse(fotos.begin(), fotos.end());
    return fotos;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir raiz;
    Entorno::ponerHome(raiz.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, raiz.path() + QStringLiteral("/ajustes"));
    QTextStream salida(stdout);

    const auto fotos = listado(30000);
    QElapsedTimer reloj;
    reloj.start();
    const auto elementos = ElementoGaleria::agrupar(fotos);
    const double msAgrupar = double(reloj.nsecsElapsed()) / 1e6;
    salida << "agrupar " << elementos.size() << " elementos (" << fotos.size() << " archivos): " << msAgrupar << " ms\n";

    // 2,000 of them have a full-size copy on the computer.
    const QString fotosOrdenador = raiz.path() + QStringLiteral("/Fotos");
    QList<FotoDelCarrete> conCopia;
    // HEIC files are real ones, 12 MP with grain and the thumbnail phones
    // store in them, a grid of tiles, cold on the disk; one in twenty has
    // none a cell can use (edited on a computer, sent by another app) and
    // is decoded whole. Two dozen distinct photos under every name (hard
    // links: two thousand distinct files would take 5 GB).
    const FotosDeCamara::Heic conMini = FotosDeCamara::heic(raiz.path() + QStringLiteral("/heic"), 16, true, 300);
    const FotosDeCamara::Heic sinMiniatura = FotosDeCamara::heic(raiz.path() + QStringLiteral("/heic-p"), 8, false, 320);
    for (const auto *h : {&conMini, &sinMiniatura}) {
        if (h->fotos.isEmpty()) {
            salida << "No se pudieron hacer los HEIC: " << h->fallo << "\n";
            salida.flush();
            return 1;
        }
    }
    const QStringList &heics = conMini.fotos;
    const QStringList &sinMini = sinMiniatura.fotos;
    for (int k = 0; k < 2000; ++k) {
        const FotoDelCarrete &f = elementos.at(k).principal;
        QDir().mkpath(fotosOrdenador + QLatin1Char('/') + f.carpeta);
        const QString destino = fotosOrdenador + QLatin1Char('/') + f.carpeta + QLatin1Char('/') + f.nombre;
        if (f.nombre.endsWith(QLatin1String(".HEIC"))) {
            FotosDeCamara::enlazar(k % 20 == 0 ? sinMini.at(k / 20 % sinMini.size()) : heics.at(k % heics.size()), destino);
        } else {
            QImage i(1200, 900, QImage::Format_RGB32);
            i.fill(QColor::fromHsv((k * 37) % 360, 160, 200));
            i.save(destino, "jpeg", 80);
        }
        conCopia.append(f);
    }

    SeleccionFotos seleccion;
    Galeria galeria(raiz.path() + QStringLiteral("/miniaturas"));
    ModeloRejilla modelo(seleccion, galeria);
    RejillaFotos rejilla([&seleccion] { return seleccion.lado(); });
    rejilla.setModel(&modelo);
    rejilla.resize(1060, 560);
    rejilla.show();
    // The header's line, told at every change of the counters as the picker's is.
    QLabel cabecera;
    cabecera.show();
    QObject::connect(&galeria, &Galeria::cambiado, &cabecera, [&] {
        cabecera.setText(seleccion.resumen(galeria.preparando(), galeria.preparadas(), galeria.porPreparar()));
    });

    reloj.restart();
    seleccion.ponerElementos(elementos);
    seleccion.ponerCargando(false);
    rejilla.recolocar();
    const QPixmap primera = rejilla.grab();
    const double msPintar = double(reloj.nsecsElapsed()) / 1e6;
    salida << "primer pintado de la rejilla: " << msPintar << " ms\n";

    // The longest gap between two turns of the event loop while the
    // thumbnails are made and reach the grid.
    qint64 parada = 0;
    QElapsedTimer tic;
    tic.start();
    QTimer latido;
    latido.setInterval(1);
    QObject::connect(&latido, &QTimer::timeout, [&] {
        parada = std::max(parada, tic.restart());
        rejilla.viewport()->repaint();
    });
    latido.start();
    reloj.restart();
    const double cpuAntes = msDeCpu();
    galeria.preparar(conCopia, QStringLiteral("x"), fotosOrdenador);
    while (!galeria.preparando() && reloj.elapsed() < 10000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    while (galeria.preparando())
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    latido.stop();
    const double cpu = msDeCpu() - cpuAntes;
    salida << "miniaturas hechas: " << galeria.preparadas() << " de " << galeria.porPreparar() << " en " << reloj.elapsed()
           << " ms (" << qint64(cpu) << " ms de CPU del hilo de la ventana, pintados incluidos)\n";
    salida << parada / 50.0 << " × el objetivo: " << parada
           << " ms de parón más largo del hilo de la ventana (objetivo: 50; agrupar " << qint64(msAgrupar)
           << " ms, objetivo 200); pico de memoria " << Medidas::picoMB() << " MB\n";
    salida.flush();
    return 0;
}
