/*
 * Drives the photo search page, the faces page and the sheet of one person, together with the
 * thumbnail delegate and the shape painter they draw with. Each test starts from the state `init`
 * builds: a home of its own, a model, a lock and a scripted recogniser registered through
 * `Vision::poner`. Page tests usually write photos and an index into `fotos` first, because a page
 * reads the index soon after it is built. They then wait for the index to load and for the search
 * or the grouping to settle before comparing, since that work ends in later turns of the event
 * loop. Other tests hold work back with semaphores to look at a page halfway, or compare painted
 * pixels.
 */
#include "Capturas.h"
#include "Banco.h"
#include "EscritorioFalso.h"
#include "GrupoComunOcupado.h"
#include "VisionGuionada.h"

#include "backupdata/vistas/VistaMedioGrande.h"
#include "core/SegundoPlano.h"
#include "core/Modelo.h"
#include "photoanalysis/AnalisisFotos.h"
#include "photoanalysis/CacheMini.h"
#include "photoanalysis/IndiceFotos.h"
#include "photoanalysis/vistas/VistaCaras.h"
#include "photoanalysis/vistas/VistaFotosInteligentes.h"
#include "photoanalysis/vistas/VistaPersona.h"
#include "tasks/Diario.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/PintarAqui.h"
#include "ui/vistas/Tema.h"
#include "photoanalysis/vistas/DelegadoMiniatura.h"
#include "photoanalysis/vistas/ModeloMiniaturas.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <functional>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The scripted recogniser finds its answer by the colour of a picture, so these two are keys as
// much as paint: `init` ties the first to print 1 and the second to print 2. A photo in another
// colour gets neither print.
const QColor kCaraA(200, 40, 40);
const QColor kCaraB(40, 160, 60);

// Keeps the order of the records and any duplicates, so comparing the result also checks the order
// in which a page lists its photos.
QStringList rutasDe(const QList<FichaFoto> &fichas)
{
    QStringList r;
    for (const FichaFoto &f : fichas)
        r << f.ruta;
    return r;
}

// Asks `isVisibleTo(w)` rather than `isVisible()`, so it also works for a page that was never
// shown: it counts what would appear if `w` were. Labels come before buttons whatever their place
// on the page, so search the list for a text and do not rely on positions.
QStringList textosVisibles(const QWidget *w)
{
    QStringList r;
    for (const QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisibleTo(w) && !l->text().isEmpty())
            r << l->text();
    for (const QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(w) && !b->text().isEmpty())
            r << b->text();
    return r;
}

}

// Lets an analysis through only as far as the test says: the page stays
// with its analysis under way for as long as the test looks at it.
class VisionConPuerta : public VisionGuionada
{
public:
    // Takes one permit before each photo, on the thread that classifies it, so the permits
    // released by the test are exactly the number of photos that can get through. The others block
    // here, and a run cannot end until they have been released too.
    Clasificado clasificar(ImagenAnalizada imagen) override
    {
        puerta.acquire();
        return VisionGuionada::clasificar(std::move(imagen));
    }
    // Starts with no permits: nothing is classified until a test releases some.
    QSemaphore puerta;
};

// A slot named like another plus `_data` supplies its rows. The private members are rebuilt for
// each row, so no test can count on files or settings another one left.
class TestPaginasFotos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once before everything else, and the next two around each test and each
    // data row. `cleanup` runs after a failed test as well.
    void initTestCase();
    void init();
    void cleanup();

    void sugerencias_data();
    void sugerencias();
    void busquedaSinFichas();
    void indiceIlegible();
    void busquedaConFichasYChips();
    void chipsEnteros();
    void analizarMuestraProgresoYRejilla();
    void abreSoloFotosDeLaCarpeta();
    void carasSinHuellas();
    void carasAgrupadasYTarjetas();
    void deslizadorRegrupaAlSoltar();
    void regrupacionViejaNoPublica();
    void regrupaConPrioridadModerada();
    void hojaDePersonaAbreDentroDeLaCarpeta();
    void pintarPaginas();
    void pintarMientrasAnaliza_data();
    void pintarMientrasAnaliza();
    void rellenoComoElDeQt_data();
    void rellenoComoElDeQt();
    void celdaLlenaSinDesbordar_data();
    void celdaLlenaSinDesbordar();
    void rejillaSeLlenaEnVariasPintadas_data();
    void rejillaSeLlenaEnVariasPintadas();
    void rejillaLlenaElAncho_data();
    void rejillaLlenaElAncho();
    void pintarPersonasSinHuellas();
    void busquedaFueraDelHiloGanaLaUltima();
    void ningunaFotoCoincide();
    void sugiereSoloLoQueLaIaDa();
    void intro_data();
    void intro();
    void analizarCarasRehaceLasSinHuella();
    void sinModelosLoDiceConElMandato();
    void laVisionNoSeCargaEnLaVentana();
    void carasNingunaEncontrada();
    void deslizadorRegrupaConTeclado();

private:
    // The default colour is not one that `init` registers, so a photo made without naming a colour
    // gets no scripted face.
    QString foto(const QString &nombre, const QColor &color = Qt::darkCyan);
    // Must run before the page is built, or the page may load the folder as it was earlier.
    void escribirIndice(const QList<FichaFoto> &fichas);
    void dosPersonasSeparadas();
    // Reports failure through its result, which each caller has to wrap in QVERIFY so that the
    // test itself stops.
    template<typename Pagina> bool esperarIndice(Pagina &p);
    // The photo page in `marco`, laid out as the window lays out a page, shown at `tamano`.
    VistaFotosInteligentes *paginaEnMarco(QWidget &marco, QSize tamano);

    // `cleanup` takes these down from the last to the first, leaving `banco`, which provides the
    // home, until the end.
    std::unique_ptr<Banco> banco;
    std::unique_ptr<Modelo> m;
    std::unique_ptr<Cerradura> cerradura;
    // Shared with the registry behind `Vision::poner`, so a test that changes `conModelos` or the
    // distances through this pointer changes what the pages get from then on.
    std::shared_ptr<VisionGuionada> vision;
    // Canonical path of the photo folder, without a trailing slash. Tests build photo paths from
    // it and compare them as plain strings.
    QString fotos;
};

void TestPaginasFotos::initTestCase()
{
    // Once is enough because the theme belongs to the application, not to a page. The pixel checks
    // on the progress bar and the scroll bar depend on its colours.
    Tema::aplicar(*qApp);
}

void TestPaginasFotos::init()
{
    // First of all, because the photo folder below hangs from the home this object provides, and
    // the model is created only when that folder exists.
    banco = std::make_unique<Banco>();
    Diario::reiniciarParaPruebas();
    banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
    banco->conectarIPhones({});
    // `canonicalFilePath` resolves links in the home, so a path written here matches one that a
    // page has resolved. It returns an empty string for a path that does not exist, so the home
    // has to exist by now.
    fotos = QFileInfo(banco->home()).canonicalFilePath() + QStringLiteral("/Brezal/iPhone/Fotos");
    // Some tests save straight into this folder without going through `foto`, and saving an image
    // does not create directories.
    QDir().mkpath(fotos);
    m = std::make_unique<Modelo>();
    cerradura = std::make_unique<Cerradura>();
    vision = std::make_shared<VisionGuionada>();
    // One tag, "person" at 0.9, one face rectangle from 0.2 to 0.8 on both axes, and print 1. The
    // entry below differs only in its print, which is what lets the faces page tell two people
    // apart.
    vision->poner(kCaraA, {{{"person", 0.9f}}, {QRectF(0.2, 0.2, 0.6, 0.6)}, VisionGuionada::huellaDe(1), {}});
    vision->poner(kCaraB, {{{"person", 0.9f}}, {QRectF(0.2, 0.2, 0.6, 0.6)}, VisionGuionada::huellaDe(2), {}});
    // Registered before any page exists, so the page built by the test already finds the scripted
    // recogniser instead of loading the real one.
    Vision::poner(vision);
}

void TestPaginasFotos::cleanup()
{
    // The registries are global and would carry this test's doubles into the next one, so they are
    // emptied first. The pages are locals of the test functions and are gone by now, so nothing
    // still refers to the lock and the model released below.
    Vision::poner(nullptr);
    Escritorio::poner(nullptr);
    cerradura.reset();
    m.reset();
    banco.reset();
}

// Paints a 400 by 300 picture in one colour and returns its full path. `nombre` may include
// subfolders, which are created on the way.
QString TestPaginasFotos::foto(const QString &nombre, const QColor &color)
{
    const QString r = fotos + QLatin1Char('/') + nombre;
    QDir().mkpath(QFileInfo(r).absolutePath());
    VisionGuionada::pintar(r, color, {400, 300});
    return r;
}

// Writes the records as one JSON array in the order given, replacing any earlier index.
void TestPaginasFotos::escribirIndice(const QList<FichaFoto> &fichas)
{
    QJsonArray a;
    for (const auto &f : fichas)
        a.append(f.json());
    QFile f(fotos + "/.indice-fotos.json");
    // QVERIFY in a helper returns from the helper only: the test is marked as failed, yet the
    // caller goes on with no index written. On success the file is flushed and closed when `f`
    // goes out of scope, before the page can read it.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(a).toJson());
}

void TestPaginasFotos::dosPersonasSeparadas()
{
    const QString a = foto("a.png", kCaraA), c = foto("c.png", kCaraB);
    escribirIndice({{a, {}, "", 1, false, AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(1))},
                    {c, {}, "", 1, false, AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(2))}});
    // Prints 1 and 2 lie 0.8 apart: one person from a threshold of 24 (0.8).
    vision->ponerDistancias([](int x, int y) -> std::optional<float> { return x == y ? 0.0f : 0.8f; });
}

// The layout makes `marco` the parent of the page, so the pointer returned is valid only while
// `marco` lives and must not be deleted by the caller. With margins of 28 on each side, a frame of
// 940 by 700 leaves 884 by 644 for the page.
VistaFotosInteligentes *TestPaginasFotos::paginaEnMarco(QWidget &marco, QSize tamano)
{
    // Gives the frame an opaque background of its own, so colours read from a grab do not depend
    // on what lies behind it.
    marco.setAutoFillBackground(true);
    auto *l = new QVBoxLayout(&marco);
    l->setContentsMargins(28, 28, 28, 28);
    auto *p = new VistaFotosInteligentes(*m, *cerradura);
    l->addWidget(p);
    marco.resize(tamano);
    marco.show();
    return p;
}

template<typename Pagina>
bool TestPaginasFotos::esperarIndice(Pagina &p)
{
    // Tests the pointer before using it, since a page may not have an index yet when this is first
    // asked. Loaded does not mean read with success: an unreadable index ends up here too, and so
    // does a folder without one.
    return esperar([&] { return p.indice() && p.indice()->cargado(); });
}

// Each row gives the tags of each record, the suggestions expected at the front in order, and how
// many there must be in all.
void TestPaginasFotos::sugerencias_data()
{
    QTest::addColumn<QList<QStringList>>("etiquetas");
    QTest::addColumn<QStringList>("primeras");
    QTest::addColumn<int>("cuantas");
    QTest::newRow("sin etiquetas") << QList<QStringList>{{}, {}} << QStringList{} << 0;
    // "perro" appears in five records and "gato" in four. The first record names "gato" first, so
    // ordering by first appearance would give the wrong result.
    QTest::newRow("5 antes que 4")
        << QList<QStringList>{{"gato", "perro"}, {"perro", "gato"}, {"perro", "gato"}, {"perro", "gato"}, {"perro"}}
        << QStringList{"perro", "gato"} << 2;
    // Tags are counted one by one, not once per record: "mar" scores 2 from a single photo and
    // goes ahead of "cielo" with 1.
    QTest::newRow("repetida en una ficha cuenta dos")
        << QList<QStringList>{{"mar", "mar"}, {"cielo"}} << QStringList{"mar", "cielo"} << 2;
    // Eleven different tags, e0 to e10, appear once each, and a further record raises e5 to 2.
    // That is one more than the ten allowed. Only e5 is compared by name, because the others are
    // tied.
    QList<QStringList> once;
    for (int i = 0; i < 11; ++i)
        once << QStringList{QStringLiteral("e%1").arg(i)};
    once << QStringList{"e5"};
    QTest::newRow("once: diez") << once << QStringList{"e5"} << 10;
}

void TestPaginasFotos::sugerencias()
{
    QFETCH(QList<QStringList>, etiquetas);
    QFETCH(QStringList, primeras);
    QFETCH(int, cuantas);
    QList<FichaFoto> fichas;
    // The fields are path, tags, text read in the photo, number of faces, whether it is a
    // document, and face print. The same path serves for every record and nothing is created
    // there, since only the tags matter here.
    for (const auto &e : etiquetas)
        fichas << FichaFoto{"/x", e, {}, 0, false, {}};
    const QStringList s = VistaFotosInteligentes::sugerencias(fichas);
    QCOMPARE(s.size(), cuantas);
    // `mid` stops at the end of a short list, so this compares just the front and leaves the order
    // among ties open.
    QCOMPARE(s.mid(0, primeras.size()), primeras);
}

// There is no index file at all. The page must count that as loaded, show its empty state and
// offer the first analysis, with no chips and a count of 0.
void TestPaginasFotos::busquedaSinFichas()
{
    VistaFotosInteligentes p(*m, *cerradura);
    p.resize(900, 640);
    QVERIFY(esperarIndice(p));
    QVERIFY(p.muestraVacio());
    QVERIFY(!p.muestraChips());
    QCOMPARE(p.findChild<QLabel *>("cuenta")->text(), QStringLiteral("0"));
    QCOMPARE(p.findChild<QPushButton *>("analizar")->text(), QStringLiteral("Analizar mis fotos"));
    QVERIFY(textosVisibles(&p).contains(QStringLiteral("Aún no he mirado tus fotos")));
    // Nor does it say above that it has.
    QCOMPARE(p.findChild<QLabel *>("explicacion")->text(),
             QStringLiteral("Escribe qué buscas: retrato, recibo, documento, cielo…"));
}

// An index that is there and could not be read is not "not looked yet".
void TestPaginasFotos::indiceIlegible()
{
    // A directory where the index file should be: it exists, but cannot be opened as a file. The
    // folder inside it keeps it from being empty and serves at the end to show that it was left in
    // place.
    QVERIFY(QDir().mkpath(fotos + "/.indice-fotos.json/dentro"));
    VistaFotosInteligentes p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    QVERIFY(p.muestraVacio());
    const QStringList textos = textosVisibles(&p);
    QVERIFY(textos.contains(QStringLiteral("No he podido leer el análisis de tus fotos")));
    QVERIFY(!textos.contains(QStringLiteral("Aún no he mirado tus fotos")));
    // `grab` paints a widget that has not been shown, so the page needs no window for these two
    // pictures.
    for (const QSize tamano : {QSize(940, 700), QSize(1400, 1000)}) {
        p.resize(tamano);
        QVERIFY(p.grab().save(Capturas::ruta(QStringLiteral("fotos-indice-ilegible-%1.png").arg(tamano.width()))));
    }
    // Nothing was written over it.
    QVERIFY(QFileInfo::exists(fotos + "/.indice-fotos.json/dentro"));
}

// One document, one photo with a face and two plain ones, so that each search below has a
// different answer. It follows the chips, the grid and the count as the text changes.
void TestPaginasFotos::busquedaConFichasYChips()
{
    const QString a = foto("a.png"), b = foto("b.png"), c = foto("c.png"), d = foto("d.png");
    escribirIndice({{a, {"playa", "cielo"}, "", 0, false, {}},
                    {b, {"texto"}, "Ticket del súper", 0, true, {}},
                    {c, {"playa"}, "", 0, false, {}},
                    {d, {"persona"}, "", 1, false, {}}});
    VistaFotosInteligentes p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    QTRY_VERIFY(!p.buscando());
    QVERIFY(!p.muestraVacio());
    QVERIFY(p.muestraChips());
    // The two fixed chips come first, then the tags by frequency: "playa" is in two records and
    // the other three tags in one each.
    QCOMPARE(p.chips().mid(0, 3), (QStringList{"📄 documentos", "👤 con personas", "playa"}));
    // Two fixed chips plus the four different tags: playa, cielo, texto and persona.
    QCOMPARE(p.chips().size(), 2 + 4);
    QCOMPARE(p.findChild<QPushButton *>("analizar")->text(), QStringLiteral("Buscar fotos nuevas"));
    QCOMPARE(p.findChild<QLabel *>("explicacion")->text(),
             QStringLiteral("Escribe qué buscas: retrato, recibo, documento, cielo… La IA del ordenador ya las ha mirado."));
    // With no search text the grid holds every record.
    QCOMPARE(p.findChild<QListView *>("resultados")->model()->rowCount(), 4);

    // A lone space counts as text for the chips, which go away, but as nothing for the search,
    // which still returns all four photos.
    p.ponerBusqueda(" ");
    QTRY_VERIFY(!p.buscando());
    QVERIFY(!p.muestraChips());
    QCOMPARE(p.resultados().size(), 4);
    // Back to an empty text, which brings the chips back so that one can be clicked.
    p.ponerBusqueda(QString());
    QTRY_VERIFY(!p.buscando());
    QVERIFY(p.muestraChips());

    // The chips are buttons: the first sets "documento".
    auto chips = p.findChild<QWidget *>("chips")->findChildren<QAbstractButton *>();
    QVERIFY(chips.size() >= 3);
    chips[0]->click();
    QCOMPARE(p.busqueda(), QStringLiteral("documento"));
    QTRY_VERIFY(!p.buscando());

    // Neither the tag of `b` nor its text contains "documento", so the match comes from the
    // document flag of the record.
    QCOMPARE(p.resultados().size(), 1);
    QCOMPARE(p.resultados().first().ruta, b);
    QVERIFY(!p.muestraChips());
    QCOMPARE(p.findChild<QLabel *>("cuenta")->text(), QStringLiteral("1"));
    p.ponerBusqueda(QString());
    QTRY_VERIFY(!p.buscando());
    // The buttons are looked up again because the row may have been rebuilt when the chips came
    // back, and the pointers in `chips` could be stale.
    p.findChild<QWidget *>("chips")->findChildren<QAbstractButton *>()[1]->click();
    QCOMPARE(p.busqueda(), QStringLiteral("caras"));
    QTRY_VERIFY(!p.buscando());

    // No record carries the word "caras" either: `d` is found through its face count of 1.
    QCOMPARE(p.resultados().first().ruta, d);

    // Sizes outside 80 to 240 are pulled to the nearest end: 10 becomes 80 and 400 becomes 240.
    // The slider has to follow a size set from code.
    p.ponerLado(10);
    QCOMPARE(p.lado(), 80);
    p.ponerLado(400);
    QCOMPARE(p.lado(), 240);
    QCOMPARE(p.findChild<QSlider *>("tamano")->value(), 240);
}

// Ten long suggestions at the width the page has in the smallest window:
// every chip lies whole inside the page, on as many lines as they take, and
// the grid still starts below the last line.
void TestPaginasFotos::chipsEnteros()
{
    QList<FichaFoto> fichas;
    // Ten different tags plus the two fixed chips make the twelve expected below, far more than
    // one line of 660 pixels can hold.
    for (int i = 0; i < 10; ++i)
        fichas << FichaFoto{foto(QStringLiteral("f%1.png").arg(i)),
                            {QStringLiteral("etiqueta bastante larga %1").arg(i)}, "", 0, false, {}};
    escribirIndice(fichas);
    VistaFotosInteligentes p(*m, *cerradura);
    p.resize(660, 640);
    // The test reads real positions, and those are settled only when the layout runs for a window
    // on screen.
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QVERIFY(esperarIndice(p));
    QTRY_VERIFY(!p.buscando());
    QCOMPARE(p.chips().size(), 12);
    // Lets pending layout requests run, so that the chips are measured where they finally stay.
    QCoreApplication::processEvents();
    const auto chips = p.findChild<QWidget *>("chips")->findChildren<QAbstractButton *>();
    QCOMPARE(chips.size(), 12);
    int abajo = 0;
    for (const QAbstractButton *c : chips) {
        // Each chip is taken to page coordinates, since its own position is relative to the row
        // that holds it. `right()` is the last pixel inside, which is why it is compared with `<`
        // against the width.
        const QRect r(c->mapTo(&p, QPoint()), c->size());
        QVERIFY2(c->isVisibleTo(&p) && r.left() >= 0 && r.right() < p.width(),
                 qPrintable(QStringLiteral("%1: %2..%3 de %4").arg(c->text()).arg(r.left()).arg(r.right()).arg(p.width())));
        // A chip narrower than its size hint would have its text cut, even though its rectangle
        // fitted the page.
        QCOMPARE(c->width(), c->sizeHint().width());
        // Keeps the lowest edge among all the chips. With several lines, the last button in the
        // list need not be the one that matters.
        abajo = std::max(abajo, r.bottom());
    }
    const QWidget *rejilla = p.findChild<QListView *>("resultados");
    QVERIFY(rejilla->mapTo(&p, QPoint()).y() > abajo);
}

// Runs an analysis from the empty page to the end. With 45 photos the last ones come after the
// step at 40, so both an intermediate count and an incomplete last stretch are covered.
void TestPaginasFotos::analizarMuestraProgresoYRejilla()
{
    for (int i = 0; i < 45; ++i)
        foto(QStringLiteral("f%1.png").arg(i), kCaraA);
    VistaFotosInteligentes p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    QVERIFY(p.muestraVacio());
    QStringList progresos;
    // Connected before the click, because the first text, 0/45, appears as soon as the run starts.
    // Equal texts in a row are kept once, and those sent after the run are ignored.
    connect(&p, &VistaFotosInteligentes::cambiado, this, [&] {
        const QString t = p.findChild<QLabel *>("progreso")->text();
        if (p.indice()->indexando() && (progresos.isEmpty() || progresos.last() != t))
            progresos << t;
    });
    p.findChild<QPushButton *>("analizarVacio")->click();
    // Checked without waiting: the click itself has to put the index to work and take the empty
    // message away.
    QVERIFY(p.indice()->indexando());
    QVERIFY(!p.muestraVacio());
    QTRY_VERIFY_WITH_TIMEOUT(!p.indice()->indexando(), 20000);
    // Looks for two of the texts rather than the whole sequence, so further steps in between do
    // not break the test.
    QVERIFY(progresos.contains(QStringLiteral("Mirando fotos… 0/45")));
    QVERIFY(progresos.contains(QStringLiteral("Mirando fotos… 40/45")));
    QTRY_VERIFY(!p.buscando());
    QCOMPARE(p.resultados().size(), 45);
    QCOMPARE(p.findChild<QPushButton *>("analizar")->text(), QStringLiteral("Buscar fotos nuevas"));
}

// Opening is limited to photos under the folder, whether asked from code or with the mouse.
void TestPaginasFotos::abreSoloFotosDeLaCarpeta()
{
    const QString a = foto("a.png");
    escribirIndice({{a, {"playa"}, "", 0, false, {}}});
    VistaFotosInteligentes p(*m, *cerradura);
    p.resize(900, 640);
    p.show();
    QVERIFY(esperarIndice(p));
    QTRY_VERIFY(!p.buscando() && p.resultados().size() == 1);
    QTemporaryDir fuera;
    // A real picture, so the refusal below is due to where it lies and not to its contents.
    VisionGuionada::pintar(fuera.filePath("x.png"), Qt::red);
    p.mirar({fuera.filePath("x.png"), {}, {}, 0, false, {}});
    QVERIFY(!p.mirando());
    // This path begins with the text of the photo folder, but its four `..` climb past Fotos,
    // iPhone, Brezal and the home itself. Comparing prefixes without resolving the path would
    // accept it.
    p.mirar({fotos + "/../../../../etc/passwd", {}, {}, 0, false, {}});
    QVERIFY(!p.mirando());

    // A click on a cell whose picture is not there yet opens it all the same.
    auto *rejilla = p.findChild<QListView *>("resultados");
    // `visualRect` is in viewport coordinates, the same ones the click below needs. Sending the
    // click to the list itself would shift it by the frame.
    const QRect celda = rejilla->visualRect(rejilla->model()->index(0, 0));
    QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    QVERIFY(p.mirando());
    QCOMPARE(p.mirando()->ruta, a);
    QDialog *hoja = nullptr;
    // The record being looked at is set at once, while the dialog may take a turn of the loop to
    // appear, so it is searched for again on each attempt.
    QTRY_VERIFY((hoja = p.findChild<QDialog *>()) && hoja->isVisible());
    auto *grande = hoja->findChild<VistaMedioGrande *>();
    QVERIFY(grande);
    // The large picture is loaded apart from the dialog: the sheet can be on screen before there
    // is anything to see in it.
    QTRY_VERIFY(grande->sePuedeVer());
    hoja->findChild<QToolButton *>("cerrar")->click();
    // Closing must clear the record at once, before the dialog has finished hiding.
    QVERIFY(!p.mirando());
    QTRY_VERIFY(!hoja || !hoja->isVisible());
    // The same cell opens again after closing, which shows that no state of the first sheet blocks
    // the second.
    QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    QVERIFY(p.mirando());
}

// The record has two faces and no print, so there is nothing to compare. The page must ask for an
// analysis and make no grouping at all.
void TestPaginasFotos::carasSinHuellas()
{
    const QString a = foto("a.png", kCaraA);
    escribirIndice({{a, {"persona"}, "", 2, false, {}}});
    VistaCaras p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    QCOMPARE(p.contenido(), VistaCaras::Contenido::sinHuellas);
    // Counts photos, not faces: one photo with two faces gives 1.
    QCOMPARE(p.conCaraSinHuella(), 1);
    QVERIFY(textosVisibles(&p).contains(QStringLiteral("Todavía no he analizado las caras")));
    QCOMPARE(p.regrupaciones(), 0);
}

// Four faces of two people, one still without a print. The test goes from the groups that can be
// made to the full ones once the missing print is there.
void TestPaginasFotos::carasAgrupadasYTarjetas()
{
    const QString h1 = AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(1));
    const QString h2 = AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(2));
    const QString a = foto("a.png", kCaraA), b = foto("b.png", kCaraA), c = foto("c.png", kCaraB), d = foto("d.png", kCaraB);
    // The two photos of the first person are not next to each other in the index, so the groups
    // must come from the prints and not from neighbouring records.
    escribirIndice({{a, {}, "", 1, false, h1}, {c, {}, "", 1, false, h2}, {b, {}, "", 1, false, h1},
                    {d, {}, "", 1, false, {}}});
    VistaCaras p(*m, *cerradura);
    p.resize(900, 640);
    QVERIFY(esperarIndice(p));
    QTRY_VERIFY(!p.agrupando() && p.grupos().size() == 2);
    QCOMPARE(p.regrupaciones(), 1);
    QCOMPARE(p.contenido(), VistaCaras::Contenido::grupos);
    // The largest group goes first: two photos against one, with its paths in index order.
    QCOMPARE(p.grupos()[0].rutas, (QStringList{a, b}));
    // Only photos with a print are counted: `d` has a face but no print, so the total is 3 and not
    // 4.
    QCOMPARE(p.findChild<QLabel *>("resumen")->text(), QStringLiteral("2 personas · 3 fotos con cara"));
    auto *tarjetas = p.findChild<QListView *>("tarjetas");
    QCOMPARE(tarjetas->model()->index(0, 0).data().toString(), QStringLiteral("2 fotos"));
    QCOMPARE(tarjetas->model()->index(1, 0).data().toString(), QStringLiteral("1 foto"));
    auto *mas = p.findChild<QPushButton *>("analizarMas");
    QVERIFY(mas->isVisibleTo(&p));
    QCOMPARE(mas->text(), QStringLiteral("Analizar 1 más"));

    // "Analizar 1 más" prints exactly the face without a print.
    mas->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p.indice()->indexando(), 10000);
    // The three photos that already had a print are not looked at again.
    QCOMPARE(vision->clasificaciones(), 1);
    // All the conditions are checked together, because the index ends its run before the page has
    // made the new groups. Without the count of 2, the old groups could pass for the new ones.
    QTRY_VERIFY(!p.agrupando() && p.conHuella() == 4 && p.regrupaciones() == 2);
    // The new print of `d` is print 2, that of its colour, so it joins `c` and leaves no third
    // person.
    QCOMPARE(p.grupos()[1].rutas, (QStringList{c, d}));
    QVERIFY(!mas->isVisibleTo(&p));
}

// Dragging moves the threshold at once but regroups only on release, so passing over many values
// does not start a run for each.
void TestPaginasFotos::deslizadorRegrupaAlSoltar()
{
    dosPersonasSeparadas();
    VistaCaras p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    QTRY_VERIFY(!p.agrupando() && p.grupos().size() == 2);
    auto *s = p.findChild<QSlider *>("umbral");
    QCOMPARE(s->value(), 18);
    QCOMPARE(s->minimum(), 8);
    QCOMPARE(s->maximum(), 30);
    // Stands in for a mouse button held on the handle: from here on, changes of value count as
    // part of a drag.
    s->setSliderDown(true);
    s->setValue(25);
    QCOMPARE(p.umbral(), 25.0);
    // Gives an early regrouping time to show. Checking immediately could miss one that was only
    // queued.
    QTest::qWait(50);
    QCOMPARE(p.regrupaciones(), 1);
    s->setSliderDown(false);
    // The count rises within the release itself, with no wait. The groups come later: 25 means
    // 0.83, above the distance of 0.8, hence one person.
    QCOMPARE(p.regrupaciones(), 2);
    QTRY_VERIFY(!p.agrupando() && p.grupos().size() == 1);
}

// Two regroupings overlap and the older one ends last. Its result must be dropped, or the page
// would show groups for a threshold that is no longer chosen.
void TestPaginasFotos::regrupacionViejaNoPublica()
{
    const QString a = foto("a.png", kCaraA), c = foto("c.png", kCaraB);
    escribirIndice({{a, {}, "", 1, false, AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(1))},
                    {c, {}, "", 1, false, AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(2))}});
    // `retener` arms the hold, `retenida` tells the test that a run has reached it, and `paso`
    // lets that run go on. They are shared pointers copied into the callback, because the
    // recogniser keeps it after this function has returned.
    auto retener = std::make_shared<std::atomic<bool>>(false);
    auto paso = std::make_shared<QSemaphore>();
    auto retenida = std::make_shared<QSemaphore>();
    vision->ponerDistancias([=](int x, int y) -> std::optional<float> {
        // `exchange` reads and clears the flag in one step, so exactly one distance call is held,
        // even if several threads arrive together. The later run finds the flag down and passes
        // freely.
        if (retener->exchange(false)) {
            retenida->release();
            paso->acquire();
        }
        return x == y ? 0.0f : 0.8f;
    });
    VistaCaras p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    // The grouping the page makes on its own must be over before the flag is raised, or it would
    // be the one held.
    QTRY_VERIFY(!p.agrupando() && p.regrupaciones() == 1);
    // The first regrouping (30: one person) is held; the second (8: two) ends first.
    retener->store(true);
    p.ponerUmbral(30);
    p.recalcular();
    // Makes sure the first run is inside the hold before the second is asked for. Otherwise the
    // second could take the hold in its place.
    QVERIFY(retenida->tryAcquire(1, 5000));
    p.ponerUmbral(8);
    p.recalcular();
    // The page stops waiting when the newest request ends, although the older run is still stuck
    // in the callback.
    QTRY_VERIFY(!p.agrupando());
    QCOMPARE(p.grupos().size(), 2);
    paso->release();
    // Time for the released run to finish and deliver its late result. With a limit of 1.0 it
    // would give one person, so a count that stays at 2 shows that it was not published.
    QTest::qWait(200);
    QCOMPARE(p.grupos().size(), 2);
    QVERIFY(!p.agrupando());
}

void TestPaginasFotos::regrupaConPrioridadModerada()
{
    // The person waits for the groups, a spinner turning: the regrouping
    // yields to the window, but not to every other program.
    dosPersonasSeparadas();
    // Filled from the threads that compute distances, so it goes with a mutex, and both are shared
    // with the callback that outlives this function.
    auto nices = std::make_shared<QList<int>>();
    auto cerrojo = std::make_shared<QMutex>();
    vision->ponerDistancias([=](int x, int y) -> std::optional<float> {
        errno = 0;
        // On Linux the nice value belongs to each thread, and the thread id makes `getpriority`
        // answer for the calling thread instead of the main one.
        const int n = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
        QMutexLocker l(cerrojo.get());
        *nices << n;
        return x == y ? 0.0f : 0.8f;
    });
    errno = 0;
    const int antes = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    // If the tests already run at that nice value or a higher one, a regrouping that never changed
    // its priority could not be told apart.
    if (antes >= SegundoPlano::DeFondo::kNiceEsperado)
        QSKIP("las pruebas ya corren con una prioridad más baja");
    VistaCaras p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    QTRY_VERIFY(!p.agrupando() && p.regrupaciones() == 1);
    p.ponerUmbral(25);
    p.recalcular();
    QTRY_VERIFY(!p.agrupando() && p.regrupaciones() == 2);
    QMutexLocker l(cerrojo.get());
    QVERIFY(!nices->isEmpty());
    // Covers both groupings, the one made on opening and the one asked for above.
    for (int n : std::as_const(*nices))
        QCOMPARE(n, int(SegundoPlano::DeFondo::kNiceEsperado));
}

// The sheet of one person lists whatever paths its group has, but opens only photos inside the
// folder.
void TestPaginasFotos::hojaDePersonaAbreDentroDeLaCarpeta()
{
    auto escritorio = EscritorioFalso::instalar();
    const QString a = foto("a.png");
    QTemporaryDir fuera;
    VisionGuionada::pintar(fuera.filePath("x.png"), Qt::red);
    // One path of each kind: a photo inside, a photo outside, and a file inside that is not a
    // photo. The title counts all three, since the limits apply on opening and not on listing.
    PersonaAgrupada g(a, {a, fuera.filePath("x.png"), fotos + "/notas.txt"});
    QFile(fotos + "/notas.txt").open(QIODevice::WriteOnly);
    bool cerrada = false;
    VistaPersona v(g, CacheMini::compartido(), fotos, [&] { cerrada = true; });
    QCOMPARE(v.findChild<QLabel *>("titulo")->text(), QStringLiteral("3 fotos de esta persona"));
    QVERIFY(v.abrir(a));
    QVERIFY(!v.abrir(fuera.filePath("x.png")));
    QVERIFY(!v.abrir(fotos + "/notas.txt"));
    // The fake desktop notes each request it gets. Having just this one shows that the two
    // refusals never reached it, not merely that they returned false.
    QCOMPARE(escritorio->pedidos, QStringList{"abrir " + QUrl::fromLocalFile(a).toString()});
    v.findChild<QPushButton *>("cerrar")->click();
    QVERIFY(cerrada);
    PersonaAgrupada uno(a, {a});
    // Built with an empty callback, which is enough because this sheet is only read and never
    // closed with its button.
    VistaPersona v1(uno, CacheMini::compartido(), fotos, {});
    QCOMPARE(v1.findChild<QLabel *>("titulo")->text(), QStringLiteral("1 foto de esta persona"));
    QCOMPARE(VistaCaras::textoTarjeta(1), QStringLiteral("1 foto"));
    QCOMPARE(VistaCaras::textoTarjeta(2), QStringLiteral("2 fotos"));
}

void TestPaginasFotos::pintarPaginas()
{
    // A fixture of photos in several colours, some documents, and two people.
    const QList<QColor> colores{QColor(70, 130, 200), QColor(220, 160, 60), QColor(90, 170, 90), QColor(200, 80, 120),
                                QColor(120, 100, 200), QColor(60, 180, 180)};
    // Of the 14 photos, numbers 0, 5 and 10 are documents and 0, 3, 6, 9 and 12 have a face. The
    // odd ones among these, 3 and 9, take print 1 and the others print 2, which gives groups of
    // two and three photos.
    QList<FichaFoto> fichas;
    const QString h1 = AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(1));
    const QString h2 = AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(2));
    for (int i = 0; i < 14; ++i) {
        const QString r = foto(QStringLiteral("f%1.png").arg(i), colores[i % colores.size()]);
        const bool doc = i % 5 == 0;
        const bool cara = i % 3 == 0;
        fichas << FichaFoto{r, doc ? QStringList{"documento", "texto"} : QStringList{"playa", "cielo", "mar"},
                            doc ? "Recibo de la farmacia" : "", cara ? 1 : 0, doc,
                            cara ? std::optional<QString>(i % 2 ? h1 : h2) : std::nullopt};
    }
    escribirIndice(fichas);
    const QList<QSize> tamanos{{940, 700}, {1400, 1000}};
    // Six pictures from one loop: each pair of values of `k` is a page, and its parity chooses the
    // size. The page belongs to `marco`, so both go at the end of each turn.
    for (int k = 0; k < 6; ++k) {
        const QSize tamano = tamanos[k % 2];
        QWidget marco;
        marco.setAutoFillBackground(true);
        auto *l = new QVBoxLayout(&marco);
        l->setContentsMargins(28, 28, 28, 28);
        QWidget *pagina = nullptr;
        QString nombre;
        if (k < 2) {
            auto *p = new VistaFotosInteligentes(*m, *cerradura);
            l->addWidget(p);
            QVERIFY(esperarIndice(*p));
            QTRY_VERIFY(!p->buscando());
            pagina = p;
            nombre = "buscar-fotos";
        } else if (k < 4) {
            auto *p = new VistaFotosInteligentes(*m, *cerradura);
            l->addWidget(p);
            QVERIFY(esperarIndice(*p));
            // No record contains this word in its tags or its text, which brings up the message
            // for a search without matches.
            p->ponerBusqueda("perro");
            QTRY_VERIFY(!p->buscando() && p->muestraNinguna());
            pagina = p;
            nombre = "buscar-fotos-ninguna";
        } else {
            auto *p = new VistaCaras(*m, *cerradura);
            l->addWidget(p);
            QVERIFY(esperarIndice(*p));
            QTRY_VERIFY(!p->agrupando() && !p->grupos().isEmpty());
            pagina = p;
            nombre = "personas";
        }
        marco.resize(tamano);
        marco.show();
        // Draw once to ask for the thumbnails, then again when they are there.
        marco.grab();
        // A fixed wait, because the page offers no signal here that its thumbnails are ready.
        // Nothing below compares pixels, so the wait only affects how complete the saved picture
        // is.
        QTest::qWait(600);
        const QImage img = marco.grab().toImage();
        QVERIFY(img.save(Capturas::ruta(QStringLiteral("brezal-%1-%2.png").arg(nombre).arg(tamano.width()))));
        QVERIFY(pagina->isVisible());
    }
}

// `dejadas` is how many photos the gate lets through, and `desborda` whether the grid then needs
// its scroll bar. One batch fits in the large window but not in the small one.
void TestPaginasFotos::pintarMientrasAnaliza_data()
{
    QTest::addColumn<int>("dejadas");
    QTest::addColumn<QSize>("tamano");
    QTest::addColumn<bool>("desborda");
    QTest::newRow("al empezar") << 0 << QSize(940, 700) << false;
    QTest::newRow("con fotos ya en la rejilla") << int(IndiceFotos::lote) << QSize(1400, 1000) << false;
    QTest::newRow("rejilla más alta que la página") << int(IndiceFotos::lote) << QSize(940, 700) << true;
}

void TestPaginasFotos::pintarMientrasAnaliza()
{
    // The page, its progress and its grid are painted while the analysis runs
    // with every thread of Qt's shared pool held. Painting that handed pieces
    // to that pool would wait for them: on a busy machine, for as long as its
    // threads wait for a processor.
    QFETCH(int, dejadas);
    QFETCH(QSize, tamano);
    QFETCH(bool, desborda);
    // Five more than a batch, so that with a whole batch let through there are still photos at the
    // gate and the analysis remains under way.
    const int total = int(IndiceFotos::lote) + 5;
    for (int i = 0; i < total; ++i)
        foto(QStringLiteral("f%1.png").arg(i), kCaraA);
    // Takes the place of the recogniser from `init` before the page is built. Its photos get a tag
    // but no face and no print, since this page does not need them.
    auto lenta = std::make_shared<VisionConPuerta>();
    lenta->poner(kCaraA, {{{"person", 0.9f}}, {}, std::nullopt, {}});
    Vision::poner(lenta);
    // The analysis runs to its end once the test is over.
    const auto abrir = qScopeGuard([&] { lenta->puerta.release(total); });
    // Declared after the guard, so the frame and its page are destroyed before the gate opens.
    QWidget marco;
    auto *p = paginaEnMarco(marco, tamano);
    QVERIFY(esperarIndice(*p));
    p->findChild<QPushButton *>("analizarVacio")->click();
    QTRY_COMPARE(p->indice()->total(), total);
    lenta->puerta.release(dejadas);
    // Exactly this many can pass the gate, so the count stays put from here on and the painted
    // page no longer changes under the test.
    QTRY_COMPARE(p->indice()->hechas(), dejadas);
    QTRY_VERIFY(!p->buscando());
    // The rows use 0 or a whole batch, the two points where the grid is expected to show as many
    // photos as have been looked at.
    QTRY_COMPARE(p->resultados().size(), dejadas);
    // Painting is what asks for the thumbnails: painted until every cell has
    // its picture.
    auto hayMiniaturas = [&] {
        // Each attempt paints again, as a thumbnail that no paint has asked for would never
        // arrive. With an empty grid the condition holds on the first attempt.
        marco.grab();
        const auto r = p->resultados();
        return std::all_of(r.cbegin(), r.cend(), [](const FichaFoto &f) {
            return CacheMini::compartido().mini(f.ruta, 120).has_value();
        });
    };
    QTRY_VERIFY(hayMiniaturas());
    // A grid taller than the page scrolls: its bar is painted too.
    auto *vista = p->findChild<QListView *>();
    QVERIFY(vista);
    QCOMPARE(vista->verticalScrollBar()->isVisible(), desborda);

    auto *barra = p->findChild<QProgressBar *>();
    QVERIFY(barra && barra->isVisible());
    QCOMPARE(barra->value(), dejadas);
    QCOMPARE(barra->maximum(), total);
    // Comes back empty when painting could not finish while the shared pool was held, which is the
    // failure the message describes.
    const std::optional<QImage> pintada = pintadaSinElGrupoComun(marco);
    QVERIFY2(pintada, "la página esperó al grupo común de Qt para pintarse");
    const QImage &img = *pintada;
    // Asked after painting: had the run ended meanwhile, the picture would not show an analysis
    // under way.
    QVERIFY(p->indice()->indexando());
    QVERIFY(img.save(Capturas::ruta(QStringLiteral("brezal-buscar-fotos-analizando-%1%2.png")
                                        .arg(tamano.width())
                                        .arg(desborda ? QStringLiteral("-desborda") : QString()))));
    if (desborda) {
        // The handle stands out of its track where the bar puts it, and the
        // track beyond it does not.
        QScrollBar *b = vista->verticalScrollBar();
        // The scroll bar's own method for filling this option is protected, so it is rebuilt from
        // the public values. The style needs them all to work out where the handle is.
        QStyleOptionSlider o;
        o.initFrom(b);
        o.orientation = Qt::Vertical;
        o.minimum = b->minimum();
        o.maximum = b->maximum();
        o.sliderPosition = b->sliderPosition();
        o.sliderValue = b->value();
        o.pageStep = b->pageStep();
        o.singleStep = b->singleStep();
        const QRect asa = b->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, b);
        QVERIFY(!asa.isEmpty());
        const QPoint enAsa = b->mapTo(&marco, asa.center());
        // Halfway between the end of the handle and the end of the bar, in the same column. The
        // list has not been scrolled, so the handle is at the top and there is track below it.
        const QPoint fuera = b->mapTo(&marco, QPoint(asa.center().x(), asa.bottom() + (b->height() - asa.bottom()) / 2));
        const QColor a = img.pixelColor(enAsa), f = img.pixelColor(fuera);
        // Compares lightness and not exact colours, so the theme may change its tones as long as
        // the handle stays at least 20 of 255 away from the track.
        QVERIFY2(qAbs(a.lightness() - f.lightness()) >= 20,
                 qPrintable(QStringLiteral("%1 %2").arg(a.name(), f.name())));
    }
    // The bar shows how far the analysis is: the accent over the part done,
    // the track beyond it.
    const QPoint origen = barra->mapTo(&marco, QPoint(0, barra->height() / 2));
    // Pixels of the bar that should be filled, rounded down. For example, 40 of 45 photos on a bar
    // 160 pixels wide give 6400 / 45 = 142. The product is made in 64 bits so that it cannot
    // overflow.
    const int hecho = int(qint64(dejadas) * barra->width() / total);
    // Adds up the differences of the three channels and allows 12 in total, for the small changes
    // that painting may make to the accent.
    auto esAcento = [&](int x) {
        const QColor c = img.pixelColor(origen + QPoint(x, 0));
        const QColor a = Colores::acento();
        return qAbs(c.red() - a.red()) + qAbs(c.green() - a.green()) + qAbs(c.blue() - a.blue()) <= 12;
    };
    // Some photos are always left in these rows, so the right end must never be filled.
    QCOMPARE(esAcento(barra->width() - 2), false);
    if (dejadas > 0) {
        QVERIFY(esAcento(hecho / 2));
        // Four pixels to each side of the boundary, to keep clear of a rounded or softened edge
        // while still pinning down its position.
        QVERIFY(esAcento(hecho - 4));
        QCOMPARE(esAcento(hecho + 4), false);
    } else {
        // With nothing done, a point one bar height in from the left must show no accent, so not
        // even a minimum stretch of fill is drawn there.
        QCOMPARE(esAcento(barra->height()), false);
    }
}

// Sizes and radii are in logical units. A radius of half the height gives a pill, as in 24 and 12,
// and half of both sides gives a circle, as in 120 and 60.
void TestPaginasFotos::rellenoComoElDeQt_data()
{
    QTest::addColumn<QSize>("tamano");
    QTest::addColumn<qreal>("radio");
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("chip") << QSize(110, 24) << 12.0 << 1.0;
    QTest::newRow("barra") << QSize(160, 6) << 3.0 << 1.0;
    QTest::newRow("celda") << QSize(120, 120) << 8.0 << 1.0;
    QTest::newRow("círculo") << QSize(120, 120) << 60.0 << 1.0;
    QTest::newRow("chip a doble densidad") << QSize(110, 24) << 12.0 << 2.0;
    // The radius does not fit: 15 on a height of 20 is more than half, and the shape must come out
    // as with 10.
    QTest::newRow("radio mayor que medio lado") << QSize(40, 20) << 15.0 << 1.0;
}

void TestPaginasFotos::rellenoComoElDeQt()
{
    // The shape made pixel by pixel against the same shape filled by Qt as an
    // antialiased path: the same pixels inside, the edges within what the
    // two ways of measuring a pixel's coverage tell apart.
    QFETCH(QSize, tamano);
    QFETCH(qreal, radio);
    QFETCH(qreal, dpr);
    const QColor color(200, 120, 40, 180);
    // Shapes made before that differ in one thing only are not this one.
    PintarAqui::relleno(tamano, QColor(200, 120, 40, 181), radio, dpr);
    PintarAqui::relleno(tamano, color, radio + 1, dpr);
    PintarAqui::relleno(tamano, color, radio, dpr * 1.5);
    PintarAqui::relleno(tamano + QSize(1, 0), color, radio, dpr);
    // The image has `tamano * dpr` real pixels, and its ratio lets both painters work in logical
    // units. A chip of 110 by 24 at density 2 takes 220 by 48 pixels.
    QImage nuestra(tamano * dpr, QImage::Format_ARGB32_Premultiplied);
    nuestra.setDevicePixelRatio(dpr);
    nuestra.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&nuestra);
        PintarAqui::dibujar(p, QPointF(0, 0), PintarAqui::relleno(tamano, color, radio, dpr));
    }
    QImage deQt(nuestra.size(), QImage::Format_ARGB32_Premultiplied);
    deQt.setDevicePixelRatio(dpr);
    deQt.fill(Qt::transparent);
    {
        QPainter p(&deQt);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        // Limits the radius for the reference, which has to be the shape expected from `relleno`.
        // For 40 by 20 with radius 15 it is min(15, 10) = 10.
        const qreal r = qMin(radio, qMin(tamano.width(), tamano.height()) / 2.0);
        forma.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(tamano)), r, r);
        p.fillPath(forma, color);
    }
    int peor = 0;
    // The totals catch what the limit for a single pixel would let through: a shape slightly too
    // large or too small along its whole edge.
    qint64 alfaNuestra = 0, alfaDeQt = 0;
    for (int y = 0; y < nuestra.height(); ++y) {
        for (int x = 0; x < nuestra.width(); ++x) {
            const QRgb a = nuestra.pixel(x, y), b = deQt.pixel(x, y);
            peor = qMax(peor, qAbs(qAlpha(a) - qAlpha(b)));
            alfaNuestra += qAlpha(a);
            alfaDeQt += qAlpha(b);
            // A pixel wholly inside is the colour itself.
            if (qAlpha(b) == color.alpha())
                QCOMPARE(qAlpha(a), color.alpha());
        }
    }
    // The fill has an alpha of 180, so a difference of up to 40 is allowed only on partly covered
    // pixels. Those that Qt fills completely have already been compared exactly.
    QVERIFY2(peor <= 40, qPrintable(QString::number(peor)));
    // The whole shape may be at most one percent heavier or lighter than Qt's.
    QVERIFY2(qAbs(alfaNuestra - alfaDeQt) <= alfaDeQt / 100, qPrintable(QStringLiteral("%1 %2").arg(alfaNuestra).arg(alfaDeQt)));
}

// Both orientations, because the cut is made along a different axis in each, and a second cell
// size so that the result does not hang on 120.
void TestPaginasFotos::celdaLlenaSinDesbordar_data()
{
    QTest::addColumn<QSize>("tam");
    QTest::addColumn<bool>("circulo");
    QTest::addColumn<int>("lado");
    QTest::newRow("apaisada") << QSize(400, 300) << false << 120;
    QTest::newRow("vertical") << QSize(300, 400) << false << 120;
    QTest::newRow("apaisada en un círculo") << QSize(400, 300) << true << 120;
    QTest::newRow("celda pequeña") << QSize(400, 300) << false << 80;
}

void TestPaginasFotos::celdaLlenaSinDesbordar()
{
    // A photo in bands along its longer side: green in the eighth at each
    // end, which the square cell cuts off, red and blue in the middle. The
    // cell shows red and blue halves, no green, and its corners cut.
    QFETCH(QSize, tam);
    QFETCH(bool, circulo);
    QFETCH(int, lado);
    const bool apaisada = tam.width() > tam.height();
    const int largo = qMax(tam.width(), tam.height());
    QImage img(tam, QImage::Format_RGB32);
    for (int y = 0; y < tam.height(); ++y) {
        for (int x = 0; x < tam.width(); ++x) {
            // Position along the longer side, whichever it is. For 400 by 300 the bands are green
            // up to 50, red up to 200, blue up to 350 and green again. The centred square of 300
            // spans 50 to 350, so it drops precisely the green.
            const int t = apaisada ? x : y;
            img.setPixel(x, y, t < largo / 8 || t >= largo * 7 / 8 ? qRgb(0, 200, 0)
                               : t < largo / 2                    ? qRgb(220, 0, 0)
                                                                  : qRgb(0, 0, 220));
        }
    }
    const QString ruta = fotos + QStringLiteral("/bandas.png");
    QVERIFY(img.save(ruta));
    CacheMini cache;
    // The first request finds nothing and sets the thumbnail going, so it is repeated until the
    // cache can answer. The single paint below then has its picture ready.
    QTRY_VERIFY(cache.mini(ruta, lado).has_value());
    DelegadoMiniatura delegado(cache, circulo ? DelegadoMiniatura::Forma::circulo : DelegadoMiniatura::Forma::cuadrado,
                               QStringLiteral("photo"));
    delegado.ponerLado(lado);
    ModeloMiniaturas modelo(cache);
    modelo.poner({{ruta, false, {}}});
    // The canvas is as large as the item: 8 wider than the picture, which leaves 4 on each side,
    // and 40 taller. It starts transparent, so whatever the delegate leaves unpainted can be
    // recognised by its alpha.
    QImage lienzo(lado + 8, lado + 40, QImage::Format_ARGB32_Premultiplied);
    lienzo.fill(Qt::transparent);
    {
        QPainter p(&lienzo);
        QStyleOptionViewItem opcion;
        opcion.rect = QRect(0, 0, lado + 8, lado + 40);
        delegado.paint(&p, opcion, modelo.index(0));
    }
    // Takes fractions so that the same checks serve both orientations. In a landscape cell of 120,
    // `en(0.25, 0.5)` is the pixel (34, 60), in the red half.
    auto en = [&](qreal a, qreal b) {
        // `a` along the photo's longer side, `b` across, as parts of the cell.
        const int x = 4 + int((apaisada ? a : b) * lado), y = int((apaisada ? b : a) * lado);
        return lienzo.pixelColor(x, y);
    };
    QCOMPARE(en(0.25, 0.5), QColor(220, 0, 0));
    QCOMPARE(en(0.75, 0.5), QColor(0, 0, 220));
    // Runs over the whole width of the canvas and not just the cell, so green painted over the
    // side margins would be noticed too. Transparent pixels read as 0 and pass.
    for (int y = 0; y < lado; ++y)
        for (int x = 0; x < lienzo.width(); ++x)
            QVERIFY2(qGreen(lienzo.pixel(x, y)) < 40, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    // The very corner of the picture, which is cut in both forms.
    QCOMPARE(lienzo.pixelColor(4, 0).alpha(), 0);
    // At a tenth from both sides the distance to the centre is 0.4 × √2 = 0.57 of the side, beyond
    // the 0.5 of the circle. A square with rounded corners still covers that point.
    QCOMPARE(en(0.1, 0.1).alpha(), circulo ? 0 : 255);
}

void TestPaginasFotos::rejillaSeLlenaEnVariasPintadas_data()
{
    QTest::addColumn<int>("ladoAntes"); // 0: the grid is first shown
    QTest::addColumn<int>("lado");
    QTest::newRow("al abrirse") << 0 << 120;
    QTest::newRow("al agrandar las celdas") << 120 << 160;
    // With smaller cells, photos that were out of view come in. They had not been shown before, so
    // the test does not ask for them on the first paint.
    QTest::newRow("al achicar las celdas") << 160 << 100;
}

void TestPaginasFotos::rejillaSeLlenaEnVariasPintadas()
{
    // Every thumbnail is ready when the grid paints: no paint makes more
    // than a few cells, the rest come on the next frames, and a photo that
    // showed at another size goes on showing, never the placeholder.
    QFETCH(int, ladoAntes);
    QFETCH(int, lado);
    QList<ModeloMiniaturas::Item> elementos;
    CacheMini cache;
    // All in plain red, so that one pixel in the middle of a cell tells the photo from the
    // placeholder.
    for (int k = 0; k < 40; ++k)
        elementos.append({foto(QStringLiteral("r%1.png").arg(k), QColor(220, 0, 0)), false, {}});
    QTRY_VERIFY(std::all_of(elementos.cbegin(), elementos.cend(), [&](const ModeloMiniaturas::Item &e) {
        return cache.mini(e.ruta, 120).has_value();
    }));
    // The view does not own its delegate or its model. Both are declared before it, and the cache
    // before them, so each is still alive when those that use it are destroyed.
    DelegadoMiniatura delegado(cache, DelegadoMiniatura::Forma::cuadrado, QStringLiteral("photo"));
    ModeloMiniaturas modelo(cache);
    modelo.poner(elementos);
    QListView vista;
    vista.setViewMode(QListView::IconMode);
    vista.setResizeMode(QListView::Adjust);
    vista.setUniformItemSizes(true);
    vista.setItemDelegate(&delegado);
    vista.setModel(&modelo);
    // The size in the delegate and the grid of the view have to change together, or the pictures
    // would not fit their cells. The extra 8 is the gap between them.
    auto ponerLado = [&](int l) {
        delegado.ponerLado(l);
        vista.setGridSize(QSize(l + 8, l + 8));
    };
    ponerLado(ladoAntes > 0 ? ladoAntes : lado);
    vista.resize(940, 700);
    vista.show();
    // The rows in view whose cell shows the photo in its middle, and those in view.
    auto pintar = [&] {
        // Each call is a real paint, so calling this also moves the filling forward. Whoever wants
        // to measure the first paint must not call it beforehand.
        const QImage img = vista.grab().toImage();
        QSet<int> rojas, enVista;
        for (int k = 0; k < modelo.rowCount(); ++k) {
            const QRect r = vista.visualRect(modelo.index(k));
            // Cells cut by the edge of the view are left out, since their middle may lie outside
            // the picture taken.
            if (!vista.viewport()->rect().contains(r))
                continue;
            enVista << k;
            const QColor c = img.pixelColor(vista.viewport()->mapTo(&vista, r.center()));
            if (c.red() > 180 && c.green() < 60)
                rojas << k;
        }
        return std::pair{rojas, enVista};
    };
    QSet<int> antes;
    if (ladoAntes > 0) {
        // Fills the grid completely at the old size, so that `antes` holds every row then in view
        // and not a partial set.
        QTRY_VERIFY(pintar().first == pintar().second);
        antes = pintar().first;
        ponerLado(lado);
        // Lets the view lay out its cells at the new size, so the next paint is the first one with
        // the final positions.
        QApplication::processEvents();
    }
    const auto [primera, enVista] = pintar();
    // With fewer cells in view than one paint may make, the limit would hold without being tested.
    QVERIFY(enVista.size() > DelegadoMiniatura::celdasPorPintada);
    if (ladoAntes == 0) {
        // The first paint must show something already, but no more than its share.
        QVERIFY(!primera.isEmpty());
        QVERIFY2(primera.size() <= DelegadoMiniatura::celdasPorPintada, qPrintable(QString::number(primera.size())));
    } else {
        // Only rows that were seen before and are still in view. Each of them has to appear in the
        // first paint at the new size, even if its final thumbnail is not made yet.
        const QSet<int> siguen = antes & enVista;
        QVERIFY(!siguen.isEmpty());
        QVERIFY2((siguen - primera).isEmpty(), "una foto que se veía dejó de verse");
    }
    // The repeated paints must end up completing the grid, so the limit delays cells but loses
    // none.
    QTRY_VERIFY(pintar().first == pintar().second);
}

void TestPaginasFotos::rejillaLlenaElAncho_data()
{
    QTest::addColumn<QSize>("tamano");
    QTest::addColumn<int>("lado");
    QTest::newRow("940×700") << QSize(940, 700) << 120;
    QTest::newRow("1400×1000") << QSize(1400, 1000) << 120;
    QTest::newRow("1400×1000, fotos grandes") << QSize(1400, 1000) << 200;
    QTest::newRow("1100×800, fotos pequeñas") << QSize(1100, 800) << 80;
}

void TestPaginasFotos::rejillaLlenaElAncho()
{
    // The photos of a row keep their size and share what the row leaves
    // over: as much room after the last as before the first, no empty strip
    // before the scroll bar.
    QFETCH(QSize, tamano);
    QFETCH(int, lado);
    QList<FichaFoto> fichas;
    // Sixty photos, meant to fill several rows at these sizes, so that there is a second row to
    // compare with the first.
    for (int i = 0; i < 60; ++i)
        fichas << FichaFoto{foto(QStringLiteral("g%1.png").arg(i), QColor(70, 130, 200)), {"playa"}, "", 0, false, {}};
    escribirIndice(fichas);
    QWidget marco;
    auto *p = paginaEnMarco(marco, tamano);
    QVERIFY(esperarIndice(*p));
    QTRY_COMPARE(p->resultados().size(), fichas.size());
    p->ponerLado(lado);
    auto *vista = p->findChild<QListView *>(QStringLiteral("resultados"));
    QVERIFY(vista);
    QApplication::processEvents();
    // The rectangle the view gives a photo, as checked next: its width is that of the picture and
    // does not include the gap around it.
    auto dibujada = [&](int fila) { return vista->visualRect(vista->model()->index(fila, 0)); };
    QCOMPARE(dibujada(0).width(), lado);
    int columnas = 1;
    // Counts the columns by going on while the photos share the height of the first one. The limit
    // on the row count stops it if they all fit in one row.
    while (columnas < vista->model()->rowCount() && dibujada(columnas).y() == dibujada(0).y())
        ++columnas;
    QVERIFY(columnas > 1);
    const int antes = dibujada(0).left();
    // Free pixels after the last photo. The last column of the viewport is its width minus 1: with
    // 800 pixels and a photo that ends at 789, 10 remain.
    const int despues = vista->viewport()->width() - 1 - dibujada(columnas - 1).right();
    // The list keeps the scroll bar's room even while the bar is hidden.
    const int sitioDeLaBarra = vista->verticalScrollBar()->isVisible()
                                   ? 0
                                   : vista->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vista->verticalScrollBar());
    // The spare width is shared in whole pixels, so a remainder smaller than the number of columns
    // can stay at the end.
    QVERIFY2(qAbs(despues - sitioDeLaBarra - antes) <= columnas,
             qPrintable(QStringLiteral("%1 columnas: %2 px antes, %3 px después").arg(columnas).arg(antes).arg(despues)));
    QVERIFY(dibujada(0).top() == dibujada(columnas - 1).top() && dibujada(columnas).top() > dibujada(0).top());
    // The first gap and the last one are equal, so the spare room is shared along the row and not
    // piled up at one end.
    QCOMPARE(dibujada(1).left() - dibujada(0).right(), dibujada(columnas - 1).left() - dibujada(columnas - 2).right());
    QVERIFY(marco.grab().toImage().save(
        Capturas::ruta(QStringLiteral("brezal-rejilla-%1-%2.png").arg(tamano.width()).arg(lado))));
}

// Without models the page adds its notice to the explanation, which makes this the case with the
// most text to fit at either size.
void TestPaginasFotos::pintarPersonasSinHuellas()
{
    vision->conModelos = false;
    const QString a = foto("a.png", kCaraA);
    escribirIndice({{a, {"persona"}, "", 1, false, {}}});
    for (const QSize tamano : {QSize(940, 700), QSize(1400, 1000)}) {
        VistaCaras p(*m, *cerradura);
        QVERIFY(esperarIndice(p));
        p.resize(tamano);
        p.show();
        // The explanation wraps and shows whole, not only its first line.
        for (QLabel *l : p.findChildren<QLabel *>()) {
            // Skips labels without wrapping, for which the height at a given width says nothing,
            // and the hidden ones, which have no settled size.
            if (!l->isVisible() || !l->wordWrap() || l->text().isEmpty())
                continue;
            QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
        }
        QVERIFY(p.grab().toImage().save(Capturas::ruta(QStringLiteral("brezal-personas-sin-huellas-%1.png").arg(tamano.width()))));
    }
}

void TestPaginasFotos::busquedaFueraDelHiloGanaLaUltima()
{
    const QString a = foto("a.png"), b = foto("b.png");
    escribirIndice({{a, {"cielo"}, "", 0, false, {}}, {b, {"recibo"}, "Farmacia", 0, true, {}}});
    VistaFotosInteligentes p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    QTRY_VERIFY(!p.buscando());
    // The page has already searched on opening, so the searches below are counted from here.
    const int antes = p.busquedasPublicadas();
    // Three keys in one go: the first search runs, the middle one is never
    // made, the last one is what the grid shows.
    p.ponerBusqueda("f");
    // True straight after the text is set, so no test can mistake the old results for the new ones
    // while a search is pending.
    QVERIFY(p.buscando());
    p.ponerBusqueda("fa");
    p.ponerBusqueda("cie");
    QTRY_VERIFY(!p.buscando());
    // Two searches, "f" and "cie": the one for "fa" was replaced while it waited.
    QCOMPARE(p.busquedasPublicadas(), antes + 2);
    // "f" finds `b` through its text, "Farmacia", while "cie" finds `a`. Results of the first
    // search left in the grid would therefore show up as the wrong photo.
    QCOMPARE(rutasDe(p.resultados()), QStringList{a});
    QCOMPARE(p.findChild<QListView *>("resultados")->model()->rowCount(), 1);
    QCOMPARE(p.findChild<QLabel *>("cuenta")->text(), QStringLiteral("1"));

    // Progress of the index changes neither the records nor the text: no search.
    QSignalSpy reinicios(p.findChild<QListView *>("resultados")->model(), &QAbstractItemModel::modelReset);
    // Sent by the test to imitate a progress notice without any analysis. If the page searched
    // again, the list would be rebuilt and a person would lose their place in it.
    Q_EMIT p.indice()->cambiado();
    QVERIFY(!p.buscando());
    QCOMPARE(p.busquedasPublicadas(), antes + 2);
    QCOMPARE(reinicios.size(), 0);
}

// There are photos but none matches, which is not the same as having no analysis. The page quotes
// the text searched for, and goes back to the grid as soon as another one matches.
void TestPaginasFotos::ningunaFotoCoincide()
{
    const QString a = foto("a.png");
    escribirIndice({{a, {"cielo"}, "", 0, false, {}}});
    VistaFotosInteligentes p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    p.ponerBusqueda("perro");
    QTRY_VERIFY(!p.buscando());
    QVERIFY(p.muestraNinguna());
    QVERIFY(textosVisibles(&p).contains(QStringLiteral("Ninguna foto coincide con «perro».")));
    p.ponerBusqueda("cielo");
    QTRY_VERIFY(!p.buscando());
    QVERIFY(!p.muestraNinguna());
    QCOMPARE(p.resultados().size(), 1);
}

void TestPaginasFotos::sugiereSoloLoQueLaIaDa()
{
    // What the analysis of this computer can say of a photo.
    QStringList puede;
    for (const char *id : {"screenshot", "person", "people", "portrait", "text", "document", "receipt", "sign", "book",
                           "night", "sky", "sunset", "snow", "grass", "sea", "water"})
        puede << AnalisisFotos::traducir(QString::fromLatin1(id));
    VistaFotosInteligentes p(*m, *cerradura);
    const QString ejemplo = p.findChild<QLineEdit *>("busqueda")->placeholderText();
    // `chopped(1)` removes the last character of the hint, its ellipsis, which would otherwise
    // stay attached to the last word.
    QStringList palabras = ejemplo.chopped(1).split(QStringLiteral(", "));
    QString sub;
    for (const QLabel *l : p.findChildren<QLabel *>())
        if (l->text().startsWith(QStringLiteral("Escribe qué buscas: ")))
            sub = l->text();
    QVERIFY(!sub.isEmpty());
    // Takes what lies between the first colon and the first ellipsis: "retrato, recibo, documento,
    // cielo" gives four words.
    palabras << sub.section(QStringLiteral(": "), 1).section(QStringLiteral("…"), 0, 0).split(QStringLiteral(", "));
    // Guards the parsing: if a text changed shape and gave hardly any words, the loop below would
    // pass without checking much.
    QVERIFY(palabras.size() >= 6);
    for (const QString &w : std::as_const(palabras))
        QVERIFY2(puede.contains(w), qPrintable(w));
}

void TestPaginasFotos::intro_data()
{
    QTest::addColumn<QString>("donde");
    QTest::newRow("rejilla de resultados") << "buscar";
    QTest::newRow("tarjetas de personas") << "caras";
    QTest::newRow("fotos de la hoja") << "persona";
}

// The Enter key must open the current item in all three lists. Each branch builds its page and
// leaves in `abierto` the way to know that it opened, so the final steps are the same for all.
void TestPaginasFotos::intro()
{
    QFETCH(QString, donde);
    auto escritorio = EscritorioFalso::instalar();
    const QString h1 = AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(1));
    const QString a = foto("a.png", kCaraA);
    escribirIndice({{a, {"persona"}, "", 1, false, h1}});
    // Owns the page whichever its class. `vista` points inside it and is not to be deleted.
    std::unique_ptr<QWidget> pagina;
    QListView *vista = nullptr;
    std::function<bool()> abierto;
    if (donde == "buscar") {
        auto *p = new VistaFotosInteligentes(*m, *cerradura);
        pagina.reset(p);
        QVERIFY(esperarIndice(*p));
        QTRY_VERIFY(!p->buscando() && p->resultados().size() == 1);
        vista = p->findChild<QListView *>("resultados");
        abierto = [p] { return p->mirando().has_value(); };
    } else if (donde == "caras") {
        auto *p = new VistaCaras(*m, *cerradura);
        pagina.reset(p);
        QVERIFY(esperarIndice(*p));
        QTRY_VERIFY(!p->agrupando() && p->grupos().size() == 1);
        vista = p->findChild<QListView *>("tarjetas");
        abierto = [p] { return p->personaAbierta().has_value(); };
    } else {
        // The sheet opens photos through the desktop, so here the sign of having opened is a
        // request noted by the fake, which was installed before the sheet was made.
        pagina = std::make_unique<VistaPersona>(PersonaAgrupada(a, {a}), CacheMini::compartido(), fotos,
                                                std::function<void()>{});
        vista = pagina->findChild<QListView *>("fotos");
        abierto = [&] { return !escritorio->pedidos.isEmpty(); };
    }
    pagina->resize(900, 640);
    pagina->show();
    QVERIFY(vista);
    QTRY_COMPARE(vista->model()->rowCount(), 1);
    vista->setFocus();
    vista->setCurrentIndex(vista->model()->index(0, 0));
    // Receiving the focus and becoming the current item must not open anything by themselves.
    QVERIFY(!abierto());
    QTest::keyClick(vista, Qt::Key_Return);
    QVERIFY(abierto());
}

void TestPaginasFotos::analizarCarasRehaceLasSinHuella()
{
    // Analysed while the face models were missing: faces, and no print.
    const QString a = foto("a.png", kCaraA), b = foto("b.png", kCaraB);
    escribirIndice({{a, {"persona"}, "", 1, false, {}}, {b, {"persona"}, "", 1, false, {}}});
    VistaCaras p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    QCOMPARE(p.contenido(), VistaCaras::Contenido::sinHuellas);
    // The recogniser from `init` does have models, so the notice about missing ones stays hidden
    // even though the photos have no print.
    QVERIFY(!p.findChild<QLabel *>("sinModelos")->isVisibleTo(&p));
    p.findChild<QPushButton *>("analizarAhora")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p.indice()->indexando(), 10000);
    // Both photos were already in the index, so the run has to look again at those with a face and
    // no print, not only at new files.
    QCOMPARE(p.conHuella(), 2);
    QTRY_VERIFY(!p.agrupando() && p.grupos().size() == 2);
    QCOMPARE(p.contenido(), VistaCaras::Contenido::grupos);
}

// The notice must name the command to run, and be the very text the class publishes.
void TestPaginasFotos::sinModelosLoDiceConElMandato()
{
    vision->conModelos = false;
    const QString a = foto("a.png", kCaraA);
    escribirIndice({{a, {"persona"}, "", 1, false, {}}});
    VistaCaras p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    QCOMPARE(p.contenido(), VistaCaras::Contenido::sinHuellas);
    auto *aviso = p.findChild<QLabel *>("sinModelos");
    QVERIFY(aviso->isVisibleTo(&p));
    QVERIFY(aviso->text().contains(QStringLiteral("«scripts/setup»")));
    QCOMPARE(aviso->text(), VistaCaras::textoSinModelos);
}

// The recognition module maps some ninety libraries, a tenth of a second and
// more: the page and the analysis load it off the window's thread, and the
// page says nothing of the models until it is there.
void TestPaginasFotos::laVisionNoSeCargaEnLaVentana()
{
    // Removes the scripted recogniser, so that this test goes through the real loading.
    Vision::poner(nullptr);
    const QString a = foto("a.png", kCaraA);
    escribirIndice({{a, {"persona"}, "", 1, false, {}}});
    VistaCaras p(*m, *cerradura);
    // Asked right after building the page: had the constructor loaded the module on this thread,
    // it would already be there.
    QVERIFY(!Vision::siYaEsta());
    QVERIFY(!p.findChild<QLabel *>("sinModelos")->isVisibleTo(&p));
    // No analysis has been asked for yet, so it is the page that sets this loading off.
    QTRY_VERIFY(Vision::siYaEsta());
    QVERIFY(esperarIndice(p));
    // The page hears of the load in a later turn of the window's loop.
    QTRY_COMPARE(p.findChild<QLabel *>("sinModelos")->isVisibleTo(&p), !Vision::siYaEsta()->hayModelos());

    // A run that starts before anyone loaded it: its first worker does.
    Vision::poner(nullptr);
    // A new file, so that the run has something to look at and its end can be recognised by the
    // second record.
    foto("b.png", kCaraB);
    p.findChild<QPushButton *>("analizarAhora")->click();
    QTRY_VERIFY(!p.indice()->indexando() && p.indice()->fichas().size() == 2);
    QVERIFY(Vision::siYaEsta());
}

// After photos were looked at and none had a face, the page says so, with how
// many were looked at, instead of offering an analysis as if none had been made.
void TestPaginasFotos::carasNingunaEncontrada()
{
    // Without photos or index the page uses its usual title, the starting point that the later
    // text has to differ from.
    VistaCaras vacia(*m, *cerradura);
    QVERIFY(esperarIndice(vacia));
    QCOMPARE(vacia.findChild<QLabel *>("tituloVacio")->text(), QStringLiteral("Todavía no he analizado las caras"));

    // Two photos, plain colour: the analysis finds no face in either.
    foto("a.png");
    foto("b.png");
    VistaCaras p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    auto *titulo = p.findChild<QLabel *>("tituloVacio");
    QCOMPARE(titulo->text(), QStringLiteral("Todavía no he analizado las caras"));
    p.findChild<QPushButton *>("analizarAhora")->click();
    // Also waits for the two records, because the run not being under way is equally true before
    // it has started.
    QTRY_VERIFY_WITH_TIMEOUT(!p.indice()->indexando() && p.indice()->fichas().size() == 2, 10000);
    // The state is the same as before any analysis, so only the title and the explanation tell the
    // two situations apart.
    QCOMPARE(p.contenido(), VistaCaras::Contenido::sinHuellas);
    QCOMPARE(titulo->text(), QStringLiteral("No he encontrado ninguna cara en las 2 fotos que he mirado"));
    QCOMPARE(p.findChild<QLabel *>("explica")->text(), VistaCaras::textoSiHayNuevas);
    QVERIFY(textosVisibles(&p).contains(titulo->text()));
    for (const QSize tamano : {QSize(940, 700), QSize(1400, 1000)}) {
        p.resize(tamano);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        for (QLabel *l : p.findChildren<QLabel *>()) {
            if (l->isVisible() && l->wordWrap() && !l->text().isEmpty())
                QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
        }
        QVERIFY(p.grab().toImage().save(Capturas::ruta(QStringLiteral("personas-sin-caras-%1.png").arg(tamano.width()))));
    }
    // A single photo has a sentence of its own, without a number. Large counts carry the Spanish
    // thousands separator, so 1234 is written 1.234.
    QCOMPARE(VistaCaras::textoNingunaCara(1), QStringLiteral("No he encontrado ninguna cara en la foto que he mirado"));
    QCOMPARE(VistaCaras::textoNingunaCara(1234),
             QStringLiteral("No he encontrado ninguna cara en las 1.234 fotos que he mirado"));
}

// With the keyboard there is no release to wait for, so the page has to gather a burst of steps
// into one regrouping.
void TestPaginasFotos::deslizadorRegrupaConTeclado()
{
    dosPersonasSeparadas();
    VistaCaras p(*m, *cerradura);
    QVERIFY(esperarIndice(p));
    QTRY_VERIFY(!p.agrupando() && p.grupos().size() == 2);
    QCOMPARE(p.regrupaciones(), 1);
    auto *s = p.findChild<QSlider *>("umbral");
    // Seven steps at once: one regrouping, at the value where they stop.
    for (int k = 0; k < 7; ++k)
        QTest::keyClick(s, Qt::Key_Right);
    // From 18, seven steps of 1 reach 25, just past the 24 at which the two people become one.
    QCOMPARE(s->value(), 25);
    QTRY_VERIFY(p.regrupaciones() == 2 && !p.agrupando());
    QCOMPARE(p.grupos().size(), 1);
    // Leaves time for a second regrouping, late or left over from an intermediate step, which
    // would raise the count to 3.
    QTest::qWait(400);
    QCOMPARE(p.regrupaciones(), 2);
}

// Creates the application and runs the class. The moc output is included after it because the
// class is declared in a .cpp, so no header brings that code in.
QTEST_MAIN(TestPaginasFotos)
#include "tst_paginasfotos.moc"
