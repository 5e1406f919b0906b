// Analyses 200 photos (dlib's example faces plus camera-size pictures, some
// with text, some real HEIC) with the real backends, as the index does, and prints photos per
// second for the whole run and per worker, the process's processor time per
// photo (the analysis's cost whatever the load), face prints per second, and the
// longest gap of the GUI thread's event loop while the index ran (three
// rounds; of each gap, how long the GUI thread ran and how long it waited
// for a processor, and the longest event it handled). Then a
// phone's HEIC alone (distinct 12 MP files with grain and the thumbnail phones
// store, read cold), six workers against six vipsthumbnail at once making the
// same 800-pixel pictures, in turns, three rounds: photos per second of each.
// First of all, the processor time of the analysis' own shrinking of a 12 MP
// photo against Qt's, interleaved; then the task panel as a backup shows it,
// its bar moving, painted every 16 ms for --panel S seconds (10; 0 leaves it
// out) with a known total and as long again without one: the longest gap
// between two paints of each.
//
// The index rounds take turns: one quiet, one with --ocupado N busy loops of
// ordinary priority beside it, each in a session of its own as another
// program is (N: as many as processors; 0 leaves them out),
// and the figure is photos per second under load against the quiet round
// before it, with the window's longest gap under load. A round in which no
// photo was analysed is reported as such: it counts as 0 photos per second,
// and its gap, that of a window with nothing new to show, is left out.
// --ancho N runs the index rounds with N workers. These bound a run: --fotos N (photos per round, of the 200), --rondas R
// (of each kind), --segundos S (a round that has not ended by then is
// measured up to there, and the next round goes on painting the same page
// while that index runs on; after a cut round the HEIC-only part is left
// out), --sin-heic (no HEIC-only part).
// Every gap over 50 ms is listed with its split, the paint of the round
// that opened it and its start on the monotonic clock, to be matched with a
// trace of the same run, with the processor time no event of the loop
// explains (a virtual machine's host may take the processor from under a
// thread, and the guest's kernel then counts that time as the thread's).
// --sola leaves the index rounds' page to paint what changes itself, as Qt
// paints a shown window the person watches, where it is otherwise painted
// whole at every turn; the gaps are then between turns of a 16 ms timer that
// paints nothing, and the costliest paint is the costliest of Qt's own
// (an update request). --pilas adds,
// at the end, the window thread's stack sampled during each round's gaps
// (where the window waits on a lock, the lock's user is named there).

#include "core/SegundoPlano.h"
#include "FotosDeCamara.h"
#include "Medidas.h"
#include "PilasDeLaVentana.h"

#include "core/Modelo.h"
#include "photoanalysis/AnalisisFotos.h"
#include "photoanalysis/IndiceFotos.h"
#include "photoanalysis/vistas/VistaFotosInteligentes.h"
#include "platform/Entorno.h"
#include "platform/Escalado.h"
#include "platform/Imagenes.h"
#include "platform/Vision.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/PanelTarea.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <vector>

namespace {

// Times every event the GUI thread delivers, to name the longest one: what
// the window would be doing while it does not answer. It also sums, between
// two marks (two paints of the page), the events the event loop handed over
// itself (not those sent from within another), by receiver's class and
// type: a gap whose processor time no single event explains is many in a
// row, or work done outside any event.
class AppMedida : public QApplication
{
public:
    using QApplication::QApplication;
    struct Tramo
    {
        int eventos = 0;
        qint64 us = 0;
        const char *clase = "ninguno"; // the class and type that took most of it
        int tipo = 0;
        qint64 usDeEse = 0;
    };
    bool notify(QObject *receptor, QEvent *evento) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receptor, evento);
        const int tipo = int(evento->type());
        const char *clase = receptor->metaObject()->className();
        QElapsedTimer t;
        t.start();
        const bool repinta = tipo == QEvent::UpdateRequest && anidados == 0;
        const qint64 cpuAntes = repinta ? Medidas::tiempoDeHilo().enCpu : 0;
        ++anidados;
        const bool r = QApplication::notify(receptor, evento);
        --anidados;
        const qint64 us = t.nsecsElapsed() / 1000;
        if (repinta) {
            const double ms = (Medidas::tiempoDeHilo().enCpu - cpuAntes) / 1e6;
            ++repintadas;
            if (ms > repintadaMasCaraMs)
                repintadaMasCaraMs = ms;
        }
        if (us > mayorUs) {
            mayorUs = us;
            mayorTipo = tipo;
            mayorClase = clase;
        }
        if (anidados == 0) {
            ++tramo.eventos;
            tramo.us += us;
            auto es = std::find_if(porClase.begin(), porClase.end(),
                                   [&](const auto &c) { return c.clase == clase && c.tipo == tipo; });
            if (es == porClase.end())
                es = porClase.insert(porClase.end(), Suma{clase, tipo, 0});
            es->us += us;
        }
        return r;
    }
    void olvidar() { mayorUs = 0, mayorTipo = 0, mayorClase = "ninguno", repintadas = 0, repintadaMasCaraMs = 0; }
    // What the loop handed over since the last mark, and a new stretch.
    Tramo marcar()
    {
        Tramo r = tramo;
        for (const Suma &c : porClase) {
            if (c.us > r.usDeEse) {
                r.usDeEse = c.us;
                r.clase = c.clase;
                r.tipo = c.tipo;
            }
        }
        tramo = {};
        porClase.clear();
        return r;
    }
    qint64 mayorUs = 0;
    int mayorTipo = 0;
    // Qt's own paints of a shown window (each handed over as an update
    // request): how many, and the processor time of the costliest.
    int repintadas = 0;
    double repintadaMasCaraMs = 0;
    const char *mayorClase = "ninguno";

private:
    struct Suma
    {
        const char *clase;
        int tipo;
        qint64 us;
    };
    int anidados = 0;
    Tramo tramo;
    std::vector<Suma> porClase;
};

// Turns every 16 ms, and keeps the longest time between two turns; with
// `entera`, each turn also paints the page whole, as a window that shows
// progress and is exposed again and again would be painted, into one picture
// kept as a window keeps its backing store. Without it, the page, shown,
// paints what changes itself, as Qt paints a window the person watches. Of
// the longest gap, how long the
// GUI thread ran, how long it waited for a processor, and how long the paint
// that opened it took. Every gap over `umbralMs` is kept with its split and
// its start on the monotonic clock (perf's `-k mono`), to be found in a trace.
class Pintor
{
public:
    static constexpr qint64 umbralMs = 50;
    struct Hueco
    {
        double desdeS = 0; // CLOCK_MONOTONIC at the paint that opened it
        qint64 ms = 0, enCpu = 0, enCola = 0, pintandoMs = 0;
        int pintada = 0; // the paint of the round that opened it, from 1; 0: the round's start
        AppMedida::Tramo eventos; // what the loop handed over in it
        qint64 bloqueado() const { return qMax<qint64>(0, ms - enCpu - enCola); }
        // Processor time no event of the loop explains.
        qint64 fueraDeEventos() const { return qMax<qint64>(0, enCpu - eventos.us / 1000); }
        bool delAnfitrion() const { return Medidas::delAnfitrion(enCpu, eventos.us / 1000); }
    };
    Pintor(QWidget &p, bool entera) : pagina(p), entera(entera)
    {
        // The page was painted whole when it was shown, before the person
        // asked for anything: a new picture for each paint would make the
        // first of the round fault in megabytes of fresh pages, a cost the
        // window, whose backing store stays, never has.
        if (entera)
            pintarEn();
        latido.setInterval(16);
        latido.setTimerType(Qt::PreciseTimer);
        QObject::connect(&latido, &QTimer::timeout, [this] { pintar(); });
    }
    void empezar()
    {
        antes = Medidas::tiempoDeHilo();
        marcar();
        desdeS = monotonoS();
        reloj.start();
        latido.start();
    }
    void parar() { latido.stop(); }
    Hueco mayor;
    Hueco mayorPropio;  // the longest not taken by the host
    QList<Hueco> largos;
    int veces = 0;

    static double monotonoS()
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    }

private:
    void pintar()
    {
        const qint64 desde = reloj.restart();
        const Medidas::TiempoDeHilo ahora = Medidas::tiempoDeHilo();
        const Hueco h{desdeS, desde, (ahora.enCpu - antes.enCpu) / 1000000, (ahora.enCola - antes.enCola) / 1000000,
                      pintandoMs, veces, marcar()};
        if (h.ms > mayor.ms)
            mayor = h;
        if (!h.delAnfitrion() && h.ms > mayorPropio.ms)
            mayorPropio = h;
        if (h.ms > umbralMs)
            largos << h;
        antes = ahora;
        desdeS = monotonoS();
        // Rendered whole, as an exposed window is: every child paints.
        QElapsedTimer t;
        t.start();
        const qint64 cpuAntes = Medidas::tiempoDeHilo().enCpu;
        const bool pintada = !entera || pintarEn();
        pintandoMs = t.elapsed();
        // Its processor time, which a busy machine does not stretch: what one
        // paint of the page costs the window's thread.
        const double cpuMs = (Medidas::tiempoDeHilo().enCpu - cpuAntes) / 1e6;
        if (cpuMs > pintadaMasCaraMs) {
            pintadaMasCaraMs = cpuMs;
            pintadaMasCaraN = veces;
        }
        if (pintada)
            ++veces;
    }
    static AppMedida::Tramo marcar()
    {
        auto *app = dynamic_cast<AppMedida *>(QCoreApplication::instance());
        return app ? app->marcar() : AppMedida::Tramo{};
    }
    // Renders the whole page, every child, as an exposed window is rendered.
    bool pintarEn()
    {
        const qreal proporcion = pagina.devicePixelRatioF();
        const QSize tamano = pagina.size() * proporcion;
        if (lienzo.size() != tamano) {
            lienzo = QPixmap(tamano);
            lienzo.setDevicePixelRatio(proporcion);
        }
        if (lienzo.isNull())
            return false;
        // As grab() starts each picture: what the page leaves unpainted
        // shows through.
        lienzo.fill(Qt::transparent);
        pagina.render(&lienzo);
        return true;
    }
public:
    double pintadaMasCaraMs = 0;
    int pintadaMasCaraN = 0;
private:
    QWidget &pagina;
    const bool entera;
    QTimer latido;
    QElapsedTimer reloj;
    Medidas::TiempoDeHilo antes;
    double desdeS = 0;
    qint64 pintandoMs = 0;
    QPixmap lienzo;
};

// The value after `nombre` on the command line, or `porDefecto`.
int opcion(const QStringList &args, const QString &nombre, int porDefecto)
{
    const qsizetype i = args.indexOf(nombre);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : porDefecto;
}

// A 12 MP photo, as libheif hands it over, shrunk to the analysis' size:
// ours on this thread against Qt's smooth scaling, in turns. Qt spreads its
// work over its pool whichever thread asks, so each side is the processor
// time of the whole process (nothing else runs yet); milliseconds of each
// and their ratio, min/median of the rounds.
void medirEscalado()
{
    QImage plano = FotosDeCamara::foto(7, QSize(4032, 3024)).convertToFormat(QImage::Format_RGBX8888);
    const int lado = AnalisisFotos::ladoMiniatura;
    QList<double> nuestro, deQt, razones;
    for (int ronda = 0; ronda < 9; ++ronda) {
        double antes = Medidas::cpuMs(RUSAGE_SELF);
        const QImage a = Escalado::reducir(plano, lado);
        const double ms = Medidas::cpuMs(RUSAGE_SELF) - antes;
        antes = Medidas::cpuMs(RUSAGE_SELF);
        const QImage b = plano.scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
        const double msQt = Medidas::cpuMs(RUSAGE_SELF) - antes;
        if (a.size() != b.size())
            std::fprintf(stderr, "Tamaños distintos: %dx%d y %dx%d\n", a.width(), a.height(), b.width(), b.height());
        // The first round pays for the pool's threads and the pages touched.
        if (ronda == 0)
            continue;
        nuestro << ms;
        deQt << msQt;
        razones << ms / qMax(0.001, msQt);
    }
    const auto n = Medidas::minMediana(nuestro), q = Medidas::minMediana(deQt), r = Medidas::minMediana(razones);
    std::printf("escalado de 4032x3024 a %d, ms de procesador: %.1f/%.1f nuestro en un hilo, %.1f/%.1f Qt en su grupo, "
                "%.2f/%.2f × (mín/mediana de 8 rondas alternas)\n",
                lado, n.minimo, n.mediana, q.minimo, q.mediana, r.minimo, r.mediana);
    std::fflush(stdout);
}
}

// A task run as a start makes it, its lines and progress set by the bench.
class TareaDelBanco : public Tarea
{
public:
    using Tarea::ponerEnMarcha;
};

// The task panel in a window's frame, painted every 16 ms for `segundos`
// while its task moves on as a backup's does (a step every 100 ms); with a
// total, then without one. Prints the longest gap of each.
void medirPanel(Modelo &modelo, int segundos)
{
    for (const bool conTotal : {true, false}) {
        TareaDelBanco tarea;
        tarea.ponerTitulo(QStringLiteral("Haciendo la copia"));
        tarea.ponerDeTotal(conTotal ? 10000 : 0);
        tarea.ponerEnMarcha(true);
        QWidget marco;
        marco.setAutoFillBackground(true);
        auto *pila = new QVBoxLayout(&marco);
        pila->setContentsMargins(28, 16, 28, 16);
        pila->addWidget(new PanelTarea(tarea, modelo));
        pila->addStretch();
        marco.resize(940, 160);
        marco.show();
        Pintor pintor(marco, true);
        QTimer paso;
        qint64 hechos = 0;
        QObject::connect(&paso, &QTimer::timeout, [&] {
            hechos = (hechos + 7) % 10000;
            tarea.ponerHechos(hechos);
            tarea.ponerDetalle(QStringLiteral("Archivo %1").arg(hechos));
        });
        paso.start(100);
        QEventLoop bucle;
        QTimer::singleShot(segundos * 1000, &bucle, &QEventLoop::quit);
        pintor.empezar();
        bucle.exec();
        pintor.parar();
        const Pintor::Hueco &h = pintor.mayor;
        std::printf("panel de tarea %s: %d pintadas; hueco mayor entre dos del hilo de la ventana %lld ms (%lld ms en "
                    "el procesador, %lld ms esperando procesador, %lld ms bloqueado); pintada más cara %.1f ms de "
                    "procesador\n",
                    conTotal ? "con total" : "sin total", pintor.veces, h.ms, h.enCpu, h.enCola, h.bloqueado(),
                    pintor.pintadaMasCaraMs);
        std::fflush(stdout);
    }
}

int main(int argc, char **argv)
{
    if (Medidas::girarSiSePide(argc, argv))
        return 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    AppMedida app(argc, argv);
    const QStringList args = app.arguments();
    const int kFotos = qBound(1, opcion(args, QStringLiteral("--fotos"), 200), 200);
    const int kRondas = qMax(1, opcion(args, QStringLiteral("--rondas"), 3));
    const int limiteSeg = opcion(args, QStringLiteral("--segundos"), 0);
    const bool conHeic = !args.contains(QStringLiteral("--sin-heic"));
    const int segundosPanel = opcion(args, QStringLiteral("--panel"), 10);
    const bool pilas = args.contains(QStringLiteral("--pilas"));
    const bool sola = args.contains(QStringLiteral("--sola"));
    // The index rounds with this many workers, not those the application
    // takes for this machine.
    if (const int ancho = opcion(args, QStringLiteral("--ancho"), 0); ancho > 0)
        IndiceFotos::ponerAncho(ancho);
    if (pilas)
        PilasDeLaVentana::empezar(app);
    // As many busy programs as processors: a machine as busy as it gets in
    // everyday use.
    const int ocupado = qMax(0, opcion(args, QStringLiteral("--ocupado"), QThread::idealThreadCount()));
    medirEscalado();
    // As the application asks for its window.
    SegundoPlano::turnoCorto();
    Tema::aplicar(app);
    Entorno::ponerRecursos(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/brezal"));
    // The backend the application loads, from its module.
    const std::shared_ptr<Vision> vision = Vision::actual();
    if (!vision->hayModelos()) {
        std::fprintf(stderr, "Faltan los modelos de caras: scripts/setup y scripts/build\n");
        return 1;
    }

    QTemporaryDir dir;
    int n = 0;
    QStringList caras;
    QDirIterator it(QStringLiteral("/usr/share/doc/libdlib19.1/examples/johns"), {QStringLiteral("*.jpg")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext() && n < 55) {
        const QString origen = it.next();
        const QString destino = dir.filePath(QStringLiteral("cara%1.jpg").arg(n++));
        QFile::copy(origen, destino);
        caras << destino;
    }
    // Camera-size photos, one in four a receipt; and one in five a real
    // HEIC as phones store them (12 MP, thumbnail inside, a grid of tiles).
    const FotosDeCamara::Heic hechas = FotosDeCamara::heic(dir.filePath(QStringLiteral("origen-heic")), 24, true, 200);
    if (hechas.fotos.isEmpty()) {
        std::fprintf(stderr, "No se pudieron hacer los HEIC: %s\n", qPrintable(hechas.fallo));
        return 1;
    }
    const QStringList &heics = hechas.fotos;
    // Made on every processor (BREZAL_NUCLEOS=N: on N): each is a second of
    // processor time, and none of it is measured.
    QList<int> resto;
    for (; n < 200; ++n)
        resto << n;
    QThreadPool hilos;
    const int nucleos = qEnvironmentVariableIntValue("BREZAL_NUCLEOS");
    hilos.setMaxThreadCount(nucleos > 0 ? nucleos : QThread::idealThreadCount());
    QtConcurrent::blockingMap(&hilos, resto, [&](int k) {
        if (k % 5 == 1) {
            FotosDeCamara::enlazar(heics.at(k % heics.size()), dir.filePath(QStringLiteral("foto%1.HEIC").arg(k)));
            return;
        }
        QImage img = FotosDeCamara::foto(k);
        if (k % 4 == 0)
            FotosDeCamara::ponerRecibo(img);
        img.save(dir.filePath(QStringLiteral("foto%1.jpg").arg(k)), "JPEG", 85);
    });
    // The index walks every folder below, this one included: the HEIC-only
    // runs below take them from beside it.
    QTemporaryDir soloHeic;
    for (const QString &h : heics) {
        const QString destino = soloHeic.filePath(QFileInfo(h).fileName());
        QFile::rename(h, destino);
    }
    const QStringList fotosHeic = QDir(soloHeic.path()).entryList({QStringLiteral("*.HEIC")}, QDir::Files);
    QDir(dir.filePath(QStringLiteral("origen-heic"))).removeRecursively();
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        std::fprintf(stderr, "Falta vipsthumbnail (scripts/setup lo instala)\n");
        return 1;
    }

    // Face prints alone, on the thumbnails of the face photos.
    QElapsedTimer reloj;
    int huellas = 0;
    reloj.start();
    for (const QString &c : std::as_const(caras)) {
        const QImage mini = Imagenes::miniatura(c, AnalisisFotos::ladoMiniatura);
        const auto cajas = vision->caras(mini);
        if (cajas.isEmpty())
            continue;
        const QRectF r = AnalisisFotos::recorteCara(cajas.first(), mini.width(), mini.height());
        const QImage recorte = mini.copy(r.toAlignedRect());
        const QRectF cara(cajas.first().x() * mini.width() - r.x(),
                          (1 - cajas.first().y() - cajas.first().height()) * mini.height() - r.y(),
                          cajas.first().width() * mini.width(), cajas.first().height() * mini.height());
        if (vision->huella(recorte, cara.toAlignedRect()))
            ++huellas;
    }
    const double segHuellas = reloj.nsecsElapsed() / 1e9;

    // The whole index run, three rounds, started from the analysis page as
    // a person does, the page painted every 16 ms meanwhile: the longest gap
    // between two paints is how long the window showed nothing new.
    // Fewer photos are taken evenly from the sorted list, which keeps the
    // mix of faces, receipts, camera JPEGs and HEIC.
    const QStringList lista = QDir(dir.path()).entryList(QDir::Files);
    QStringList todas;
    for (int k = 0; k < kFotos; ++k)
        todas << lista.at(qsizetype(k) * lista.size() / kFotos);
    const int nFotos = int(todas.size());
    // The person's folders in a home of its own; the resources stay the
    // build's, where the face models are.
    QTemporaryDir casa;
    Entorno::ponerHome(casa.path());
    Entorno::ponerCache(casa.filePath(QStringLiteral("cache")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, casa.filePath(QStringLiteral("ajustes")));
    Modelo modelo;
    Cerradura cerradura;
    if (segundosPanel > 0)
        medirPanel(modelo, segundosPanel);
    // Rounds in turns, quiet and with `ocupado` busy loops of ordinary
    // priority beside them (started for the round, killed at its end), so
    // that the shared machine's own load falls alike on both.
    struct DeUnTipo
    {
        QList<double> tasas, huecos, pintadasCaras, cargas, cpuPorFoto;
        qint64 mayorHueco = 0;
        QList<double> huecosPropios;  // the longest of each round not taken by the host
        int rondas = 0, cortadas = 0, sinFotos = 0;
    };
    DeUnTipo calma, cargada;
    // Photos per second under load over the quiet round just before it.
    QList<double> bajoCarga;
    double ultimaEnCalma = -1;
    int pintadas = 0, cortadas = 0;
    double seg = 0;
    // A cut round leaves its index running: the next round paints the same
    // page on, so that a busy machine, where the analysis barely moves,
    // still gives a gap per round.
    std::unique_ptr<VistaFotosInteligentes> pagina;
    IndiceFotos *indice = nullptr;
    QString carpeta;
    int rondas = 0;
    const int totalRondas = ocupado > 0 ? 2 * kRondas : kRondas;
    for (int ronda = 0; ronda < totalRondas; ++ronda) {
        const bool conCarga = ocupado > 0 && ronda % 2 == 1;
        DeUnTipo &tipo = conCarga ? cargada : calma;
        Medidas::Ocupacion ocupacion;
        if (conCarga)
            ocupacion.empezar(ocupado, limiteSeg > 0 ? 2 * limiteSeg : 900);
        const bool sigue = pagina != nullptr;
        if (!sigue) {
            carpeta = QFileInfo(modelo.carpetaFotos()).absoluteFilePath();
            QDir(carpeta).removeRecursively();
            QDir().mkpath(carpeta);
            for (const QString &f : todas)
                FotosDeCamara::enlazar(dir.filePath(f), carpeta + QLatin1Char('/') + f);
            pagina = std::make_unique<VistaFotosInteligentes>(modelo, cerradura);
            pagina->resize(940, 700);
            pagina->show();
            QEventLoop carga;
            QTimer espera;
            QObject::connect(&espera, &QTimer::timeout, &carga, [&] {
                if (pagina->indice() && pagina->indice()->cargado())
                    carga.quit();
            });
            espera.start(5);
            carga.exec();
            indice = pagina->indice();
        }
        const int hechasAntes = sigue ? indice->hechas() : 0;
        // Receives this round's connections, which go with it.
        QObject deLaRonda;
        QEventLoop bucle;
        bool hecho = false, cortada = false;
        // The whole process's processor time over the round (the busy loops
        // are processes of their own): per photo, what an analysis costs
        // whatever the load, the window's painting included.
        double cpuAntes = 0, cpuRonda = 0;
        // How often a worker stood aside for the window meanwhile.
        quint64 cedidasAntes = 0;
        // And how often the run went down to two workers, each having got
        // little of a processor.
        quint64 estrechadasAntes = 0;
        Pintor pintor(*pagina, !sola);
        QObject::connect(indice, &IndiceFotos::cambiado, &deLaRonda, [&] {
            if (hecho || indice->indexando() || indice->hechas() != nFotos)
                return;
            hecho = true;
            seg = reloj.nsecsElapsed() / 1e9;
            cpuRonda = Medidas::cpuMs(RUSAGE_SELF) - cpuAntes;
            pintor.parar();
        });
        // The round ends with the index's last write, which would otherwise
        // run into the next round.
        QObject::connect(indice, &IndiceFotos::guardado, &deLaRonda, [&] {
            if (hecho && IndiceFotos::leerArchivo(carpeta).fichas.size() == nFotos)
                bucle.quit();
        });
        QTimer limite;
        limite.setSingleShot(true);
        QObject::connect(&limite, &QTimer::timeout, &deLaRonda, [&] {
            if (hecho)
                return;
            cortada = true;
            seg = reloj.nsecsElapsed() / 1e9;
            cpuRonda = Medidas::cpuMs(RUSAGE_SELF) - cpuAntes;
            pintor.parar();
            bucle.quit();
        });
        // Threads that want a processor, all through the round.
        QList<double> enMarcha;
        QTimer muestra;
        QObject::connect(&muestra, &QTimer::timeout, &deLaRonda, [&] { enMarcha << Medidas::carga().enMarcha - 1; });
        QTimer::singleShot(0, &deLaRonda, [&] {
            std::printf("índice, ronda %d: empieza a %.3f s (reloj monótono)\n", ronda + 1, Pintor::monotonoS());
            std::fflush(stdout);
            reloj.restart();
            cpuAntes = Medidas::cpuMs(RUSAGE_SELF);
            cedidasAntes = SegundoPlano::cedidas();
            estrechadasAntes = IndiceFotos::estrechadas();
            app.olvidar();
            pintor.empezar();
            PilasDeLaVentana::mirar(pilas);
            muestra.start(100);
            if (limiteSeg > 0)
                limite.start(limiteSeg * 1000);
            if (!sigue)
                pagina->findChild<QPushButton *>(QStringLiteral("analizarVacio"))->click();
        });
        bucle.exec();
        PilasDeLaVentana::mirar(false);
        muestra.stop();
        ocupacion.parar();
        ++rondas;
        ++tipo.rondas;
        const int analizadas = (cortada ? indice->hechas() : nFotos) - hechasAntes;
        const double tasa = analizadas / seg;
        const Pintor::Hueco &h = pintor.mayor;
        const double mediaEnMarcha = enMarcha.isEmpty()
                                         ? 0
                                         : std::accumulate(enMarcha.cbegin(), enMarcha.cend(), 0.0) / enMarcha.size();
        const Medidas::Carga alFin = Medidas::carga();
        // With the page painting itself, its paints are Qt's, and the turns
        // only measure.
        const int pintadasRonda = sola ? app.repintadas : pintor.veces;
        const double masCara = sola ? app.repintadaMasCaraMs : pintor.pintadaMasCaraMs;
        pintadas += pintadasRonda;
        const QString como = conCarga ? QStringLiteral("con %1 bucles ocupados").arg(ocupado) : QStringLiteral("en calma");
        // A round in which no photo was analysed counts as 0 photos per
        // second, but its gap is that of a window with nothing new to show
        // and is left out.
        if (analizadas == 0) {
            ++tipo.sinFotos;
            tipo.tasas << 0.0;
            if (conCarga && ultimaEnCalma > 0)
                bajoCarga << 0.0;
            std::printf("índice, ronda %d, %s%s: ninguna foto analizada en %.1f s (0 fotos/s; su hueco no cuenta); %.1f hilos "
                        "queriendo procesador de media, carga %.2f\n",
                        ronda + 1, qPrintable(como), sigue ? " (sigue la anterior)" : "", seg, mediaEnMarcha,
                        alFin.minuto);
        } else {
            tipo.tasas << tasa;
            tipo.huecos << double(h.ms);
            tipo.huecosPropios << double(pintor.mayorPropio.ms);
            tipo.pintadasCaras << masCara;
            tipo.mayorHueco = qMax(tipo.mayorHueco, h.ms);
            tipo.cargas << mediaEnMarcha;
            tipo.cpuPorFoto << cpuRonda / analizadas;
            if (conCarga && ultimaEnCalma > 0)
                bajoCarga << tasa / ultimaEnCalma;
            if (!conCarga)
                ultimaEnCalma = tasa;
            std::printf("índice, ronda %d, %s%s: %d de %d fotos en %.1f s%s, %.2f fotos/s, %.0f ms de procesador por foto, "
                        "%llu veces a un lado por la ventana, %llu veces en dos trabajadores; %.1f hilos queriendo "
                        "procesador de media, carga %.2f; %d pintadas de la página%s; hueco mayor entre dos del hilo de "
                        "la ventana %lld ms (%lld ms en el procesador, %lld ms esperando procesador, %lld ms "
                        "bloqueado; la %s que lo abrió, la %d.ª, %lld ms); evento más largo %.1f ms (%s, tipo %d); "
                        "pintada más cara %.1f ms de procesador%s; hueco mayor sin los que tomó el anfitrión %lld ms\n",
                        ronda + 1, qPrintable(como), sigue ? " (sigue la anterior)" : "", analizadas,
                        nFotos - hechasAntes, seg, cortada ? " (cortada)" : "", tasa, cpuRonda / analizadas,
                        static_cast<unsigned long long>(SegundoPlano::cedidas() - cedidasAntes),
                        static_cast<unsigned long long>(IndiceFotos::estrechadas() - estrechadasAntes), mediaEnMarcha,
                        alFin.minuto,
                        pintadasRonda, sola ? " (por Qt, ella sola)" : "", h.ms, h.enCpu, h.enCola, h.bloqueado(),
                        sola ? "vuelta" : "pintada", h.pintada, h.pintandoMs, app.mayorUs / 1e3, app.mayorClase,
                        app.mayorTipo, masCara,
                        sola ? "" : qPrintable(QStringLiteral(" (la %1.ª)").arg(pintor.pintadaMasCaraN + 1)),
                        pintor.mayorPropio.ms);
        }
        for (const Pintor::Hueco &l : std::as_const(pintor.largos))
            std::printf("  hueco de %lld ms desde %.3f s (reloj monótono): %lld en el procesador, %lld esperando "
                        "procesador, %lld bloqueado; la %s que lo abrió, la %d.ª, %lld ms; %d eventos del bucle "
                        "en %.1f ms, los más, %s tipo %d, %.1f ms; al menos %lld ms en el procesador fuera de todo "
                        "evento\n",
                        l.ms, l.desdeS, l.enCpu, l.enCola, l.bloqueado(), sola ? "vuelta" : "pintada", l.pintada,
                        l.pintandoMs, l.eventos.eventos, l.eventos.us / 1e3, l.eventos.clase, l.eventos.tipo,
                        l.eventos.usDeEse / 1e3, l.fueraDeEventos());
        std::fflush(stdout);
        if (cortada) {
            ++cortadas;
            ++tipo.cortadas;
        } else {
            pagina.reset();
            indice = nullptr;
        }
    }
    const int ancho = IndiceFotos::anchoPara(QThread::idealThreadCount());
    const auto ta = Medidas::minMediana(calma.tasas), hu = Medidas::minMediana(calma.huecos),
               pc = Medidas::minMediana(calma.pintadasCaras);
    const double porSegundo = ta.mediana;
    auto sinMedida = [](const DeUnTipo &t) {
        return t.sinFotos > 0 ? QStringLiteral(", %1 sin ninguna foto, a 0 fotos/s y sin hueco").arg(t.sinFotos)
                              : QString();
    };
    std::printf("fotos: %d por ronda, %d rondas (%d cortadas), la última en %.1f s con %d trabajadores como mucho; "
                "huellas: %d en %.2f s (%.1f/s en un hilo); %d pintadas; en calma, %d rondas%s: hueco mayor "
                "entre pintadas %.0f/%.0f/%lld ms (mín/mediana/máx), pintada más cara %.1f/%.1f ms de procesador "
                "(mín/mediana)\n",
                nFotos, rondas, cortadas, seg, ancho, huellas, segHuellas, huellas / segHuellas, pintadas,
                int(calma.tasas.size()), qPrintable(sinMedida(calma)), hu.minimo, hu.mediana, calma.mayorHueco,
                pc.minimo, pc.mediana);
    const auto cpu = Medidas::minMediana(calma.cpuPorFoto);
    std::printf("%.1f fotos/s en calma, %.2f fotos/s por trabajador, %.0f/%.0f ms de procesador por foto (mín/mediana), "
                "%d huellas/s\n",
                porSegundo, porSegundo / ancho, cpu.minimo, cpu.mediana, int(huellas / segHuellas + 0.5));
    if (ocupado > 0) {
        const auto tc = Medidas::minMediana(cargada.tasas), hc = Medidas::minMediana(cargada.huecos),
                   r = Medidas::minMediana(bajoCarga), c = Medidas::minMediana(cargada.cargas),
                   hp = Medidas::minMediana(cargada.huecosPropios);
        std::printf("con %d bucles ocupados (%.1f/%.1f hilos queriendo procesador, mín/mediana de las rondas; %d "
                    "procesadores): %.2f/%.2f fotos/s (mín/mediana de %d rondas%s) contra %.2f/%.2f en "
                    "calma; %.2f/%.2f × la ronda en calma de antes (mín/mediana de %d pares; meta ≥ 0.25); hueco "
                    "mayor entre pintadas %.0f/%.0f/%lld ms (mín/mediana/máx; meta < 50), sin los que tomó el "
                    "anfitrión de la máquina virtual %.0f/%.0f ms (mín/mediana)\n",
                    ocupado, c.minimo, c.mediana, QThread::idealThreadCount(), tc.minimo, tc.mediana,
                    int(cargada.tasas.size()), qPrintable(sinMedida(cargada)), ta.minimo, ta.mediana, r.minimo,
                    r.mediana, int(bajoCarga.size()), hc.minimo, hc.mediana, cargada.mayorHueco, hp.minimo,
                    hp.mediana);
    }
    std::fflush(stdout);
    if (cortadas > 0 || !conHeic) {
        std::printf("%.0f ms de hueco mayor entre pintadas de la página mientras analiza en calma (mediana de %d "
                    "rondas con fotos%s; mín %.0f, máx %lld; meta < 100); pico de memoria %lld MB\n",
                    hu.mediana, int(calma.huecos.size()),
                    cortadas > 0 ? qPrintable(QStringLiteral(", %1 cortadas").arg(cortadas)) : "", hu.minimo,
                    calma.mayorHueco, Medidas::picoMB());
        std::fflush(stdout);
        if (pilas)
            PilasDeLaVentana::imprimir(stdout);
        // A cut run's workers may still be on a photo: the process ends
        // without waiting for them.
        std::_Exit(0);
    }

    // A phone's HEIC alone: six workers, and six vipsthumbnail at once.
    constexpr int kTrabajadores = 6;
    Medidas::Vigia vigia;
    qint64 huecoHeic = 0;
    IndiceFotos::ponerAncho(kTrabajadores);
    QList<double> nuestras, suyas, razones;
    for (int ronda = 0; ronda < 3; ++ronda) {
        QTemporaryDir carpeta;
        for (const QString &f : fotosHeic) {
            FotosDeCamara::enlazar(soloHeic.filePath(f), carpeta.filePath(f));
            Medidas::enfriar(soloHeic.filePath(f));
        }
        auto corrida = IndiceFotos::crear(carpeta.path());
        QEventLoop bucle;
        QElapsedTimer r;
        QObject::connect(corrida.get(), &IndiceFotos::cambiado, &bucle, [&] {
            if (corrida->cargado() && !corrida->indexando() && r.isValid() && corrida->hechas() == fotosHeic.size())
                bucle.quit();
        });
        vigia.reiniciar();
        r.start();
        corrida->indexar();
        bucle.exec();
        // Only while ours run: the peer's turn starts processes from this
        // thread, which the application never does for an analysis.
        huecoHeic = qMax(huecoHeic, vigia.mayorHueco());
        const double nuestra = fotosHeic.size() / (r.nsecsElapsed() / 1e9);
        corrida.reset();

        for (const QString &f : fotosHeic)
            Medidas::enfriar(soloHeic.filePath(f));
        QTemporaryDir salidas;
        int siguiente = 0, vivos = 0;
        QEventLoop otro;
        std::function<void()> lanzar = [&] {
            while (vivos < kTrabajadores && siguiente < fotosHeic.size()) {
                auto *p = new QProcess;
                const int k = siguiente++;
                ++vivos;
                QObject::connect(p, &QProcess::finished, p, [&, p] {
                    p->deleteLater();
                    --vivos;
                    if (siguiente >= fotosHeic.size() && vivos == 0)
                        otro.quit();
                    lanzar();
                });
                p->start(vips, {soloHeic.filePath(fotosHeic.at(k)), QStringLiteral("-s"),
                                QString::number(AnalisisFotos::ladoMiniatura), QStringLiteral("-o"),
                                salidas.filePath(QStringLiteral("%1.jpg").arg(k))});
            }
        };
        r.restart();
        QTimer::singleShot(0, lanzar);
        otro.exec();
        const double suya = fotosHeic.size() / (r.nsecsElapsed() / 1e9);
        nuestras << nuestra;
        suyas << suya;
        razones << nuestra / suya;
        std::printf("HEIC, ronda %d, %lld fotos: %.2f fotos/s nuestras con %d trabajadores, %.2f fotos/s de %d "
                    "vipsthumbnail a la vez\n",
                    ronda + 1, qint64(fotosHeic.size()), nuestra, kTrabajadores, suya, kTrabajadores);
        std::fflush(stdout);
    }
    const auto nu = Medidas::minMediana(nuestras), v = Medidas::minMediana(suyas), q = Medidas::minMediana(razones);
    std::printf("%.0f ms de hueco mayor entre pintadas de la página mientras analiza en calma (mediana de %d rondas; "
                "mín %.0f, máx %lld; meta < 100); HEIC con %d trabajadores: %.2f/%.2f fotos/s contra %.2f/%.2f de "
                "vipsthumbnail (mín/mediana), %.2f/%.2f × el par, hueco mayor del hilo de la ventana %lld ms; pico de "
                "memoria %lld MB\n",
                hu.mediana, int(calma.huecos.size()), hu.minimo, calma.mayorHueco, kTrabajadores, nu.minimo, nu.mediana, v.minimo, v.mediana,
                q.minimo, q.mediana, huecoHeic, Medidas::picoMB());
    if (pilas)
        PilasDeLaVentana::imprimir(stdout);
    return 0;
}
