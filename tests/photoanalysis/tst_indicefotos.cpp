/*
 * Checks the index of a folder's photos, from loading it to saving it, largely with real files in
 * a temporary folder. A test writes photos and perhaps an index file, creates the index, which
 * reads that file in the background, starts a run and polls until indexando turns false. It then
 * compares the records, the file on disk and the scripted vision's counts. Vision, width, load and
 * processor share are settings of the whole process, so they have to be set before a run starts.
 * Saves and the release of models may end after the run, hence the extra waits.
 */
#include "FilaAparte.h"
#include "NoFichero.h"
#include "PaginasDeBiblioteca.h"
#include "GrupoComunOcupado.h"
#include "VisionGuionada.h"

#include "core/SegundoPlano.h"
#include "photoanalysis/AnalisisFotos.h"
#include "photoanalysis/IndiceFotos.h"
#include "platform/Modulos.h"
#include "platform/Vision.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The colour of a photo decides its analysis: init scripts a whole-picture face with a print for
// the first and a beach without faces for the second.
const QColor kConCara(200, 10, 10);
const QColor kPlaya(10, 10, 200);

// Gives the path, or an empty string if the picture could not be written, so that a test can check
// the writing itself. Missing folders on the way are made first.
QString escribirFoto(const QString &ruta, const QColor &color = kPlaya)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    // Faces fill the picture: big enough to print.
    return VisionGuionada::pintar(ruta, color, color == kConCara ? QSize(64, 64) : QSize(8, 8)) ? ruta : QString();
}

// The file is closed when the function returns, so an index created next finds all the bytes. A
// short write counts as failure.
bool escribirTexto(const QString &ruta, const QByteArray &datos)
{
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

// Writes a record through FichaFoto's own json, so a test's index has the form the program reads.
// Faces and print are given apart, which lets a test write a face that has no print yet.
QJsonObject ficha(const QString &ruta, qint64 caras = 0, std::optional<QString> huella = std::nullopt)
{
    return FichaFoto{ruta, {"playa"}, "", caras, false, huella}.json();
}

// Reads what is on disk, not what the index holds in memory. A missing or unreadable file, or one
// that is not a JSON array, gives an empty list, so callers can poll it while a save is still
// pending.
QList<QJsonObject> enArchivo(const QString &carpeta)
{
    QFile f(carpeta + "/.indice-fotos.json");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> r;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array())
        r << v.toObject();
    return r;
}

QStringList rutas(const QList<FichaFoto> &fichas)
{
    QStringList r;
    for (const auto &f : fichas)
        r << f.ruta;
    return r;
}

// On Linux the nice value belongs to each thread, and PRIO_PROCESS with a thread's id reads the
// value of that thread alone.
int niceDelHilo()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}

// Says, for each picture it classifies and each release of what a run
// held, the nice value of the thread that asked.
class VisionQueMideElHilo : public VisionGuionada
{
public:
    Clasificado clasificar(ImagenAnalizada imagen) override
    {
        apuntar(nices);
        return VisionGuionada::clasificar(std::move(imagen));
    }
    void soltar() override
    {
        apuntar(nicesAlSoltar);
        VisionGuionada::soltar();
    }
    // Returns a copy taken under the lock, since a worker may be adding to the list at that
    // moment.
    QList<int> vistos() const
    {
        QMutexLocker l(&cerrojoNices);
        return nices;
    }
    QList<int> vistosAlSoltar() const
    {
        QMutexLocker l(&cerrojoNices);
        return nicesAlSoltar;
    }

private:
    // Measures on the thread that calls it, so it has to be called from within clasificar or
    // soltar and not handed to another thread. One lock guards both lists.
    void apuntar(QList<int> &donde)
    {
        QMutexLocker l(&cerrojoNices);
        donde << niceDelHilo();
    }
    mutable QMutex cerrojoNices;
    QList<int> nices, nicesAlSoltar;
};

// Holds each classification until the test lets one through, and keeps
// how many were held at once.
class VisionConPuerta : public VisionGuionada
{
public:
    Clasificado clasificar(ImagenAnalizada imagen) override
    {
        {
            QMutexLocker l(&cerrojoPuerta);
            // The highest count is taken in the same locked step as the entry, so no peak is
            // missed between two threads.
            mayor = qMax(mayor, ++dentro);
        }
        // The wait has a limit, so a test that lets too few through ends instead of hanging. A
        // wait that ran out is remembered in sinPaso, because the counts of such a run prove
        // nothing.
        const bool paso = puerta.tryAcquire(1, kEsperaMaxima);
        {
            QMutexLocker l(&cerrojoPuerta);
            --dentro;
            sinPaso = sinPaso || !paso;
        }
        return VisionGuionada::clasificar(std::move(imagen));
    }
    int retenidas() const
    {
        QMutexLocker l(&cerrojoPuerta);
        return dentro;
    }
    int masALaVez() const
    {
        QMutexLocker l(&cerrojoPuerta);
        return mayor;
    }
    bool seCansoDeEsperar() const
    {
        QMutexLocker l(&cerrojoPuerta);
        return sinPaso;
    }
    QSemaphore puerta;

private:
    mutable QMutex cerrojoPuerta;
    int dentro = 0;
    int mayor = 0;
    bool sinPaso = false;
};

QStringList rutasEn(const QList<QJsonObject> &fichas)
{
    QStringList r;
    for (const auto &f : fichas)
        r << f.value("ruta").toString();
    return r;
}

}

// Qt Test calls init before each test row and cleanup after it, so each row starts with an empty
// folder and a vision whose counts are at zero.
class TestIndiceFotos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anchoDeLaCorrida_data();
    void anchoDeLaCorrida();
    void anchoConLaMaquinaOcupada_data();
    void anchoConLaMaquinaOcupada();
    void menosAnalisisALaVezConLaMaquinaOcupada_data();
    void menosAnalisisALaVezConLaMaquinaOcupada();
    void anchoSegunLaParteDeProcesador_data();
    void anchoSegunLaParteDeProcesador();
    void dosAnalisisCuandoTocanAPocoProcesador();
    void listaSoloFotosVisiblesDeLaCarpeta();
    void cargaSoloRegistrosDeLaCarpeta();
    void archivoIlegibleSeApartaAlGuardar_data();
    void archivoIlegibleSeApartaAlGuardar();
    void carasFueraDeMedidaEsRegistroDanado_data();
    void carasFueraDeMedidaEsRegistroDanado();
    void publicaYGuardaCada40_data();
    void publicaYGuardaCada40();
    void sinFotosNuevasNoEscribe();
    void dosLlamadasUnaCorrida();
    void fotoRotaSeAnalizaOtraVez();
    void laCorridaSigueSinLaPagina();
    void reanalizaLasCarasSinHuella();
    void busca_data();
    void busca();
    void segundoDanadoConNombrePropio();
    void enlaceOTuberiaEnElNombreNoSeSiguen_data();
    void enlaceOTuberiaEnElNombreNoSeSiguen();
    void soloElDuenoLeeElIndice();
    void rutasNormalizadas();
    void cuandoGuardar_data();
    void cuandoGuardar();
    void indiceGrandeNoSeReescribeCadaLote();
    void analizarCarasHaceNuevasYSinHuella();
    void analizaConPrioridadModerada();
    void alTerminarSueltaElModuloDeReconocer();
    void sueltaLosModelosConElGrupoComunOcupado();
    void sueltaLosModelosSinBajarse();

private:
    QSharedPointer<IndiceFotos> cargado(const QString &carpeta);
    std::unique_ptr<QTemporaryDir> dir;
    // The same vision is handed to Vision::poner. Keeping a share here lets a test read its counts
    // after a run. Tests that need a special vision put their own in place, and this one then sees
    // no photos.
    std::shared_ptr<VisionGuionada> vision;
};

// The width is fixed at three workers, so that results do not depend on how many processors the
// machine has.
void TestIndiceFotos::init()
{
    dir = std::make_unique<QTemporaryDir>();
    vision = std::make_shared<VisionGuionada>();
    vision->poner(kPlaya, {{{"beach", 0.9f}}, {}, std::nullopt, {}});
    vision->poner(kConCara, {{{"person", 0.9f}}, {QRectF(0, 0, 1, 1)}, VisionGuionada::huellaDe(3), {}});
    Vision::poner(vision);
    IndiceFotos::ponerAncho(3);
}

// Also runs after a failed row, so a scripted load, share or width does not carry over into the
// next one.
void TestIndiceFotos::cleanup()
{
    Vision::poner(nullptr);
    IndiceFotos::ponerAncho(0);
    IndiceFotos::ponerCarga({});
    IndiceFotos::ponerParte(-1);
}

// The index reads its file in the background, so a test that looks at the records has to wait for
// cargado first. Gives null if that takes too long.
QSharedPointer<IndiceFotos> TestIndiceFotos::cargado(const QString &carpeta)
{
    auto i = IndiceFotos::crear(carpeta);
    if (!esperar([&] { return i->cargado(); }))
        return {};
    return i;
}

// One processor is left to the rest of the machine, but there are never fewer than two workers: 8
// gives 7 and 4 gives 3, while 3, 2 and 1 all give 2.
void TestIndiceFotos::anchoDeLaCorrida_data()
{
    QTest::addColumn<int>("procesadores");
    QTest::addColumn<int>("ancho");
    QTest::newRow("1") << 1 << 2;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("3") << 3 << 2;
    QTest::newRow("4") << 4 << 3;
    QTest::newRow("8") << 8 << 7;
}

void TestIndiceFotos::anchoDeLaCorrida()
{
    QFETCH(int, procesadores);
    QFETCH(int, ancho);
    QCOMPARE(IndiceFotos::anchoPara(procesadores), ancho);
}

void TestIndiceFotos::anchoConLaMaquinaOcupada_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<int>("procesadores");
    QTest::addColumn<double>("otros");
    QTest::addColumn<int>("enMarcha");
    // Eight processors, seven workers: the eighth is left to the rest.
    QTest::newRow("en calma") << 7 << 8 << 0.0 << 7;
    QTest::newRow("un programa, en el que sobra") << 7 << 8 << 1.0 << 7;
    QTest::newRow("dos programas") << 7 << 8 << 2.0 << 6;
    QTest::newRow("casi tres") << 7 << 8 << 2.6 << 5;
    QTest::newRow("tres") << 7 << 8 << 3.0 << 5;
    QTest::newRow("ocupada del todo: dos tercios") << 7 << 8 << 8.0 << 5;
    QTest::newRow("muy ocupada: dos tercios") << 7 << 8 << 30.0 << 5;
    QTest::newRow("fijado en tres, sobran cinco") << 3 << 8 << 5.0 << 3;
    QTest::newRow("fijado en tres, ocupada") << 3 << 8 << 8.0 << 2;
    QTest::newRow("seis de doce, ocupada") << 6 << 12 << 20.0 << 4;
    QTest::newRow("dos procesadores, uno ocupado") << 2 << 2 << 1.0 << 2;
    QTest::newRow("uno") << 2 << 1 << 4.0 << 2;
}

void TestIndiceFotos::anchoConLaMaquinaOcupada()
{
    QFETCH(int, ancho);
    QFETCH(int, procesadores);
    QFETCH(double, otros);
    QFETCH(int, enMarcha);
    QCOMPARE(IndiceFotos::anchoOcupado(ancho, procesadores, otros), enMarcha);
}

void TestIndiceFotos::menosAnalisisALaVezConLaMaquinaOcupada_data()
{
    QTest::addColumn<double>("otros");
    QTest::addColumn<int>("aLaVez");
    QTest::newRow("en calma") << 0.0 << 3;
    QTest::newRow("ocupada") << 1000.0 << 2;
}

// The scripted load of 1000 leaves no processor free, so the run goes down to two thirds of its
// three workers, which is two.
void TestIndiceFotos::menosAnalisisALaVezConLaMaquinaOcupada()
{
    // Three workers at most (init); on a busy machine the run takes a photo
    // on only as many as it leaves room for, and still analyses them all.
    QFETCH(double, otros);
    QFETCH(int, aLaVez);
    auto puerta = std::make_shared<VisionConPuerta>();
    puerta->poner(kPlaya, {{{"beach", 0.9f}}, {}, std::nullopt, {}});
    Vision::poner(puerta);
    IndiceFotos::ponerCarga([otros] { return otros; });
    // The part of the processor each photo got says nothing here: on a busy
    // machine it is small, and would narrow the run in its own right.
    IndiceFotos::ponerParte(1);
    const QString c = dir->filePath("fotos");
    constexpr int kFotos = 7;
    for (int k = 0; k < kFotos; ++k)
        QVERIFY(!escribirFoto(c + QStringLiteral("/f%1.jpg").arg(k)).isEmpty());
    auto i = cargado(c);
    QVERIFY(i);
    i->indexar();
    // One photo let through each time as many as may run are held.
    for (int restan = kFotos; restan > 0; --restan) {
        // The last photos cannot fill all the places, hence the smaller of the two numbers: with
        // two at once and seven photos, the held counts are 2 six times and then 1. Waiting for
        // the full number before each release is what lets the peak be reached.
        QTRY_COMPARE(puerta->retenidas(), qMin(aLaVez, restan));
        puerta->puerta.release();
    }
    QTRY_VERIFY(!i->indexando());
    QCOMPARE(i->fichas().size(), kFotos);
    QCOMPARE(puerta->masALaVez(), aLaVez);
    // No photo went on because its wait ran out, so the counts above come from the permits alone.
    QVERIFY(!puerta->seCansoDeEsperar());
}

// Narrowing and widening have different limits. A share of 0.12 brings the run down to two, and
// once there 0.7 is not enough to widen it, while 0.9 is. Without that gap the run would swing,
// since two workers get more each as soon as the others stop.
void TestIndiceFotos::anchoSegunLaParteDeProcesador_data()
{
    QTest::addColumn<int>("permitidos");
    QTest::addColumn<QList<double>>("partes");
    QTest::addColumn<QList<int>>("anchos");
    QTest::newRow("en calma") << 6 << QList<double>{1.0, 0.95} << QList<int>{6, 6};
    QTest::newRow("sin saber aún") << 6 << QList<double>{-1} << QList<int>{6};
    // Each worker gets about half a processor beside a busy program where
    // the kernel shares by thread: the load's width stands.
    QTest::newRow("repartido por hilos") << 5 << QList<double>{0.5, 0.45} << QList<int>{5, 5};
    QTest::newRow("repartido por sesiones") << 5 << QList<double>{0.12} << QList<int>{2};
    // Two workers then get more each, which is no reason to widen again.
    QTest::newRow("sigue en dos") << 5 << QList<double>{0.12, 0.4, 0.7} << QList<int>{2, 2, 2};
    // The memory ends with the recovery: 0.12 gives 2, 0.9 gives back 5, and 0.5 then stays at 5,
    // because it is not low enough to narrow the run afresh.
    QTest::newRow("la carga se fue") << 5 << QList<double>{0.12, 0.9, 0.5} << QList<int>{2, 5, 5};
    QTest::newRow("ya menos de dos") << 1 << QList<double>{0.1} << QList<int>{1};
}

void TestIndiceFotos::anchoSegunLaParteDeProcesador()
{
    QFETCH(int, permitidos);
    QFETCH(QList<double>, partes);
    QFETCH(QList<int>, anchos);
    // Carries the narrowed state from one share to the next. The function changes it by reference,
    // so the shares of a row have to be given in order with the same variable.
    bool estrecho = false;
    QList<int> r;
    for (const double parte : partes)
        r << IndiceFotos::anchoSegunParte(permitidos, parte, estrecho);
    QCOMPARE(r, anchos);
}

namespace {

// Each classification spins for a while on one processor shared with two
// busy threads of ordinary priority, so that the analysis' workers get a
// small part of the processor they want; and keeps how many were at it as
// each began.
class VisionApretada : public VisionGuionada
{
public:
    explicit VisionApretada(int cpu) : cpu(cpu) {}
    Clasificado clasificar(ImagenAnalizada imagen) override
    {
        {
            QMutexLocker l(&cerrojo);
            // The count includes the photo that is starting, so 1 means it was alone. The list is
            // in order of start, which the test uses to skip the first ones.
            alEmpezar << ++dentro;
        }
        cpu_set_t antes;
        CPU_ZERO(&antes);
        // The thread goes back to its former processors afterwards. It belongs to the analysis and
        // takes more photos, so a pin left in place would hold its later work to this one
        // processor.
        sched_getaffinity(0, sizeof antes, &antes);
        cpu_set_t uno;
        CPU_ZERO(&uno);
        CPU_SET(cpu, &uno);
        sched_setaffinity(0, sizeof uno, &uno);
        QElapsedTimer reloj;
        reloj.start();
        // Spins instead of sleeping, because a sleeping thread asks for no processor and its small
        // share would not show. The 20 ms are clock time, so the more threads crowd the processor,
        // the less each one gets of it.
        while (reloj.elapsed() < 20) {
        }
        sched_setaffinity(0, sizeof antes, &antes);
        {
            QMutexLocker l(&cerrojo);
            --dentro;
        }
        return VisionGuionada::clasificar(std::move(imagen));
    }
    QList<int> empezadas() const
    {
        QMutexLocker l(&cerrojo);
        return alEmpezar;
    }

private:
    const int cpu;
    mutable QMutex cerrojo;
    int dentro = 0;
    QList<int> alEmpezar;
};

}

void TestIndiceFotos::dosAnalisisCuandoTocanAPocoProcesador()
{
    // Six workers, and the machine's count of runnable threads says it is
    // full: by that count alone four go on. Each of them then gets a small
    // part of a processor, and from the first photos on no more than two
    // analyse at once.
    IndiceFotos::ponerAncho(6);
    IndiceFotos::ponerCarga([] { return 1000.0; });
    // The busy threads and the analyses have to meet on the same processor. sched_getcpu gives -1
    // on failure, which becomes processor 0.
    const int cpu = qMax(0, sched_getcpu());
    auto vision = std::make_shared<VisionApretada>(cpu);
    vision->poner(kPlaya, {{{"beach", 0.9f}}, {}, std::nullopt, {}});
    Vision::poner(vision);
    std::atomic<bool> seguir{true};
    std::vector<std::thread> ocupados;
    for (int k = 0; k < 2; ++k)
        ocupados.emplace_back([&seguir, cpu] {
            cpu_set_t uno;
            CPU_ZERO(&uno);
            CPU_SET(cpu, &uno);
            sched_setaffinity(0, sizeof uno, &uno);
            while (seguir.load(std::memory_order_relaxed)) {
            }
        });
    // A check that fails returns from the function at once, and destroying a std::thread that was
    // not joined ends the program. The guard is declared after the threads and the flag, so it
    // runs before either is destroyed.
    const auto parar = qScopeGuard([&] {
        seguir = false;
        for (std::thread &t : ocupados)
            t.join();
    });
    const QString c = dir->filePath("fotos");
    constexpr int kFotos = 24;
    for (int k = 0; k < kFotos; ++k)
        QVERIFY(!escribirFoto(c + QStringLiteral("/f%1.jpg").arg(k)).isEmpty());
    auto i = cargado(c);
    QVERIFY(i);
    i->indexar();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), kEsperaMaxima);
    QCOMPARE(i->fichas().size(), kFotos);
    const QList<int> empezadas = vision->empezadas();
    QCOMPARE(empezadas.size(), kFotos);
    // The first photos start before any has told how much processor it got.
    QString vistas;
    for (const int n : empezadas)
        vistas += QString::number(n);
    // The first twelve of the 24 are left out of the check, as the run needs some shares before it
    // narrows. The size check above is what makes this offset valid. On failure the message shows
    // the count at each start.
    QVERIFY2(*std::max_element(empezadas.cbegin() + 12, empezadas.cend()) <= 2, qPrintable(vistas));
}

// Photos are chosen by extension, in any case: e.heic holds a single letter and is still listed.
// Hidden files are left out, and so is anything below a hidden folder.
void TestIndiceFotos::listaSoloFotosVisiblesDeLaCarpeta()
{
    const QString c = dir->filePath("fotos");
    QTemporaryDir fuera;
    const QString ajena = escribirFoto(fuera.filePath("ajena.jpg"));
    QVERIFY(!escribirFoto(c + "/a.jpg").isEmpty());
    QVERIFY(!escribirFoto(c + "/B.JPG").isEmpty());
    QVERIFY(!escribirFoto(c + "/viaje/dia 1/c.jpeg").isEmpty());
    QVERIFY(!escribirFoto(c + "/d.png").isEmpty());
    QVERIFY(escribirTexto(c + "/e.heic", "x"));
    QVERIFY(escribirTexto(c + "/video.mov", "x"));
    QVERIFY(escribirTexto(c + "/notas.txt", "x"));
    QVERIFY(!escribirFoto(c + "/.oculta.jpg").isEmpty());
    QVERIFY(!escribirFoto(c + "/.secreto/f.jpg").isEmpty());
    QVERIFY(!escribirFoto(c + "/viaje/.cache/g.jpg").isEmpty());
    // Three links: one to a photo outside the folder, which is left out, one to a photo inside,
    // which is listed under its own name, and one to a whole folder outside, which is not entered.
    QVERIFY(QFile::link(ajena, c + "/enlace-fuera.jpg"));
    QVERIFY(QFile::link(c + "/a.jpg", c + "/enlace-dentro.jpg"));
    QVERIFY(QFile::link(fuera.path(), c + "/carpeta-enlazada"));

    QStringList r = IndiceFotos::listarFotos(c, {});
    r.sort();
    // The listing gives canonical paths, and the temporary folder may itself lie behind a link, so
    // the expected paths start from the canonical folder.
    const QString raiz = QFileInfo(c).canonicalFilePath();
    QStringList esperadas{raiz + "/B.JPG", raiz + "/a.jpg", raiz + "/d.png", raiz + "/e.heic",
                          raiz + "/enlace-dentro.jpg", raiz + "/viaje/dia 1/c.jpeg"};
    QCOMPARE(r, esperadas);
    // The second argument names photos to leave out: six less two are four. A folder that does not
    // exist gives an empty list.
    QCOMPARE(IndiceFotos::listarFotos(c, {raiz + "/a.jpg", raiz + "/d.png"}).size(), 4);
    QVERIFY(IndiceFotos::listarFotos(dir->filePath("no-existe"), {}).isEmpty());
}

void TestIndiceFotos::cargaSoloRegistrosDeLaCarpeta()
{
    const QString c = QFileInfo(dir->path()).canonicalFilePath() + "/fotos";
    QTemporaryDir fuera;
    const QString ajena = escribirFoto(fuera.filePath("ajena.jpg"));
    const QString buena = escribirFoto(c + "/buena.jpg");
    const QString otra = escribirFoto(c + "/sub/otra.png");
    QVERIFY(QFile::link(ajena, c + "/enlace.jpg"));
    QVERIFY(escribirTexto(c + "/notas.txt", "x"));
    escribirFoto(c + "/.oculta.jpg");
    // Two records survive. The rest are a deleted photo, one outside, a link to it, a path that
    // climbs out through dots, a relative path, a text file, a hidden photo, a record without
    // texto and a repeat. The record without texto names otra.png and comes first, so this also
    // shows that a damaged record does not stop a later good one for the same photo.
    QJsonArray a{
        ficha(buena),
        ficha(c + "/borrada.jpg"),
        ficha(ajena),
        ficha(c + "/enlace.jpg"),
        ficha(c + "/sub/../../../" + QFileInfo(fuera.path()).fileName() + "/ajena.jpg"),
        ficha("fotos/buena.jpg"),
        ficha(c + "/notas.txt"),
        ficha(c + "/.oculta.jpg"),
        QJsonObject{{"ruta", c + "/sub/otra.png"}, {"etiquetas", QJsonArray()}, {"caras", 0}, {"esDocumento", false}},
        ficha(buena),
        ficha(otra, 1, AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(1))),
    };
    QVERIFY(escribirTexto(c + "/.indice-fotos.json", QJsonDocument(a).toJson()));

    auto i = cargado(c);
    QVERIFY(i);
    QCOMPARE(rutas(i->fichas()), (QStringList{buena, otra}));
    QVERIFY(i->fichas()[1].caraHuella);

    // The next save keeps the good records and drops the rest.
    escribirFoto(c + "/nueva.jpg");
    i->indexar();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 10000);
    // The order in the file is part of the check: loaded records keep their places and the new
    // photo goes after them.
    QTRY_COMPARE_WITH_TIMEOUT(rutasEn(enArchivo(c)), (QStringList{buena, otra, c + "/nueva.jpg"}), 5000);
}

void TestIndiceFotos::carasFueraDeMedidaEsRegistroDanado_data()
{
    // 2^63 is the nearest case, one above the largest signed 64-bit integer. The others are far
    // outside on either side.
    QTest::addColumn<QByteArray>("caras");
    QTest::newRow("1e300") << QByteArray("1e300");
    QTest::newRow("-1e300") << QByteArray("-1e300");
    QTest::newRow("2^63") << QByteArray("9223372036854775808");
    QTest::newRow("1e19") << QByteArray("1e19");
}

void TestIndiceFotos::carasFueraDeMedidaEsRegistroDanado()
{
    // A count of faces that no 64-bit integer holds is damage, left out like
    // any other. The test is built with traps on conversions that do not
    // fit: one taken on the way stops the child that runs the row.
    FILA_APARTE();
    QFETCH(QByteArray, caras);
    const QString c = QFileInfo(dir->path()).canonicalFilePath() + "/fotos";
    const QString buena = escribirFoto(c + "/buena.jpg");
    const QString otra = escribirFoto(c + "/otra.jpg");
    // The text is put together by hand because ficha takes a qint64, which cannot hold these
    // numbers.
    const QByteArray indice = "[" + QJsonDocument(ficha(buena)).toJson(QJsonDocument::Compact) + ",{\"ruta\":\""
                              + otra.toUtf8() + "\",\"etiquetas\":[],\"texto\":\"\",\"caras\":" + caras
                              + ",\"esDocumento\":false}]";
    QVERIFY(escribirTexto(c + "/.indice-fotos.json", indice));
    auto i = cargado(c);
    QVERIFY(i);
    QCOMPARE(rutas(i->fichas()), QStringList{buena});
}

// An index whose records are not known (damaged, or one the system does
// not let us read) is kept aside as it was by the next save, never written
// over.
void TestIndiceFotos::archivoIlegibleSeApartaAlGuardar_data()
{
    QTest::addColumn<bool>("sinPermiso");
    QTest::newRow("roto") << false;
    QTest::newRow("sin permiso de lectura") << true;
}

void TestIndiceFotos::archivoIlegibleSeApartaAlGuardar()
{
    QFETCH(bool, sinPermiso);
    if (sinPermiso && ::geteuid() == 0)
        QSKIP("root reads a file without read permission");
    const QString c = dir->filePath("fotos");
    const QString a = escribirFoto(c + "/a.jpg");
    const QString indice = c + "/.indice-fotos.json";
    // Without permission, the content is a whole index that the process cannot read; otherwise it
    // is one cut off in the middle of a label. Neither gives any records, and both have to be kept
    // byte for byte.
    const QByteArray antes = sinPermiso ? QJsonDocument(QJsonArray{ficha(a, 2)}).toJson(QJsonDocument::Compact)
                                        : QByteArray(R"([{"ruta":"/x/a.jpg","etiquetas":["pla)");
    QVERIFY(escribirTexto(indice, antes));
    if (sinPermiso)
        QCOMPARE(::chmod(QFile::encodeName(indice).constData(), 0), 0);
    auto i = cargado(c);
    QVERIFY(i);
    QVERIFY(i->fichas().isEmpty());
    QVERIFY(i->anteriorIlegible());
    QSignalSpy guardado(i.get(), &IndiceFotos::guardado);
    i->indexar();
    QTRY_COMPARE_WITH_TIMEOUT(guardado.size(), 1, 10000);
    QCOMPARE(enArchivo(c).size(), 1);
    // Once it is set aside, the index is the one just written.
    QVERIFY(!i->anteriorIlegible());
    QFile aparte(indice + ".dañado");
    // The file set aside may still have no permissions, so the test gives itself access before
    // comparing the content.
    QVERIFY(aparte.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(aparte.open(QIODevice::ReadOnly));
    QCOMPARE(aparte.readAll(), antes);
}

// Each list holds the counts of photos done at which the page is told. A last step is added for
// what is left over: 95 ends with 15 more after 80, while 80 ends on a full batch.
void TestIndiceFotos::publicaYGuardaCada40_data()
{
    QTest::addColumn<int>("fotos");
    QTest::addColumn<QList<int>>("pasos");
    QTest::newRow("95") << 95 << QList<int>{0, 40, 80, 95};
    QTest::newRow("80") << 80 << QList<int>{0, 40, 80};
    QTest::newRow("3") << 3 << QList<int>{0, 3};
}

void TestIndiceFotos::publicaYGuardaCada40()
{
    QFETCH(int, fotos);
    QFETCH(QList<int>, pasos);
    const QString c = dir->filePath("fotos");
    for (int k = 0; k < fotos; ++k)
        QVERIFY(!escribirFoto(c + QStringLiteral("/f%1.jpg").arg(k)).isEmpty());
    auto i = cargado(c);
    QVERIFY(i);
    QList<int> vistos;
    QList<int> fichasVistas;
    connect(i.get(), &IndiceFotos::cambiado, this, [&] {
        // The signal also comes before the photos have been counted and may repeat a count.
        // Waiting for the right total and skipping repeats leaves one entry per step.
        if (i->indexando() && i->total() == fotos && (vistos.isEmpty() || vistos.last() != i->hechas())) {
            vistos << i->hechas();
            fichasVistas << int(i->fichas().size());
        }
    });
    QSignalSpy guardado(i.get(), &IndiceFotos::guardado);
    i->indexar();
    QVERIFY(i->indexando());
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 20000);
    QCOMPARE(vistos, pasos);
    // The records grow together with the count, so a page that reads them at a signal finds as
    // many as hechas says.
    QCOMPARE(fichasVistas, pasos);
    QCOMPARE(i->hechas(), fotos);
    QCOMPARE(i->total(), fotos);
    // There is one save per step except for the 0 at the start: 95 photos give three. For an index
    // this small each batch of 40 is large enough to be written.
    QTRY_COMPARE_WITH_TIMEOUT(guardado.size(), int(pasos.size()) - 1, 5000);
    QCOMPARE(enArchivo(c).size(), fotos);
    QCOMPARE(vision->clasificaciones(), fotos);
    // What the vision kept for the run is let go once, after its last photo.
    QTRY_COMPARE(vision->sueltas(), QList<int>{fotos});
}

void TestIndiceFotos::sinFotosNuevasNoEscribe()
{
    const QString c = dir->filePath("vacia");
    QDir().mkpath(c);
    auto i = cargado(c);
    QVERIFY(i);
    QSignalSpy cambios(i.get(), &IndiceFotos::cambiado);
    i->indexar();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 5000);
    QVERIFY(cambios.size() >= 2);
    QCOMPARE(i->total(), 0);
    QCOMPARE(i->hechas(), 0);
    // A save may come after the run has ended, so the test gives it time before it states that no
    // file was written.
    QTest::qWait(100);
    QVERIFY(!QFile::exists(c + "/.indice-fotos.json"));
}

void TestIndiceFotos::dosLlamadasUnaCorrida()
{
    const QString c = dir->filePath("fotos");
    for (int k = 0; k < 5; ++k)
        escribirFoto(c + QStringLiteral("/f%1.jpg").arg(k));
    // Asked before the file has been read: the run waits for it.
    auto i = IndiceFotos::crear(c);
    i->indexar();
    i->indexar();
    QVERIFY(i->indexando());
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 10000);
    // This third request comes after the run has ended and finds a record for each photo, so the
    // classifications stay at five.
    i->indexar();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 10000);
    QCOMPARE(vision->clasificaciones(), 5);
    QCOMPARE(i->fichas().size(), 5);
}

void TestIndiceFotos::fotoRotaSeAnalizaOtraVez()
{
    const QString c = dir->filePath("fotos");
    escribirFoto(c + "/buena.jpg");
    QVERIFY(escribirTexto(c + "/rota.jpg", "\xFF\xD8 nada"));
    auto i = cargado(c);
    i->indexar();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 10000);
    // A photo that cannot be read counts as done but leaves no record. With no record it looks new
    // to the next run, which is why that run has a total of one.
    QCOMPARE(i->hechas(), 2);
    QCOMPARE(i->fichas().size(), 1);
    i->indexar();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 10000);
    QCOMPARE(i->total(), 1);
    QCOMPARE(i->hechas(), 1);
    QCOMPARE(i->fichas().size(), 1);
}

void TestIndiceFotos::laCorridaSigueSinLaPagina()
{
    const QString c = dir->filePath("fotos");
    for (int k = 0; k < 50; ++k)
        escribirFoto(c + QStringLiteral("/f%1.jpg").arg(k));
    // A QPointer does not keep the object alive; it turns null when the object is destroyed. It
    // shows both halves: the index outlives the last shared pointer, dropped at the brace below,
    // while the run goes on, and is destroyed once the run is over.
    QPointer<IndiceFotos> vivo;
    {
        auto i = cargado(c);
        vivo = i.get();
        i->indexar();
    }
    QVERIFY(vivo);
    QTRY_COMPARE_WITH_TIMEOUT(enArchivo(c).size(), 50, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!vivo, 5000);
}

void TestIndiceFotos::reanalizaLasCarasSinHuella()
{
    const QString c = QFileInfo(dir->path()).canonicalFilePath() + "/fotos";
    const QString a = escribirFoto(c + "/a.png", kConCara);
    const QString b = escribirFoto(c + "/b.png", kPlaya);
    const QString d = escribirFoto(c + "/d.png", kConCara);
    const QString conHuella = AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(9));
    // Of the three, a alone has a face and no print. b has no faces to print, and d already has a
    // print, made from 9 so that it differs from the 3 that init scripts.
    QJsonArray arr{ficha(a, 1), ficha(b, 0), ficha(d, 2, conHuella)};
    QVERIFY(escribirTexto(c + "/.indice-fotos.json", QJsonDocument(arr).toJson()));
    auto i = cargado(c);
    QCOMPARE(i->fichas().size(), 3);
    i->reanalizarSinHuella();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 10000);
    QCOMPARE(i->total(), 1);
    QCOMPARE(vision->clasificaciones(), 1);
    // The new record takes the place of the old one, so the order stays a, b, d.
    QCOMPARE(rutas(i->fichas()), (QStringList{a, b, d}));
    QVERIFY(i->fichas()[0].caraHuella);
    QCOMPARE(AnalisisFotos::leerHuella(*i->fichas()[0].caraHuella), VisionGuionada::huellaDe(3));
    QCOMPARE(i->fichas()[2].caraHuella, conHuella);
    QTRY_COMPARE_WITH_TIMEOUT(enArchivo(c).at(0).value("caraHuella").toString(), *i->fichas()[0].caraHuella, 5000);
}

// Spaces and tabs around the query are trimmed, a line break is not, and nothing left means every
// photo. Case is ignored, but accents count. The words documento and caras also match by the
// record's mark and count of faces: 3.jpg has neither labels nor text and is found by its mark.
void TestIndiceFotos::busca_data()
{
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<QStringList>("esperadas");
    QTest::newRow("vacia: todas") << "" << QStringList{"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg"};
    QTest::newRow("blancos: todas") << " \t " << QStringList{"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg"};
    QTest::newRow("mayusculas y blancos") << "  Playa " << QStringList{"/p/1.jpg"};
    QTest::newRow("en el texto") << "RECIBO" << QStringList{"/p/2.jpg"};
    QTest::newRow("documento por la marca") << "documento" << QStringList{"/p/2.jpg", "/p/3.jpg"};
    QTest::newRow("caras") << "caras" << QStringList{"/p/4.jpg"};
    QTest::newRow("sin tilde no encuentra niño") << "nino" << QStringList{};
    QTest::newRow("con tilde") << "niño" << QStringList{"/p/4.jpg"};
    QTest::newRow("salto de linea no se recorta") << "playa\n" << QStringList{};
    QTest::newRow("subcadena de etiqueta") << "lay" << QStringList{"/p/1.jpg"};
}

void TestIndiceFotos::busca()
{
    QFETCH(QString, consulta);
    QFETCH(QStringList, esperadas);
    const QString c = QFileInfo(dir->path()).canonicalFilePath();
    QJsonArray a;
    const QList<FichaFoto> fichas{
        {c + "/1.jpg", {"Playa", "cielo"}, "", 0, false, {}},
        {c + "/2.jpg", {"texto"}, "Ticket: su recibo de compra", 0, true, {}},
        {c + "/3.jpg", {}, "", 0, true, {}},
        {c + "/4.jpg", {"persona", "niño"}, "", 2, false, {}},
    };
    for (const auto &f : fichas) {
        // The photos have to exist, because loading drops the records of files that are gone.
        escribirFoto(f.ruta);
        a.append(f.json());
    }
    QVERIFY(escribirTexto(c + "/.indice-fotos.json", QJsonDocument(a).toJson()));
    auto i = cargado(c);
    QCOMPARE(i->fichas().size(), 4);
    QStringList r = rutas(i->buscar(consulta));
    // The temporary folder has another name in each run, so it is replaced by the /p used in the
    // table.
    r.replaceInStrings(c, "/p");
    QCOMPARE(r, esperadas);
}

// The name for a set-aside index is already taken here. The next one gets the ending -2, and the
// earlier file keeps its content.
void TestIndiceFotos::segundoDanadoConNombrePropio()
{
    const QString c = dir->filePath("fotos");
    escribirFoto(c + "/a.jpg");
    const QString indice = c + "/.indice-fotos.json";
    QVERIFY(escribirTexto(indice + ".dañado", "primero"));
    QVERIFY(escribirTexto(indice, "segundo"));
    auto i = cargado(c);
    QVERIFY(i);
    QSignalSpy guardado(i.get(), &IndiceFotos::guardado);
    i->indexar();
    QTRY_COMPARE_WITH_TIMEOUT(guardado.size(), 1, 10000);
    QVERIFY(guardado.first().first().toBool());
    QFile primero(indice + ".dañado"), segundo(indice + ".dañado-2");
    QVERIFY(primero.open(QIODevice::ReadOnly) && segundo.open(QIODevice::ReadOnly));
    QCOMPARE(primero.readAll(), QByteArray("primero"));
    QCOMPARE(segundo.readAll(), QByteArray("segundo"));
    QCOMPARE(enArchivo(c).size(), 1);
}

// Anything but a regular file of a reasonable size at the index's name gives no records and counts
// as unreadable. The save then moves it aside and writes a file of its own.
void TestIndiceFotos::enlaceOTuberiaEnElNombreNoSeSiguen_data()
{
    QTest::addColumn<QString>("que");
    QTest::newRow("enlace a un índice de fuera") << "enlace";
    QTest::newRow("enlace roto") << "roto";
    QTest::newRow("tubería") << "tuberia";
    // Larger than any index the analysis writes, and no JSON at all.
    QTest::newRow("enorme") << "enorme";
}

void TestIndiceFotos::enlaceOTuberiaEnElNombreNoSeSiguen()
{
    // A reader that waited on the pipe or read the huge file whole would
    // hang or abort: each row runs apart.
    FILA_APARTE();
    QFETCH(QString, que);
    const QString c = QFileInfo(dir->path()).canonicalFilePath() + "/fotos";
    const QString a = escribirFoto(c + "/a.jpg");
    const QString indice = c + "/.indice-fotos.json";
    QTemporaryDir fuera;
    const QString destino = fuera.filePath("indice.json");
    // A valid index for a photo that is really in the folder. Had the link been followed, its
    // record would have loaded, so the empty list further down shows that it was not.
    const QByteArray ajeno = QJsonDocument(QJsonArray{ficha(a, 2)}).toJson();
    if (que == "enlace")
        QVERIFY(escribirTexto(destino, ajeno));
    if (que == "tuberia")
        QCOMPARE(::mkfifo(QFile::encodeName(indice).constData(), 0600), 0);
    else if (que == "enorme")
        QVERIFY(NoFichero::poner(indice, NoFichero::disperso));
    else
        QVERIFY(QFile::link(destino, indice));

    auto i = cargado(c);
    QVERIFY(i);
    QVERIFY(i->fichas().isEmpty());
    QVERIFY(i->anteriorIlegible());
    QSignalSpy guardado(i.get(), &IndiceFotos::guardado);
    i->indexar();
    QTRY_COMPARE_WITH_TIMEOUT(guardado.size(), 1, 10000);
    QVERIFY(guardado.first().first().toBool());

    // What lay at the name is set aside as it was, never followed; the index
    // is a file of the folder.
    const QFileInfo ahora(indice), aparte(indice + ".dañado");
    // QFileInfo looks through links for isFile, so a link to a file would pass that check alone;
    // isSymLink tells them apart.
    QVERIFY(!ahora.isSymLink() && ahora.isFile());
    QCOMPARE(rutasEn(enArchivo(c)), QStringList{a});
    if (que == "tuberia") {
        QVERIFY(!aparte.isFile() && aparte.exists());
    } else if (que == "enorme") {
        // The full size, 4 GiB and one byte, shows that the file was moved whole and not cut
        // short.
        QCOMPARE(aparte.size(), (qint64(4) << 30) + 1);
    } else {
        QVERIFY(aparte.isSymLink());
        QCOMPARE(aparte.symLinkTarget(), destino);
    }
    if (que == "enlace") {
        QFile f(destino);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), ajeno);
    } else {
        // Writing through the broken link would have created its target, so its absence shows that
        // the save did not go that way.
        QVERIFY(!QFile::exists(destino));
    }
}

void TestIndiceFotos::soloElDuenoLeeElIndice()
{
    const QString c = dir->filePath("fotos");
    escribirFoto(c + "/a.jpg");
    const QString indice = c + "/.indice-fotos.json";
    // One left readable by all by an earlier version.
    QVERIFY(escribirTexto(indice, "[]"));
    // Sets the mode outright, because the one a new file gets depends on the umask. The index is
    // valid and empty, so it is replaced and not set aside.
    QVERIFY(::chmod(QFile::encodeName(indice).constData(), 0644) == 0);
    auto i = cargado(c);
    QVERIFY(i);
    QSignalSpy guardado(i.get(), &IndiceFotos::guardado);
    i->indexar();
    QTRY_COMPARE_WITH_TIMEOUT(guardado.size(), 1, 10000);
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(indice).constData(), &info), 0);
    // The mask drops the bits for the kind of file. 0600 lets the owner alone read and write,
    // whatever the mode before the save.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

// Three spellings of one path. Each is brought to the same normal form before repeats are dropped,
// so a single record is left, under the plain path.
void TestIndiceFotos::rutasNormalizadas()
{
    const QString c = QFileInfo(dir->path()).canonicalFilePath() + "/fotos";
    const QString mar = escribirFoto(c + "/mar.jpg");
    QDir().mkpath(c + "/sub");
    QVERIFY(escribirTexto(c + "/.indice-fotos.json",
                          QJsonDocument(QJsonArray{ficha(c + "/sub/../mar.jpg"), ficha(mar), ficha(c + "/./sub/../mar.jpg")})
                              .toJson()));
    auto i = cargado(c);
    QVERIFY(i);
    QCOMPARE(rutas(i->fichas()), QStringList{mar});
}

// A save needs at least 40 unsaved records that also make up a quarter of the index or more: 110
// of 440 is exactly a quarter and saves, while 40 of 440 does not. The total includes the unsaved
// ones, so a new index saves with its first batch.
void TestIndiceFotos::cuandoGuardar_data()
{
    QTest::addColumn<int>("sinGuardar");
    QTest::addColumn<int>("registros");
    QTest::addColumn<bool>("guarda");
    QTest::newRow("índice nuevo, un lote") << 40 << 40 << true;
    QTest::newRow("índice nuevo, menos de un lote") << 39 << 39 << false;
    QTest::newRow("400 y un lote") << 40 << 440 << false;
    QTest::newRow("400 y una cuarta parte") << 110 << 440 << true;
    QTest::newRow("40.000 y un lote") << 40 << 40000 << false;
}

void TestIndiceFotos::cuandoGuardar()
{
    QFETCH(int, sinGuardar);
    QFETCH(int, registros);
    QFETCH(bool, guarda);
    QCOMPARE(IndiceFotos::debeGuardar(sinGuardar, registros), guarda);
}

void TestIndiceFotos::indiceGrandeNoSeReescribeCadaLote()
{
    const QString c = QFileInfo(dir->path()).canonicalFilePath() + "/fotos";
    QJsonArray hechas;
    for (int k = 0; k < 400; ++k)
        hechas << ficha(escribirFoto(c + QStringLiteral("/vieja%1.jpg").arg(k)));
    QVERIFY(escribirTexto(c + "/.indice-fotos.json", QJsonDocument(hechas).toJson()));
    // 120 new photos on top of 400 stay below the limit throughout: with 80 done the quarter is
    // 480 / 4 = 120, and with 120 done it is 130. The one save therefore comes from the end of the
    // run.
    for (int k = 0; k < 120; ++k)
        escribirFoto(c + QStringLiteral("/nueva%1.jpg").arg(k));
    auto i = cargado(c);
    QVERIFY(i);
    QCOMPARE(i->fichas().size(), 400);
    QSignalSpy guardado(i.get(), &IndiceFotos::guardado);
    QList<int> pasos;
    connect(i.get(), &IndiceFotos::cambiado, this, [&] {
        if (i->indexando() && i->hechas() > 0 && (pasos.isEmpty() || pasos.last() != i->hechas()))
            pasos << i->hechas();
    });
    i->indexar();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 30000);
    // Published every 40 for the page; written once, at the end.
    QCOMPARE(pasos, (QList<int>{40, 80, 120}));
    QTRY_COMPARE_WITH_TIMEOUT(guardado.size(), 1, 5000);
    QCOMPARE(enArchivo(c).size(), 520);
}

void TestIndiceFotos::analizarCarasHaceNuevasYSinHuella()
{
    const QString c = QFileInfo(dir->path()).canonicalFilePath() + "/fotos";
    const QString vieja = escribirFoto(c + "/vieja.png", kConCara);
    const QString playa = escribirFoto(c + "/playa.png");
    // Analysed while the face models were missing: a face, no print.
    QVERIFY(escribirTexto(c + "/.indice-fotos.json", QJsonDocument(QJsonArray{ficha(vieja, 1), ficha(playa)}).toJson()));
    const QString nueva = escribirFoto(c + "/nueva.png", kConCara);
    auto i = cargado(c);
    QVERIFY(i);
    // One run takes both the new photo and the old one whose face has no print. That makes two
    // classifications, and playa, with no faces, is not analysed again.
    i->analizarCaras();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 10000);
    QCOMPARE(rutas(i->fichas()), (QStringList{vieja, playa, nueva}));
    QVERIFY(i->fichas()[0].caraHuella);
    QVERIFY(i->fichas()[2].caraHuella);
    QCOMPARE(vision->clasificaciones(), 2);
}

void TestIndiceFotos::analizaConPrioridadModerada()
{
    // The analyses yield the processor to the window's thread, whose own
    // priority stays as it was, but not to every other program: the person
    // waits for them.
    auto mide = std::make_shared<VisionQueMideElHilo>();
    mide->poner(kPlaya, {{{"beach", 0.9f}}, {}, std::nullopt, {}});
    Vision::poner(mide);
    const int antes = niceDelHilo();
    // A process that already runs this low leaves no drop to measure.
    if (antes >= SegundoPlano::DeFondo::kNiceEsperado)
        QSKIP("las pruebas ya corren con una prioridad más baja");
    const QString c = dir->filePath("fotos");
    for (int k = 0; k < 6; ++k)
        escribirFoto(c + QStringLiteral("/f%1.jpg").arg(k));
    auto i = cargado(c);
    i->indexar();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 10000);
    QCOMPARE(i->fichas().size(), 6);
    const QList<int> nices = mide->vistos();
    QCOMPARE(nices.size(), 6);
    // Higher nice means lower priority. The workers have to be lowered from where the test
    // started, but to no more than 10, and the test's own thread has to keep its value.
    for (int n : nices)
        QVERIFY2(n > antes && n <= 10, qPrintable(QStringLiteral("análisis con nice %1").arg(n)));
    QCOMPARE(niceDelHilo(), antes);
}

void TestIndiceFotos::alTerminarSueltaElModuloDeReconocer()
{
    // The recognition module's code is some megabytes that the window does
    // not need between analyses: when a run ends they leave memory, and come
    // back from the file on the next use.
    // Earlier tests' runs let go on the same thread: done before the module
    // is loaded and counted here, or their release could take its pages.
    QVERIFY(IndiceFotos::esperarPropios(kEsperaMaxima));
    QString error;
    auto crear = reinterpret_cast<Vision *(*)(const QString &)>(
        Modulos::funcion(QStringLiteral("vision"), "brezal_crear_vision", &error));
    QVERIFY2(crear, qPrintable(error));
    // Creating a vision and deleting it brings the module's code into memory, while the index
    // below goes on using the scripted one. The amount measured next is what the run's end has to
    // release.
    delete crear(dir->path());
    const qint64 enMemoria = paginasLimpiasKB("/vision.so");
    QVERIFY2(enMemoria > 0, "el módulo no está en memoria");
    const QString c = dir->filePath("fotos");
    for (int k = 0; k < 4; ++k)
        escribirFoto(c + QStringLiteral("/f%1.jpg").arg(k));
    auto i = cargado(c);
    i->indexar();
    QTRY_VERIFY_WITH_TIMEOUT(!i->indexando(), 10000);
    QCOMPARE(i->fichas().size(), 4);
    // What the run handed back goes on a worker.
    QTRY_VERIFY2(paginasLimpiasKB("/vision.so") <= enMemoria / 8,
                 qPrintable(QStringLiteral("%1 KB de %2").arg(paginasLimpiasKB("/vision.so")).arg(enMemoria)));
}

void TestIndiceFotos::sueltaLosModelosConElGrupoComunOcupado()
{
    // The models of a run are let go on the index's own lowered thread: on
    // Qt's shared pool the release (a tenth of a second and more of trimming
    // the heap) held a thread that the window's painting may wait for, and a
    // pool kept busy by others kept the memory.
    const QString c = dir->filePath("fotos");
    for (int k = 0; k < 3; ++k)
        QVERIFY(!escribirFoto(c + QStringLiteral("/f%1.jpg").arg(k)).isEmpty());
    auto i = cargado(c);
    QVERIFY(i);
    // Keeps Qt's shared pool busy until the function ends. lleno confirms that it is full, without
    // which the test would prove nothing. Neither the analyses nor the release may then depend on
    // that pool.
    GrupoComunOcupado ocupado;
    QVERIFY(ocupado.lleno());
    i->indexar();
    QTRY_VERIFY(!i->indexando());
    QCOMPARE(i->hechas(), 3);
    QTRY_COMPARE(vision->sueltas(), QList<int>{3});
}

void TestIndiceFotos::sueltaLosModelosSinBajarse()
{
    // The release trims the heap and lets library pages go, holding locks
    // the window's thread takes too: it runs at the window's priority, so
    // that a busy machine never puts it aside while it holds one. Twice:
    // the thread that does it is kept, and must stay as it was made.
    auto mide = std::make_shared<VisionQueMideElHilo>();
    mide->poner(kPlaya, {{{"beach", 0.9f}}, {}, std::nullopt, {}});
    Vision::poner(mide);
    const int antes = niceDelHilo();
    if (antes >= SegundoPlano::DeFondo::kNice)
        QSKIP("las pruebas ya corren con la prioridad más baja");
    const QString c = dir->filePath("fotos");
    for (int vuelta = 1; vuelta <= 2; ++vuelta) {
        // Each round has names of its own. The second index loads the first round's records, so
        // with the same names it would find nothing new to analyse.
        for (int k = 0; k < 3; ++k)
            QVERIFY(!escribirFoto(c + QStringLiteral("/v%1-f%2.jpg").arg(vuelta).arg(k)).isEmpty());
        auto i = cargado(c);
        QVERIFY(i);
        i->indexar();
        QTRY_VERIFY(!i->indexando());
        // The release may still be going on when indexando turns false, so the test waits for the
        // index's own threads before it reads the list.
        QVERIFY(IndiceFotos::esperarPropios(kEsperaMaxima));
        // The list has one entry per run so far, each equal to the test thread's nice value: after
        // the second round it is that value twice. An extra release or a lowered one would both
        // fail here.
        QCOMPARE(mide->vistosAlSoltar(), QList<int>(vuelta, antes));
    }
}

QTEST_GUILESS_MAIN(TestIndiceFotos)
#include "tst_indicefotos.moc"
