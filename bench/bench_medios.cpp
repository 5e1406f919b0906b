// The media browser on a folder of 20,000 camera-size JPEG and HEIC files: the browser opened
// offscreen, the folder walked, and the grid scrolled from top to bottom
// while the thumbnails of the tiles in view are decoded. Goals: no stall of
// the GUI thread over 50 ms, and memory bounded by the thumbnail cache, not
// by the folder. Run with QT_QPA_PLATFORM=offscreen.
//
// `bench_medios previa`: the media preview of a 3-second iPhone clip (1080p
// HEVC held upright, AAC sound into a sound server of its own), opened,
// played to the end and closed, three times. Goal: closing the preview gives
// back what it took, to within 20 MB of the memory before it opened.

#include "FotosDeCamara.h"
#include "Medidas.h"
#include "MediosDePrueba.h"
#include "SonidoDePrueba.h"

#include "backupdata/MedioArchivo.h"
#include "backupdata/vistas/VistaMedioGrande.h"
#include "backupdata/vistas/VistaMedios.h"
#include "photoanalysis/CacheMini.h"
#include "platform/Entorno.h"
#include "platform/Memoria.h"
#include "platform/MotorDeMedios.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QMediaPlayer>
#include <QToolButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kFicheros = 20000;

// The peak resident memory of the process, in megabytes.
qint64 picoMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n')) {
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return -1;
}

int previa(QApplication &app, const QString &raiz, QTextStream &salida)
{
    const QString clip = raiz + QStringLiteral("/IMG_0001.MOV");
    if (const QString e = hacerMedio(FormaDeMedio::hevcMov, clip, 3.0, QSize(1920, 1080)); !e.isEmpty()) {
        salida << e << "\n";
        return 1;
    }
    const auto medio = MedioArchivo::porNombre(clip);
    // What the window holds before: the first preview of a run loads the
    // media module and its libraries, which stay for the next.
    app.processEvents();
    Memoria::devolverLibre();
    const qint64 antes = Medidas::residenteMB();
    const qint64 antesArchivo = Medidas::memoriaMB("RssFile:");
    qint64 primera = 0, peor = 0, pico = 0;
    for (int vuelta = 1; vuelta <= 3; ++vuelta) {
        const qint64 alAbrir = Medidas::residenteMB();
        auto vista = std::make_unique<VistaMedioGrande>(*medio, [] {});
        vista->resize(820, 620);
        vista->show();
        QMediaPlayer *jugador = vista->reproductor();
        if (!jugador || !esperar([&] { return jugador->duration() > 0; })) {
            salida << "el vídeo no se abre: " << vista->problemaDeReproduccion() << "\n";
            return 1;
        }
        vista->findChild<QToolButton *>(QStringLiteral("play"))->click();
        if (!esperar([&] { return jugador->mediaStatus() == QMediaPlayer::EndOfMedia; })) {
            salida << "el vídeo no llega al final\n";
            return 1;
        }
        const qint64 sonando = Medidas::residenteMB();
        vista.reset();
        app.processEvents();
        const qint64 despues = Medidas::residenteMB();
        pico = std::max(pico, sonando);
        if (vuelta == 1)
            primera = despues - antes;
        else
            peor = std::max(peor, despues - alAbrir);
        // Of what stays, the libraries' code read from disk (which the
        // system can take back) and the memory of the process's own.
        salida << "vuelta " << vuelta << ": " << alAbrir << " MB al abrir, " << sonando << " MB al terminar, " << despues
               << " MB al cerrar (" << Medidas::memoriaMB("RssFile:") << " MB de bibliotecas y archivos, "
               << Medidas::memoriaMB("RssAnon:") << " MB propios)\n";
    }
    salida << primera << " MB de más tras cerrar la primera vista previa (meta: 20; antes " << antes << " MB, "
           << antesArchivo << " MB de bibliotecas; la primera carga el módulo de medios y sus bibliotecas); después, " << peor
           << " MB de más por vista previa; pico " << pico << " MB\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program starts.
    MotorDeMedios::elegir();
    Memoria::devolverBloquesGrandes();
    QApplication app(argc, argv);
    QTemporaryDir raiz;
    Entorno::ponerHome(raiz.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, raiz.path() + QStringLiteral("/ajustes"));
    QTextStream salida(stdout);
    if (app.arguments().contains(QStringLiteral("previa"))) {
        // A sound device of its own, as a person's computer has.
        SonidoDePrueba sonido;
        if (!sonido.error().isEmpty()) {
            salida << sonido.error() << "\n";
            return 1;
        }
        return previa(app, raiz.path(), salida);
    }

    // What a phone's folder holds: camera-size JPEG and real HEIC (12 MP
    // with grain, made by heif-enc, cold on the disk), most with the
    // thumbnail phones store and one in ten without; two dozen distinct
    // ones under every name (hard links: 20,000 distinct files would take
    // 48 GB).
    const QString fuentes = raiz.path() + QStringLiteral("/fuentes");
    QDir().mkpath(fuentes);
    const FotosDeCamara::Heic conMini = FotosDeCamara::heic(fuentes, 16, true, 300);
    const FotosDeCamara::Heic sinMini = FotosDeCamara::heic(fuentes, 2, false, 320);
    for (const auto *h : {&conMini, &sinMini}) {
        if (h->fotos.isEmpty()) {
            salida << "No se pudieron hacer los HEIC: " << h->fallo << "\n";
            return 1;
        }
    }
    QStringList originales = conMini.fotos + sinMini.fotos;
    for (int k = 0; k < 4; ++k) {
        const QString jpeg = fuentes + QStringLiteral("/camara-%1.jpg").arg(k);
        FotosDeCamara::foto(k + 10).save(jpeg, "JPEG", 90);
        originales << jpeg;
    }
    const QString carpeta = raiz.path() + QStringLiteral("/Fotos");
    for (int k = 0; k < kFicheros; ++k) {
        const QString sub = carpeta + QStringLiteral("/%1").arg(k / 1000);
        if (k % 1000 == 0)
            QDir().mkpath(sub);
        const QString &origen = originales.at(k % originales.size());
        const QString ext = origen.endsWith(QLatin1String(".HEIC")) ? QStringLiteral("HEIC") : QStringLiteral("jpg");
        FotosDeCamara::enlazar(origen, sub + QStringLiteral("/IMG_%1.%2").arg(k, 5, 10, QLatin1Char('0')).arg(ext));
    }
    const qint64 antes = picoMB();
    salida << kFicheros << " fotos escritas; memoria antes de abrir: " << antes << " MB\n";

    qint64 parada = 0;
    QElapsedTimer tic;
    tic.start();
    QTimer latido;
    latido.setInterval(1);
    QObject::connect(&latido, &QTimer::timeout, [&] { parada = std::max(parada, tic.restart()); });
    latido.start();

    QElapsedTimer reloj;
    reloj.start();
    VistaMedios vista(carpeta, QStringLiteral("Fotos"), [] {});
    vista.resize(980, 720);
    vista.show();
    while (vista.cargando())
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The grid lays its tiles out in batches after the list arrives.
    QElapsedTimer asiento;
    asiento.start();
    while (asiento.elapsed() < 1000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    salida << "recorrido de la carpeta: " << reloj.elapsed() << " ms, " << vista.modelo().medios().size()
           << " archivos; parada más larga al abrir: " << parada << " ms\n";
    const qint64 paradaAlAbrir = parada;
    parada = 0;

    // Down the grid a screen at a time, ~60 steps a second, letting the
    // pictures of each screen arrive.
    QScrollBar *barra = vista.rejilla()->verticalScrollBar();
    reloj.restart();
    int pasos = 0;
    while (barra->value() < barra->maximum()) {
        barra->setValue(std::min(barra->maximum(), barra->value() + barra->pageStep()));
        ++pasos;
        QElapsedTimer paso;
        paso.start();
        while (paso.elapsed() < 16)
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    // The last screen's pictures.
    QElapsedTimer fin;
    fin.start();
    while (fin.elapsed() < 2000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    latido.stop();
    salida << "desplazamiento: " << pasos << " pantallas en " << reloj.elapsed() << " ms; " << vista.cache().creaciones()
           << " miniaturas hechas; caché " << vista.cache().bytes() / (1024 * 1024) << " MB de "
           << VistaMedios::kBytesCache / (1024 * 1024) << " MB\n";
    salida << "parada más larga al desplazar: " << parada << " ms\n";
    parada = std::max(parada, paradaAlAbrir);
    salida << parada / 50.0 << " × la meta: " << parada
           << " ms de parada más larga del hilo de la ventana (meta: 50); pico de memoria " << picoMB()
           << " MB (antes de abrir " << antes << " MB, caché máxima " << VistaMedios::kBytesCache / (1024 * 1024)
           << " MB)\n";
    return 0;
}
