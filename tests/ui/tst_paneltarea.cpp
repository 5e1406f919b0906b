/*
 * Builds PanelTarea widgets over a task whose state is set by hand, and checks what the panel
 * shows: which parts are visible, their texts, colours and sizes, and what its buttons do to the
 * task. Typically a test fills the task, creates the panel, hands it to a frame that is shown, and
 * finds the inner widgets by object name. Later changes to the task must reach that same panel, so
 * the event loop runs before the next look. Bench, model and task are members rebuilt for each
 * test; the frame is a local of the test and goes before them.
 */
#include "Capturas.h"
#include "Banco.h"
#include "EscritorioFalso.h"
#include "GrupoComunOcupado.h"

#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/PanelTarea.h"
#include "ui/vistas/Medidor.h"
#include "ui/vistas/Tema.h"
#include "ventana/VistaSinIPhone.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

// A task whose running flag the test sets itself, as a start would.
class TareaDePrueba : public Tarea
{
public:
    using Tarea::ponerEnMarcha;
};

// Reads the colour from the widget's palette, not from painted pixels, so it can be compared
// exactly with a value of Colores.
QColor colorDeTexto(const QWidget *l)
{
    return l->palette().color(QPalette::WindowText);
}

} // namespace

// The members are declared in the order in which init() builds them. Should they be destroyed
// without cleanup(), C++ still takes them down in reverse: task, model, bench.
class PruebaPanelTarea : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::unique_ptr<Modelo> m;
    std::unique_ptr<TareaDePrueba> tarea;

    // The panel as the window shows it: padded, on a background, laid out;
    // the frame takes the panel as its child.
    std::unique_ptr<QWidget> enVentana(PanelTarea *panel, int ancho = 760)
    {
        // The returned pointer owns the whole tree. Tests create the panel with a bare new and
        // keep only a reference, so they must hold on to the frame for as long as they use the
        // panel.
        auto marco = std::make_unique<QWidget>();
        marco->setAutoFillBackground(true);
        auto *pila = new QVBoxLayout(marco.get());
        pila->setContentsMargins(28, 16, 28, 16);
        pila->addWidget(panel);
        // The height of 100 is provisional: the one that fits the content is known only after a
        // layout pass, and ajustar() sets it.
        marco->resize(ancho, 100);
        marco->show();
        ajustar(marco.get(), ancho);
        return marco;
    }

    // Gives the frame the height its content asks for at a fixed width. A test that chose another
    // width in enVentana() has to pass it here again, or the frame goes back to 760.
    static void ajustar(QWidget *marco, int ancho = 760)
    {
        // Pending layout requests are handled first, so that sizeHint() reflects the latest texts
        // and visibility; the second pass below delivers what the resize itself causes.
        QApplication::processEvents();
        marco->resize(ancho, marco->sizeHint().height());
        QApplication::processEvents();
    }

    // Searches the whole subtree by type and object name, and gives null when nothing matches.
    // Callers use the result directly, so a name changed in the panel must be changed here too.
    // Asking for QWidget finds a widget of any class with that name.
    template<typename T>
    static T *hijo(QWidget *w, const char *nombre)
    {
        return w->findChild<T *>(QString::fromLatin1(nombre));
    }

    // Leaves the task as a fresh run: shown, with no outcome, and with its counters set. A total
    // of 0 stands for an unknown one. Detail, start time, folder and log are not touched, so a
    // test sets those itself.
    void empezar(const QString &titulo, qint64 hechos, qint64 deTotal)
    {
        tarea->ponerOculta(false);
        tarea->ponerTerminadaBien(std::nullopt);
        tarea->ponerTitulo(titulo);
        tarea->ponerHechos(hechos);
        tarea->ponerDeTotal(deTotal);
        // The flag goes up last, when title and counters already hold the values of the new run.
        tarea->ponerEnMarcha(true);
    }

private Q_SLOTS:
    // Runs once, before the first init(). The theme belongs to the application, so the panels of
    // later tests are created with it already applied.
    void initTestCase()
    {
        Tema::aplicar(*qApp);
    }

    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({});
        m = std::make_unique<Modelo>();
        tarea = std::make_unique<TareaDePrueba>();
    }

    // Undoes init() backwards, so the task and the model go while the bench still stands. Qt Test
    // calls this after a failed test as well.
    void cleanup()
    {
        tarea.reset();
        m.reset();
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // The expected value amounts to (running or ended) and not hidden. A failed end counts as an
    // end, and the last two rows show that hidden wins over both a finished and a running task.
    void seMuestra_data()
    {
        QTest::addColumn<bool>("enMarcha");
        QTest::addColumn<int>("terminada");      // -1 none, 0 failed, 1 well
        QTest::addColumn<bool>("oculta");
        QTest::addColumn<bool>("visible");
        QTest::newRow("nada") << false << -1 << false << false;
        QTest::newRow("en marcha") << true << -1 << false << true;
        QTest::newRow("terminada bien") << false << 1 << false << true;
        QTest::newRow("fallida") << false << 0 << false << true;
        QTest::newRow("cerrada por ti") << false << 1 << true << false;
        QTest::newRow("en marcha pero oculta") << true << -1 << true << false;
    }

    void seMuestra()
    {
        QFETCH(bool, enMarcha);
        QFETCH(int, terminada);
        QFETCH(bool, oculta);
        QFETCH(bool, visible);
        tarea->ponerEnMarcha(enMarcha);
        // Three states travel in one int: -1 becomes an empty optional, 0 becomes optional(false)
        // and 1 becomes optional(true). Passing a plain bool would lose the difference between
        // "failed" and "no outcome yet".
        tarea->ponerTerminadaBien(terminada < 0 ? std::nullopt : std::optional(terminada == 1));
        tarea->ponerOculta(oculta);
        QCOMPARE(PanelTarea::seMuestra(*tarea), visible);
    }

    void estados_data()
    {
        QTest::addColumn<bool>("enMarcha");
        QTest::addColumn<int>("terminada");      // -1 none, 0 failed, 1 well
        QTest::addColumn<qint64>("hechos");
        QTest::addColumn<qint64>("deTotal");
        QTest::addColumn<int>("haceSegundos");   // start this long ago; -1: no start time
        QTest::addColumn<bool>("conCarpeta");
        QTest::addColumn<QString>("fin");        // text of the ending label; empty: not shown
        QTest::addColumn<int>("barra");          // -1 hidden, -2 moving, else value of 10000
        QTest::addColumn<QString>("porcentaje"); // empty: no percentage row
        QTest::addColumn<QString>("restante");   // empty: no time left
        QTest::addColumn<bool>("detalleLargo");
        QTest::addColumn<bool>("abrir");

        // Half done after 600 seconds leaves another 600 at the same pace, hence 10 minutes. The
        // folder is known here, yet the button to open it stays away while the task runs.
        QTest::newRow("en marcha, total conocido")
            << true << -1 << qint64(50) << qint64(100) << 600 << true << "" << 5000 << "50%"
            << "unos 10 minutos" << false << false;
        // With no total there is nothing to divide by: the bar only moves, percentage and time
        // left disappear, and the detail goes to the long label.
        QTest::newRow("en marcha, total desconocido")
            << true << -1 << qint64(7) << qint64(0) << 600 << false << "" << -2 << "" << "" << true << false;
        // One hundredth gives 1% and 100 of 10000 on the bar, but no time left, although the start
        // is known and 600 seconds have gone by.
        QTest::newRow("1 de 100: aún sin tiempo")
            << true << -1 << qint64(1) << qint64(100) << 600 << false << "" << 100 << "1%" << "" << false << false;
        // Sits on the edge: the start is put exactly 8 seconds before the bench's clock, and even
        // a task that is half done gets no estimate yet.
        QTest::newRow("menos de 8 segundos: aún sin tiempo")
            << true << -1 << qint64(50) << qint64(100) << 8 << false << "" << 5000 << "50%" << "" << false << false;
        // A count of 150 out of 100 is held at 100% and a full bar, and the time left falls to its
        // lowest phrase instead of going negative.
        QTest::newRow("contador por encima del total")
            << true << -1 << qint64(150) << qint64(100) << 600 << false << "" << 10000 << "100%"
            << "menos de un minuto" << false << false;
        QTest::newRow("terminada bien, con total")
            << false << 1 << qint64(100) << qint64(100) << 600 << true << "Terminado" << 10000 << "100%" << ""
            << false << true;
        // Without a total a finished task has no bar at all, unlike a running one, whose bar
        // moves. The detail takes the long label again.
        QTest::newRow("terminada bien, sin total ni carpeta")
            << false << 1 << qint64(0) << qint64(0) << -1 << false << "Terminado" << -1 << "" << "" << true << false;
        // 30 of 120 is a quarter: 2500 of 10000 and 25%. The folder button depends on the run
        // being over and a folder being known, not on success.
        QTest::newRow("fallida a medias")
            << false << 0 << qint64(30) << qint64(120) << 600 << true << "No se completó" << 2500 << "25%" << ""
            << false << true;
        QTest::newRow("fallida sin total")
            << false << 0 << qint64(0) << qint64(0) << -1 << false << "No se completó" << -1 << "" << "" << true
            << false;
    }

    void estados()
    {
        QFETCH(bool, enMarcha);
        QFETCH(int, terminada);
        QFETCH(qint64, hechos);
        QFETCH(qint64, deTotal);
        QFETCH(int, haceSegundos);
        QFETCH(bool, conCarpeta);
        QFETCH(QString, fin);
        QFETCH(int, barra);
        QFETCH(QString, porcentaje);
        QFETCH(QString, restante);
        QFETCH(bool, detalleLargo);
        QFETCH(bool, abrir);

        tarea->ponerTitulo(QStringLiteral("Copiando fotos al ordenador"));
        tarea->ponerDetalle(QStringLiteral("IMG_0420.HEIC"));
        tarea->ponerHechos(hechos);
        tarea->ponerDeTotal(deTotal);
        // The start is set relative to the bench's clock, so the elapsed time is the number in the
        // row; -1 leaves the task without a start.
        if (haceSegundos >= 0)
            tarea->ponerInicio(banco->hora().addSecs(-haceSegundos));
        if (conCarpeta)
            tarea->ponerCarpetaResultado(banco->home() + QStringLiteral("/Brezal/iPhone/Fotos"));
        tarea->ponerEnMarcha(enMarcha);
        if (terminada >= 0)
            tarea->ponerTerminadaBien(terminada == 1);

        // The panel is created after the task is filled, so this test covers what the panel reads
        // on construction. Updates to a living panel are covered by the tests further down.
        PanelTarea &panel = *new PanelTarea(*tarea, *m);
        auto marco = enVentana(&panel);

        auto *titulo = hijo<QLabel>(&panel, "titulo");
        QCOMPARE(titulo->text(), QStringLiteral("Copiando fotos al ordenador"));
        QCOMPARE(titulo->font(), Letra::seccion());
        // isVisible() is true only when the ancestors are shown too, which is why the panel has to
        // sit in a shown frame. Exactly one of cancel and close is offered, depending on the
        // running flag.
        QCOMPARE(hijo<QPushButton>(&panel, "cancelar")->isVisible(), enMarcha);
        QCOMPARE(hijo<QToolButton>(&panel, "cerrar")->isVisible(), !enMarcha);
        auto *textoFin = hijo<QLabel>(&panel, "resultadoTexto");
        QCOMPARE(textoFin->isVisible(), !fin.isEmpty());
        if (!fin.isEmpty()) {
            QCOMPARE(textoFin->text(), fin);
            QCOMPARE(colorDeTexto(textoFin), terminada == 1 ? Colores::verde() : Colores::naranja());
        }

        auto *b = hijo<QProgressBar>(&panel, "barra");
        QCOMPARE(b->isVisible(), barra != -1);
        // A maximum of 0, with the usual minimum of 0, is how QProgressBar is told to show a busy
        // bar with no value.
        if (barra == -2)
            QCOMPARE(b->maximum(), 0);
        if (barra >= 0) {
            // Rules out the busy state and guards the division below.
            QVERIFY(b->maximum() > 0);
            // Scaling to 10000 keeps the table free of the panel's own range: a value of 30 with a
            // maximum of 120 and one of 2500 with a maximum of 10000 both give 2500.
            QCOMPARE(b->value() * 10000 / b->maximum(), barra);
        }
        QCOMPARE(hijo<QWidget>(&panel, "filaProgreso")->isVisible(), !porcentaje.isEmpty());
        if (!porcentaje.isEmpty()) {
            QCOMPARE(hijo<QLabel>(&panel, "porcentaje")->text(), porcentaje);
            // The detail stays on one line, whatever its length.
            auto *corto = hijo<QLabel>(&panel, "detalleCorto");
            QCOMPARE(corto->text(), QStringLiteral("IMG_0420.HEIC"));
            // Equal to the height of a single line of that font, so a wrapped second line would
            // fail here.
            QCOMPARE(corto->height(), QFontMetrics(Letra::normal()).height());
        }
        QCOMPARE(hijo<QWidget>(&panel, "restante")->isVisible(), !restante.isEmpty());
        // The plural prefix fits the phrases in this table; the singular form for one minute has
        // its own test, relojDeUnMinuto().
        if (!restante.isEmpty())
            QCOMPARE(hijo<QLabel>(&panel, "restanteTexto")->text(), QStringLiteral("quedan ") + restante);
        // The detail appears in one of two labels: the long one is expected in just those rows
        // that have no percentage.
        auto *largo = hijo<QLabel>(&panel, "detalleLargo");
        QCOMPARE(largo->isVisible(), detalleLargo);
        if (detalleLargo) {
            QCOMPARE(largo->text(), QStringLiteral("IMG_0420.HEIC"));
            QVERIFY(largo->wordWrap());
        }
        QCOMPARE(hijo<QPushButton>(&panel, "abrirCarpeta")->isVisible(), abrir);
        // No log lines, no details button.
        QVERIFY(!hijo<QPushButton>(&panel, "detalles")->isVisible());
        QVERIFY(!hijo<QWidget>(&panel, "caja")->isVisible());
    }

    // Starts with no total, so the detail uses the wrapping label. The frame of 500 less its side
    // margins of 28 leaves 444 for the panel, too narrow for this text on one line.
    void detalleLargoNoSeCorta()
    {
        const QString largo = QStringLiteral("Buscando fotos repetidas en la carpeta de fotos del ordenador; esto puede "
                                             "tardar un rato si tienes muchas, no cierres la app mientras tanto");
        empezar(QStringLiteral("Buscando repetidas"), 0, 0);
        tarea->ponerDetalle(largo);
        PanelTarea &panel = *new PanelTarea(*tarea, *m);
        auto marco = enVentana(&panel, 500);
        auto *etiqueta = hijo<QLabel>(&panel, "detalleLargo");
        QCOMPARE(etiqueta->text(), largo);
        QVERIFY(etiqueta->height() >= 2 * QFontMetrics(Letra::normal()).height());

        // With a total it is one line that gives up its middle.
        tarea->ponerDeTotal(10);
        // The panel is the same one; only the total has changed. The layout has to settle before
        // the sizes below mean anything.
        ajustar(marco.get(), 500);
        auto *corto = hijo<QLabel>(&panel, "detalleCorto");
        QCOMPARE(corto->height(), QFontMetrics(Letra::normal()).height());
        QVERIFY(corto->width() < QFontMetrics(Letra::normal()).horizontalAdvance(largo));
    }

    // Follows the log box through its life: absent with no lines, offered once lines arrive,
    // opened, filled while open, closed and opened again.
    void registro()
    {
        empezar(QStringLiteral("Copia de seguridad completa"), 10, 100);
        PanelTarea &panel = *new PanelTarea(*tarea, *m);
        auto marco = enVentana(&panel);
        auto *detalles = hijo<QPushButton>(&panel, "detalles");
        auto *caja = hijo<QWidget>(&panel, "caja");
        auto *texto = hijo<QTextEdit>(&panel, "registro");
        QVERIFY(!detalles->isVisible());

        tarea->apunta(QStringLiteral("Conectando con el iPhone"));
        // Markup and an ampersand are put in on purpose: if the line were read as HTML, the tags
        // would vanish from the block's text compared below.
        tarea->apunta(QStringLiteral("<b>Device is locked</b> & waiting"));
        ajustar(marco.get());
        QVERIFY(detalles->isVisible());
        QCOMPARE(detalles->text(), QStringLiteral("Ver detalles"));
        QVERIFY(!caja->isVisible());

        QTest::mouseClick(detalles, Qt::LeftButton);
        ajustar(marco.get());
        QVERIFY(panel.verRegistro());
        QVERIFY(caja->isVisible());
        QCOMPARE(detalles->text(), QStringLiteral("Ocultar detalles"));
        // The box has a fixed height whatever the number of lines, so longer logs have to scroll.
        QCOMPARE(texto->height(), PanelTarea::altoRegistro);
        QCOMPARE(texto->font(), Letra::registro());
        QVERIFY(texto->isReadOnly());
        QVERIFY(texto->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Lines of outside tools are text, not markup; one block per line.
        QCOMPARE(texto->document()->blockCount(), 2);
        QCOMPARE(texto->document()->firstBlock().text(), QStringLiteral("Conectando con el iPhone"));
        QCOMPARE(texto->document()->lastBlock().text(), QStringLiteral("<b>Device is locked</b> & waiting"));

        // Lines that arrive while the box is open are added below, and the
        // box stays where the reader left it: at the first line.
        for (int i = 0; i < 60; ++i)
            tarea->apunta(QStringLiteral("Línea %1").arg(i));
        QApplication::processEvents();
        // The 2 lines from before plus these 60. An append that left an empty block behind, or a
        // refill that doubled the text, would give another count.
        QCOMPARE(texto->document()->blockCount(), 62);
        QCOMPARE(texto->document()->lastBlock().text(), QStringLiteral("Línea 59"));
        QScrollBar *barra = texto->verticalScrollBar();
        // Without something to scroll, the check that the position is still 0 would prove nothing.
        QVERIFY(barra->maximum() > 0);
        QCOMPARE(barra->value(), 0);
        // Halfway down is neither end, so a jump to the top or to the bottom on the next line
        // would both be noticed.
        barra->setValue(barra->maximum() / 2);
        const int donde = barra->value();
        tarea->apunta(QStringLiteral("Otra más"));
        QApplication::processEvents();
        QCOMPARE(texto->document()->blockCount(), 63);
        QCOMPARE(barra->value(), donde);

        QTest::mouseClick(detalles, Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY(!panel.verRegistro());
        QVERIFY(!caja->isVisible());
        QCOMPARE(detalles->text(), QStringLiteral("Ver detalles"));

        // Opened again, it starts at the first line.
        QTest::mouseClick(detalles, Qt::LeftButton);
        QApplication::processEvents();
        // The box was left halfway down before it was closed, so 0 shows that opening it moves the
        // position back.
        QCOMPARE(texto->verticalScrollBar()->value(), 0);
        QCOMPARE(texto->document()->firstBlock().text(), QStringLiteral("Conectando con el iPhone"));
    }

    void cerrarAviso()
    {
        empezar(QStringLiteral("Ordenando por año y mes"), 0, 0);
        tarea->apunta(QStringLiteral("Moviendo IMG_0001.JPG"));
        tarea->ponerDetalle(QStringLiteral("Listo"));
        // Ends the run as a success before the panel exists, so the panel starts with its close
        // button already offered.
        tarea->cerrar(true);
        PanelTarea &panel = *new PanelTarea(*tarea, *m);
        auto marco = enVentana(&panel);
        // The box is opened first so that closing the notice has something to reset; one log line
        // is enough for the button to be there.
        QTest::mouseClick(hijo<QPushButton>(&panel, "detalles"), Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY(panel.verRegistro());

        auto *cerrar = hijo<QToolButton>(&panel, "cerrar");
        QCOMPARE(cerrar->toolTip(), QStringLiteral("Cerrar este aviso"));
        QCOMPARE(cerrar->accessibleName(), QStringLiteral("Cerrar este aviso"));
        QCOMPARE(cerrar->iconSize(), QSize(19, 19));
        QTest::mouseClick(cerrar, Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY(tarea->oculta());
        // This tests that the optional is empty, not that the task failed: dismissing the notice
        // removes the outcome, along with the log and the detail.
        QVERIFY(!tarea->terminadaBien());
        QVERIFY(tarea->registro().isEmpty());
        QVERIFY(tarea->detalle().isEmpty());
        QVERIFY(!PanelTarea::seMuestra(*tarea));
        QVERIFY(!panel.verRegistro());

        // The next run shows the panel again, with the log box closed.
        empezar(QStringLiteral("Otra"), 0, 0);
        tarea->apunta(QStringLiteral("algo"));
        QApplication::processEvents();
        QVERIFY(PanelTarea::seMuestra(*tarea));
        QVERIFY(!hijo<QWidget>(&panel, "caja")->isVisible());
        QCOMPARE(hijo<QPushButton>(&panel, "detalles")->text(), QStringLiteral("Ver detalles"));
    }

    void barraSinElGrupoComun_data()
    {
        // The column chooses which window is built. The height is read only for "sinIPhone"; the
        // other rows carry 0 because their frames take it from the content.
        QTest::addColumn<QString>("donde");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::addColumn<int>("hechos"); // of 10; -1: the bar cannot say how far
        QTest::newRow("tarea con total") << QStringLiteral("tarea") << 940 << 0 << 3;
        QTest::newRow("tarea con total, ancha") << QStringLiteral("tarea") << 1400 << 0 << 7;
        QTest::newRow("tarea sin total") << QStringLiteral("tarea") << 940 << 0 << -1;
        QTest::newRow("medidor") << QStringLiteral("medidor") << 400 << 0 << 6;
        QTest::newRow("sin iPhone") << QStringLiteral("sinIPhone") << 940 << 700 << -1;
        QTest::newRow("sin iPhone, grande") << QStringLiteral("sinIPhone") << 1400 << 1000 << -1;
    }

    void barraSinElGrupoComun()
    {
        // Every bar that shows progress, a running task's above all, paints
        // while every thread of Qt's shared pool is held: painting that handed
        // pieces to that pool would wait for them, on a busy machine for as
        // long as its threads wait for a processor. And it shows what it says.
        QFETCH(QString, donde);
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QFETCH(int, hechos);
        std::unique_ptr<QWidget> marco;
        if (donde == QStringLiteral("tarea")) {
            // A row with -1 becomes 0 done of 0, the unknown total that makes the bar move; a row
            // with 3 becomes 3 of 10.
            empezar(QStringLiteral("Haciendo la copia"), qMax(0, hechos), hechos < 0 ? 0 : 10);
            marco = enVentana(new PanelTarea(*tarea, *m), ancho);
        } else if (donde == QStringLiteral("medidor")) {
            // Dividing by 10.0 keeps the fraction: 6 gives 0.6, while an integer division would
            // give 0.
            auto *g = new Medidor(QStringLiteral("internaldrive"), QStringLiteral("Libre en el iPhone"),
                                  QStringLiteral("12,3 GB"), hechos / 10.0, Colores::verde(), QStringLiteral("de 128 GB"));
            marco = std::make_unique<QWidget>();
            marco->setAutoFillBackground(true);
            (new QVBoxLayout(marco.get()))->addWidget(g);
            marco->resize(ancho, marco->sizeHint().height());
            marco->show();
        } else {
            marco = std::make_unique<VistaSinIPhone>(true, [] {});
            marco->setAutoFillBackground(true);
            marco->resize(ancho, alto);
            marco->show();
        }
        QApplication::processEvents();
        auto *b = marco->findChild<QProgressBar *>();
        QVERIFY(b && b->isVisible());
        // An empty result means that painting could not finish while the shared pool was held.
        // Otherwise it is the picture that the pixel checks below read.
        const std::optional<QImage> pintada = pintadaSinElGrupoComun(*marco);
        QVERIFY2(pintada, "la barra esperó al grupo común de Qt para pintarse");
        QVERIFY(pintada->save(Capturas::ruta(QStringLiteral("barra-%1-%2.png").arg(QTest::currentDataTag()).arg(ancho))));
        const QColor tinta = b->palette().color(QPalette::Highlight);
        // Looks at one point halfway down the bar, translated to the frame's coordinates, which
        // takes one image pixel per widget unit. The three channel differences may add up to 12,
        // which leaves room for slight blending.
        auto esTinta = [&](const QImage &img, int x) {
            const QColor c = img.pixelColor(b->mapTo(marco.get(), QPoint(x, b->height() / 2)));
            return qAbs(c.red() - tinta.red()) + qAbs(c.green() - tinta.green()) + qAbs(c.blue() - tinta.blue()) <= 12;
        };
        if (hechos >= 0) {
            // For a bar 300 wide with 6 of 10 done the edge is at 180: points 90 and 176 must be
            // highlighted, 184 and 298 must not. The 4 pixels on either side keep clear of the
            // edge itself.
            const int hecho = b->width() * hechos / 10;
            QVERIFY(esTinta(*pintada, hecho / 2));
            QVERIFY(esTinta(*pintada, hecho - 4));
            QVERIFY(!esTinta(*pintada, hecho + 4));
            QVERIFY(!esTinta(*pintada, b->width() - 2));
            return;
        }
        // A bar that cannot say how far along it is moves: a stretch of it
        // in the highlight, and that stretch elsewhere a moment later.
        QCOMPARE(b->maximum(), b->minimum());
        // Paints the frame anew on each call and lists the highlighted columns, so two calls at
        // different moments can be compared.
        auto tenidos = [&] {
            const QImage img = marco->grab().toImage();
            QList<int> xs;
            for (int x = 0; x < b->width(); ++x)
                if (esTinta(img, x))
                    xs << x;
            return xs;
        };
        const QList<int> antes = tenidos();
        // The first list may be empty if the stretch was out of sight, so a later one must be both
        // non-empty and different. QTRY_VERIFY runs the event loop between attempts, which lets
        // the animation advance.
        QTRY_VERIFY(!tenidos().isEmpty() && tenidos() != antes);
        QVERIFY(tenidos().size() < b->width());
    }

    void cancelar()
    {
        empezar(QStringLiteral("Copiando fotos al ordenador"), 3, 10);
        PanelTarea &panel = *new PanelTarea(*tarea, *m);
        auto marco = enVentana(&panel);
        QTest::mouseClick(hijo<QPushButton>(&panel, "cancelar"), Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY(!tarea->enMarcha());
        // A cancelled run counts as failed, optional(false), and not as one without an outcome;
        // that is why the panel stays and shows its ending.
        QCOMPARE(tarea->terminadaBien(), std::optional(false));
        QCOMPARE(tarea->registro().last(), QStringLiteral("Cancelado por ti."));
        QVERIFY(!hijo<QPushButton>(&panel, "cancelar")->isVisible());
        QCOMPARE(hijo<QLabel>(&panel, "resultadoTexto")->text(), QStringLiteral("No se completó"));
        QVERIFY(hijo<QToolButton>(&panel, "cerrar")->isVisible());
        // The bar and percentage of a known total stay; the time left goes.
        QVERIFY(hijo<QProgressBar>(&panel, "barra")->isVisible());
        QCOMPARE(hijo<QLabel>(&panel, "porcentaje")->text(), QStringLiteral("30%"));
        QVERIFY(!hijo<QWidget>(&panel, "restante")->isVisible());
    }

    void abrirLaCarpeta()
    {
        const auto escritorio = EscritorioFalso::instalar();
        // A failing check returns from the test at once, so the desktop is put back by a guard and
        // not by a last statement that might not be reached.
        auto restaurar = qScopeGuard([] { Escritorio::poner(nullptr); });
        const QString carpeta = banco->home() + QStringLiteral("/Brezal/Ana/Informes/Nueva");
        empezar(QStringLiteral("Mapa de mis fotos"), 0, 0);
        tarea->ponerCarpetaResultado(carpeta);
        PanelTarea &panel = *new PanelTarea(*tarea, *m);
        auto marco = enVentana(&panel);
        // Never while the run goes on, even with the folder known.
        QVERIFY(!hijo<QPushButton>(&panel, "abrirCarpeta")->isVisible());
        tarea->cerrar(true);
        QApplication::processEvents();
        auto *abrir = hijo<QPushButton>(&panel, "abrirCarpeta");
        QVERIFY(abrir->isVisible());
        QTest::mouseClick(abrir, Qt::LeftButton);
        // Comparing the whole list also proves that a single click makes a single request.
        QCOMPARE(escritorio->pedidos, QStringList{QStringLiteral("mostrar ") + carpeta});
        // The folder is made before it is shown.
        QVERIFY(QFileInfo(carpeta).isDir());
    }

    void reloj()
    {
        empezar(QStringLiteral("Copia de seguridad completa"), 50, 100);
        tarea->ponerInicio(banco->hora().addSecs(-600));
        PanelTarea &panel = *new PanelTarea(*tarea, *m);
        // The clock depends on the panel being shown: it stands still before the frame appears and
        // stops as soon as the frame is hidden.
        QVERIFY(!panel.relojEnMarcha());
        auto marco = enVentana(&panel);
        QVERIFY(panel.relojEnMarcha());
        auto *queda = hijo<QLabel>(&panel, "restanteTexto");
        QCOMPARE(queda->text(), QStringLiteral("quedan unos 10 minutos"));

        // Time passes with no word from the task: the clock moves the phrase on.
        banco->avanzar(600);
        // Now 1200 seconds have passed with the count still at 50 of 100, so the same sum gives
        // 1200 left, 20 minutes. The bench's clock jumps, but the panel's timer beats in real
        // time, hence the wait of up to 3 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(queda->text(), QStringLiteral("quedan unos 20 minutos"), 3000);
        QCOMPARE(panel.latido(), banco->hora());

        marco->hide();
        QVERIFY(!panel.relojEnMarcha());
    }

    // A minute left is one: "queda un minuto", never "quedan unos 1 minuto".
    void relojDeUnMinuto()
    {
        empezar(QStringLiteral("Copia de seguridad completa"), 50, 100);
        // 60 seconds for the first half leave 60 for the second, which is the one value that needs
        // the singular.
        tarea->ponerInicio(banco->hora().addSecs(-60));
        PanelTarea &panel = *new PanelTarea(*tarea, *m);
        auto marco = enVentana(&panel);
        QCOMPARE(hijo<QLabel>(&panel, "restanteTexto")->text(), QStringLiteral("queda un minuto"));
    }

    // Renders the panel running and finished into /tmp for a person to look at.
    void capturas()
    {
        // 1234 of 2880 after 540 seconds leaves roughly 720 more, about 12 minutes. The checks in
        // this test cover only that the images are saved, not what they show.
        empezar(QStringLiteral("Copia de seguridad completa"), 1234, 2880);
        tarea->ponerInicio(banco->hora().addSecs(-540));
        tarea->ponerDetalle(QStringLiteral("42% de la copia · Recibiendo /var/mobile/Media/DCIM/100APPLE/IMG_0420.HEIC"));
        tarea->apunta(QStringLiteral("Backup directory is \"/home/ana/Brezal/iPhone de Ana/Copias de seguridad\""));
        {
            // The inner scope destroys this frame and its panel before the task changes for the
            // next picture.
            PanelTarea &panel = *new PanelTarea(*tarea, *m);
            auto marco = enVentana(&panel);
            QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("panel-en-marcha.png"))));
        }
        {
            tarea->ponerDeTotal(0);
            tarea->ponerDetalle(QStringLiteral("Preguntando al iPhone qué fotos tiene; con muchas fotos esto tarda "
                                               "un poco, déjalo conectado y desbloqueado"));
            PanelTarea &panel = *new PanelTarea(*tarea, *m);
            auto marco = enVentana(&panel);
            QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("panel-sin-total.png"))));
        }
        tarea->ponerDeTotal(2880);
        tarea->ponerHechos(2880);
        tarea->ponerDetalle(QStringLiteral("Copia de seguridad terminada."));
        tarea->ponerCarpetaResultado(banco->home() + QStringLiteral("/Brezal/iPhone de Ana/Copias de seguridad"));
        for (int i = 0; i < 12; ++i)
            tarea->apunta(QStringLiteral("[%1] Receiving file Library/SMS/sms.db").arg(i));
        tarea->apunta(QStringLiteral("Copia de seguridad terminada."));
        tarea->cerrar(true);
        {
            PanelTarea &panel = *new PanelTarea(*tarea, *m);
            auto marco = enVentana(&panel);
            QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("panel-terminada.png"))));
            QTest::mouseClick(hijo<QPushButton>(&panel, "detalles"), Qt::LeftButton);
            // Opening the box makes the panel taller, so the frame is fitted again or the picture
            // would be taken at the old height.
            ajustar(marco.get());
            QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("panel-terminada-detalles.png"))));
        }
        // Turns the finished run into a failed one in place. Folder and log stay from before, so
        // this picture has their buttons too.
        tarea->ponerTerminadaBien(false);
        tarea->ponerDetalle(QStringLiteral("El iPhone se desconectó a mitad de la copia."));
        tarea->ponerHechos(1500);
        PanelTarea &panel = *new PanelTarea(*tarea, *m);
        auto marco = enVentana(&panel);
        QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("panel-fallida.png"))));
    }
};

// The class is declared in this source and not in a header, so the moc output has to be included
// after it.
QTEST_MAIN(PruebaPanelTarea)
#include "tst_paneltarea.moc"
