// The media browser on a folder of 20,000 camera-size JPEG and HEIC files: the browser opened
// offscreen, the folder walked, and the grid scrolled from top to bottom
// while the thumbnails of the tiles in view are decoded. Goals: no stall of
// the GUI thread over 50 ms, and memory bounded by the thumbnail cache, not
// by the folder. Run with QT_QPA_PLATFORM=offscreen.
//
// `bench_medios previa`: the media preview of a 3-second iPhone clip (1080p
// HEVC held upright, AAC sound into a sound server of its own), opened,
// played to the end and closed, three times, beside the application's own
// window. Goal: closing the preview gives back what it took, to within 20 MB
// of the memory before it opened.
//
// `bench_medios sesion`: a long first session in one process, as a person
// has it: the photo analysis of a folder (faces, receipts, phone HEIC), the
// text viewer on a megabyte line of varied emoji, then three clips played in
// the preview; each page closed before the next opens, the application's
// own window open throughout. Goal: a peak of 150 MB
// at most; it says what each step left behind, and each step's own peak with
// how much of it was the process's own memory and how much its libraries,
// and the analysis's photos a second.
// `sesion --ancho N` runs the analysis with N workers on a quiet machine,
// whatever the processors it is given: the run of a machine with N + 1
// processors, measured on fewer.

#include "FotosDeCamara.h"
#include "app/ZuranoApp.h"
#include "core/PrimerMarco.h"
#include "Medidas.h"
#include "MediosDePrueba.h"
#include "SonidoDePrueba.h"

#include "backupdata/MedioArchivo.h"
#include "backupdata/vistas/VistaMedioGrande.h"
#include "backupdata/vistas/VistaTexto.h"
#include "photoanalysis/IndiceFotos.h"
#include "ui/TextoConEmoji.h"
#include "backupdata/vistas/VistaMedios.h"
#include "photoanalysis/CacheMini.h"
#include "platform/Entorno.h"
#include "platform/Imagenes.h"
#include "platform/Memoria.h"
#include "platform/MotorDeMedios.h"
#include "ui/Letra.h"
#include "ui/vistas/Tema.h"
#include "ventana/VistaPrincipal.h"

#include <QApplication>
#include <QPointer>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QDirIterator>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <malloc.h>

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

// A preview of `clip` played to the end, `alTerminar` called, and closed;
// empty, or what failed.
QString verClip(const QString &clip, const std::function<void()> &alTerminar = {})
{
    const auto medio = MedioArchivo::porNombre(clip);
    auto vista = std::make_unique<VistaMedioGrande>(*medio, [] {});
    vista->resize(820, 620);
    vista->show();
    // The first player waits for the media module, loaded on a worker.
    if (!esperar([&] { return !vista->cargando(); }))
        return QStringLiteral("el módulo de medios no llega a cargarse");
    // Read through Qt's properties: linking Qt Multimedia here would load
    // it before the first preview, where the program loads it with the
    // media module.
    QObject *jugador = reinterpret_cast<QObject *>(vista->reproductor());
    if (!jugador || !esperar([&] { return jugador->property("duration").toLongLong() > 0; }))
        return QStringLiteral("el vídeo no se abre: ") + vista->problemaDeReproduccion();
    const QMetaObject *tipo = jugador->metaObject();
    const int alFinal = tipo->enumerator(tipo->indexOfEnumerator("MediaStatus")).keyToValue("EndOfMedia");
    vista->findChild<QToolButton *>(QStringLiteral("play"))->click();
    if (!esperar([&] { return jugador->property("mediaStatus").toInt() == alFinal; }))
        return QStringLiteral("el vídeo no llega al final");
    if (alTerminar)
        alTerminar();
    // A player with sound outlives its view for a moment: what closing
    // gives back is measured once it is gone.
    const QPointer<QObject> ido(jugador);
    vista.reset();
    if (!esperar([&] { return ido.isNull(); }))
        return QStringLiteral("el reproductor no se suelta");
    // What it held goes back to the system on a thread of its own.
    if (!esperar([] { return VistaMedioGrande::reproductoresSinSoltar() == 0; }))
        return QStringLiteral("lo que tenía el reproductor no se devuelve");
    return {};
}

// The application as main starts it, its window on screen (behind its lock,
// as it starts) with what its first frame sets off: the previews and pages
// open beside it, as a person has them. The QApplication was made as main
// makes it.
std::unique_ptr<ZuranoApp> abrirAplicacion(QApplication &app, QTextStream &salida)
{
    ZuranoApp::prepararAplicacion();
    Tema::aplicar(app);
    auto aplicacion = std::make_unique<ZuranoApp>();
    // Its first frame, and then what waited for it: the navigation behind
    // the lock, the device list.
    if (!esperar([] { return !PrimerMarco::pendiente(); })) {
        salida << "la ventana de la aplicación no llega a mostrarse\n";
        return {};
    }
    QElapsedTimer asiento;
    asiento.start();
    while (asiento.elapsed() < 2000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    salida << "ventana de la aplicación abierta: " << Medidas::residenteMB() << " MB ("
           << Medidas::memoriaMB("RssFile:") << " MB de bibliotecas y archivos, " << Medidas::memoriaMB("RssAnon:")
           << " MB propios), pico " << Medidas::picoMB() << " MB\n";
    return aplicacion;
}

int previa(QApplication &app, const QString &raiz, QTextStream &salida)
{
    const auto aplicacion = abrirAplicacion(app, salida);
    if (!aplicacion)
        return 1;
    const QString clip = raiz + QStringLiteral("/IMG_0001.MOV");
    if (const QString e = hacerMedio(FormaDeMedio::hevcMov, clip, 3.0, QSize(1920, 1080)); !e.isEmpty()) {
        salida << e << "\n";
        return 1;
    }
    // What the process holds before, with the application's window: the
    // first preview of a run loads the media module and its libraries,
    // which stay for the next.
    app.processEvents();
    Memoria::devolverLibre();
    const qint64 antes = Medidas::residenteMB();
    const qint64 antesArchivo = Medidas::memoriaMB("RssFile:");
    qint64 primera = 0, peor = 0, pico = 0;
    for (int vuelta = 1; vuelta <= 3; ++vuelta) {
        const qint64 alAbrir = Medidas::residenteMB();
        qint64 sonando = 0;
        if (const QString e = verClip(clip, [&sonando] { sonando = Medidas::residenteMB(); }); !e.isEmpty()) {
            salida << e << "\n";
            return 1;
        }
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
               << Medidas::memoriaMB("RssAnon:") << " MB propios; PSS "
               << Medidas::memoriaMB("Pss:", "/proc/self/smaps_rollup") << " MB, privada "
               << Medidas::memoriaMB("Private_Clean:", "/proc/self/smaps_rollup")
                   + Medidas::memoriaMB("Private_Dirty:", "/proc/self/smaps_rollup")
               << " MB)\n";
    }
    salida << primera << " MB de más tras cerrar la primera vista previa (meta: 20; antes " << antes << " MB, "
           << antesArchivo << " MB de bibliotecas; la primera carga el módulo de medios y sus bibliotecas); después, " << peor
           << " MB de más por vista previa; pico " << pico << " MB\n";
    return 0;
}

// The kernel's peak of resident memory set back to what the process holds
// now, so that the next peak read is that of the step that follows.
bool ponerPicoACero()
{
    QFile reinicio(QStringLiteral("/proc/self/clear_refs"));
    return reinicio.open(QIODevice::WriteOnly) && reinicio.write("5") == 1;
}

// What one step of the session held at most: the kernel's peak, and, from a
// thread that reads the process's status every few milliseconds, how much
// of the highest reading was the process's own memory and how much its
// libraries and files.
class PicoDeUnPaso
{
public:
    PicoDeUnPaso()
        : lector([this] {
              while (!parar.load()) {
                  const qint64 propios = Medidas::memoriaMB("RssAnon:");
                  const qint64 archivos = Medidas::memoriaMB("RssFile:");
                  if (propios + archivos > propiosPico.load() + archivosPico.load()) {
                      propiosPico = propios;
                      archivosPico = archivos;
                      // Of the process's own, what the heaps hold free
                      // (not given back) and what is in use.
                      const struct mallinfo2 m = mallinfo2();
                      libresPico = qint64(m.fordblks) / (1024 * 1024);
                      usadosPico = qint64(m.uordblks + m.hblkhd) / (1024 * 1024);
                  }
                  hilosPico = std::max<int>(hilosPico.load(), int(QDir(QStringLiteral("/proc/self/task")).count()) - 2);
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~PicoDeUnPaso()
    {
        parar = true;
        lector.join();
    }
    qint64 propios() const { return propiosPico.load(); }
    qint64 archivos() const { return archivosPico.load(); }
    int hilos() const { return hilosPico.load(); }
    qint64 libres() const { return libresPico.load(); }
    qint64 usados() const { return usadosPico.load(); }

private:
    std::atomic<bool> parar{false};
    std::atomic<qint64> propiosPico{0};
    std::atomic<qint64> archivosPico{0};
    std::atomic<int> hilosPico{0};
    std::atomic<qint64> libresPico{0};
    std::atomic<qint64> usadosPico{0};
    std::thread lector;
};

// What the process holds now and what `paso` held at most, said after it;
// the peak then starts again from here.
void memoria(QTextStream &salida, const char *paso, const PicoDeUnPaso *visto = nullptr)
{
    salida << paso << ": " << Medidas::residenteMB() << " MB ahora (" << Medidas::memoriaMB("RssFile:")
           << " MB de bibliotecas y archivos, " << Medidas::memoriaMB("RssAnon:") << " MB propios), pico del paso "
           << Medidas::picoMB() << " MB";
    if (visto)
        salida << " (visto: " << visto->propios() << " MB propios, de ellos " << visto->usados() << " MB en uso y "
               << visto->libres() << " MB libres en los montones, y " << visto->archivos()
               << " MB de bibliotecas y archivos; " << visto->hilos() << " hilos a la vez como mucho)";
    salida << "\n";
    salida.flush();
}

int sesion(QApplication &app, const QString &raiz, QTextStream &salida)
{
    Medidas::aislar(raiz);
    Entorno::ponerRecursos(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/brezal"));
    // What the session works on, made before it starts: a folder of photos
    // (dlib's example faces, camera-size pictures with a receipt in one of
    // four, phone HEIC), a megabyte line of every colour emoji, three clips.
    const QString fotos = raiz + QStringLiteral("/Fotos");
    QDir().mkpath(fotos);
    int n = 0;
    QDirIterator caras(QStringLiteral("/usr/share/doc/libdlib19.1/examples/johns"), {QStringLiteral("*.jpg")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (caras.hasNext() && n < 40)
        QFile::copy(caras.next(), fotos + QStringLiteral("/cara%1.jpg").arg(n++));
    const FotosDeCamara::Heic heic = FotosDeCamara::heic(raiz + QStringLiteral("/heic"), 12, true, 400);
    if (heic.fotos.isEmpty()) {
        salida << "No se pudieron hacer los HEIC: " << heic.fallo << "\n";
        return 1;
    }
    for (const QString &h : heic.fotos)
        FotosDeCamara::enlazar(h, fotos + QLatin1Char('/') + QFileInfo(h).fileName());
    for (int k = 0; k < 40; ++k) {
        QImage img = FotosDeCamara::foto(k);
        if (k % 4 == 0)
            FotosDeCamara::ponerRecibo(img);
        img.save(fotos + QStringLiteral("/foto%1.jpg").arg(k), "JPEG", 85);
    }
    const int total = IndiceFotos::listarFotos(fotos, {}).size();
    const auto aplicacion = abrirAplicacion(app, salida);
    if (!aplicacion)
        return 1;
    const QString texto = raiz + QStringLiteral("/emoji.txt");
    {
        std::unique_ptr<VistaTexto> muestra(VistaTexto::deTexto(QString(), QStringLiteral("Texto"), {}));
        const TextoConEmoji::Letras letras
            = TextoConEmoji::letras(muestra->findChild<QPlainTextEdit *>(QStringLiteral("texto"))->font());
        QString todos;
        for (const auto &[desde, hasta] : {std::pair<char32_t, char32_t>{0x2000, 0x2BFF}, {0x1F000, 0x1FAFF}})
            for (char32_t c = desde; c <= hasta; ++c)
                if (const QString g = QString::fromUcs4(&c, 1); TextoConEmoji::esEmoji(g, letras))
                    todos += g;
        QString una;
        while (una.toUtf8().size() < 1024 * 1024)
            una += todos;
        QFile f(texto);
        if (!f.open(QIODevice::WriteOnly) || f.write(una.toUtf8()) < 0) {
            salida << "No se pudo escribir el texto de emoji\n";
            return 1;
        }
    }
    QStringList clips;
    for (int k = 1; k <= 3; ++k) {
        clips << raiz + QStringLiteral("/IMG_%1.MOV").arg(k, 4, 10, QLatin1Char('0'));
        if (const QString e = hacerMedio(FormaDeMedio::hevcMov, clips.last(), 3.0, QSize(1920, 1080)); !e.isEmpty()) {
            salida << e << "\n";
            return 1;
        }
    }
    app.processEvents();
    Memoria::devolverLibre();
    // The peak counts from here: what was made to work on is not the session's.
    // Each step's peak is read on its own, from what the one before left.
    qint64 pico = 0;
    QString pasoDelPico;
    auto paso = [&](const char *nombre, const PicoDeUnPaso *visto) {
        memoria(salida, nombre, visto);
        if (const qint64 p = Medidas::picoMB(); p > pico) {
            pico = p;
            pasoDelPico = QString::fromUtf8(nombre);
        }
        return ponerPicoACero();
    };
    if (!ponerPicoACero()) {
        salida << "No se puede poner a cero el pico de memoria (/proc/self/clear_refs)\n";
        return 1;
    }
    const qint64 antes = Medidas::residenteMB();
    paso("antes", nullptr);

    {
        PicoDeUnPaso visto;
        QElapsedTimer reloj;
        reloj.start();
        auto indice = IndiceFotos::crear(fotos);
        bool hecho = false;
        QObject::connect(indice.get(), &IndiceFotos::guardado, [&] {
            hecho = !indice->indexando() && indice->hechas() == total
                && IndiceFotos::leerArchivo(fotos).fichas.size() == total;
        });
        indice->indexar();
        // At background priority on a machine kept busy by other work, the
        // run takes minutes.
        if (!QTest::qWaitFor([&] { return hecho; }, 10 * kEsperaMaxima)) {
            salida << "el análisis no termina\n";
            return 1;
        }
        salida << "análisis: " << reloj.elapsed() << " ms, "
               << QString::number(total * 1000.0 / qMax<qint64>(1, reloj.elapsed()), 'f', 1) << " fotos por segundo; "
               << Imagenes::picoDecodificacionesCompletas()
               << " fotos enteras a la vez como mucho\n";
        paso(qPrintable(QStringLiteral("análisis de %1 fotos, con el índice abierto").arg(total)), &visto);
    }
    app.processEvents();
    // What the run hands back is let go off the window's thread.
    QThreadPool::globalInstance()->waitForDone();
    IndiceFotos::esperarPropios(-1);
    paso("análisis cerrado", nullptr);

    {
        PicoDeUnPaso visto;
        VistaTexto v(texto, QStringLiteral("Texto"), {});
        v.resize(900, 700);
        v.show();
        auto *area = v.findChild<QPlainTextEdit *>(QStringLiteral("texto"));
        if (!esperar([&] { return v.cargado(); })) {
            salida << "el texto no se muestra\n";
            return 1;
        }
        // Down the text a screen at a time, its pictures drawn.
        QScrollBar *barra = area->verticalScrollBar();
        for (int i = 0; i < 40 && barra->value() < barra->maximum(); ++i) {
            barra->setValue(barra->value() + barra->pageStep());
            area->viewport()->repaint();
            app.processEvents();
        }
        paso("texto de emoji abierto", &visto);
    }
    app.processEvents();
    paso("texto de emoji cerrado", nullptr);

    for (const QString &clip : std::as_const(clips)) {
        PicoDeUnPaso visto;
        if (const QString e = verClip(clip); !e.isEmpty()) {
            salida << e << "\n";
            return 1;
        }
        app.processEvents();
        paso(qPrintable(QStringLiteral("vídeo %1 visto y cerrado").arg(QFileInfo(clip).fileName())), &visto);
    }
    const qint64 despues = Medidas::residenteMB();
    salida << pico << " MB de pico en la sesión (meta: 150), en el paso «" << pasoDelPico << "»; al final " << despues << " MB, "
           << despues - antes << " MB más que al empezar (" << antes << " MB)\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program starts.
    MotorDeMedios::elegir();
    Memoria::devolverBloquesGrandes();
    Letra::adelantar();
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
    if (app.arguments().contains(QStringLiteral("sesion"))) {
        if (const qsizetype i = app.arguments().indexOf(QStringLiteral("--ancho"));
            i >= 0 && i + 1 < app.arguments().size() && app.arguments().at(i + 1).toInt() > 0) {
            IndiceFotos::ponerAncho(app.arguments().at(i + 1).toInt());
            // As quiet as that machine: other threads of the session do not
            // take workers from the run as the few processors given would.
            IndiceFotos::ponerCarga([] { return 0.0; });
        }
        SonidoDePrueba sonido;
        if (!sonido.error().isEmpty()) {
            salida << sonido.error() << "\n";
            return 1;
        }
        return sesion(app, raiz.path(), salida);
    }

    // What a phone's folder holds: camera-size JPEG and real HEIC (12 MP
    // with grain, a grid of tiles, cold on the disk), most with the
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
