/*
 * Exercises the permissions sheet from the inside out: first the arithmetic of the wrapping
 * layout, then the chips and the geometry of one card, and last the whole VistaPermisos driven by
 * clicks, keys and wheel events. Small builders make the report data, and small readers turn the
 * sheet's widgets and model back into lists of texts and ids to compare. The sheet tests share one
 * Modelo, built once over a faked environment, while the fake desktop is installed anew around
 * each case. Tests with a table take their rows from the slot of the same name ending in _data.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "EscritorioFalso.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "insight/ListaPermisos.h"
#include "insight/vistas/ChipPermiso.h"
#include "insight/vistas/FilaApp.h"
#include "insight/vistas/FlujoSimple.h"
#include "insight/vistas/VistaPermisos.h"
#include "tasks/Diario.h"
#include "ui/Colores.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/ajustes/Interruptor.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <sys/stat.h>

#include <climits>
#include <memory>

using Tamanos = QList<QSize>;
using Sitios = QList<QRect>;
// addColumn and QFETCH move values through Qt's meta-type system, which has to know these list
// types.
Q_DECLARE_METATYPE(Tamanos)
Q_DECLARE_METATYPE(Sitios)

namespace {

// A child that wants exactly its size, as a chip does.
class Caja : public QWidget
{
public:
    // The parent owns the box, so a test may create it with new and leave the deleting to the
    // parent.
    Caja(QSize t, QWidget *padre) : QWidget(padre), tam(t) {}
    // A plain QWidget without a layout has no valid hint, so the layout under test would have
    // nothing to measure.
    QSize sizeHint() const override { return tam; }

private:
    QSize tam;
};

// Both label lists are taken from the front of one fixed list, so app("a", "A", 3, 1) asks for
// Cámara, Micrófono and Ubicación, with Cámara as the delicate one. The list has nine names and
// mid() stops at its end, so a larger count still gives nine.
AppConPermisos app(const QString &id, const QString &nombre, int permisos, int delicados = 0, bool rastrea = false,
                   qint64 dominios = 0, QStringList servidores = {})
{
    static const QStringList todas{"Cámara", "Micrófono", "Ubicación", "Contactos", "Tus fotos", "Calendario",
                                   "Bluetooth", "NFC", "Siri"};
    return AppConPermisos{id, nombre, todas.mid(0, permisos), todas.mid(0, delicados), rastrea, dominios, servidores};
}

// The common report of five apps, with one that neither asks for anything nor tracks. The counts
// by label are set by hand and do not match the apps: Calendario says 9 though only es.red holds
// it, so a text that shows 9 can only come from the counts. Without `fichero` the report has no
// file behind it.
InformePermisos informe(std::optional<QString> fichero = std::nullopt)
{
    return InformePermisos{{app("es.red", "Red <b>Social</b>", 7, 4, true, 3, {"ads.uno.example", "<i>t.dos</i>"}),
                            app("es.vacia", "Vacía", 0),
                            app("es.espia", "Espía", 0, 0, true),
                            app("es.notas", "notas", 2, 1),
                            app("es.cal", "Agenda", 1)},
                           2,
                           3,
                           {{"Calendario", 9}, {"Cámara", 3}, {"Micrófono", 5}},
                           fichero};
}

QStringList textosDeChips(const QWidget &w)
{
    QStringList r;
    for (const QAbstractButton *b : w.findChild<QWidget *>(QStringLiteral("chips"))->findChildren<QAbstractButton *>())
        r << (qobject_cast<const ChipPermiso *>(b) ? static_cast<const ChipPermiso *>(b)->permiso() : b->text());
    return r;
}

// Visible here means passing the current filters, in model order; a card scrolled out of view is
// listed too.
QStringList filasVisibles(const VistaPermisos &v)
{
    QStringList r;
    for (const AppConPermisos &a : v.tarjetas().filas())
        r << a.id;
    return r;
}

// Where the card of `id` sits in the sheet's list, or an empty rectangle.
QRect tarjeta(const VistaPermisos &v, const QString &id)
{
    const QList<AppConPermisos> &filas = v.tarjetas().filas();
    // The position in filas() is also the model row, so the same i serves for the app and for its
    // index.
    for (int i = 0; i < filas.size(); ++i) {
        if (filas.at(i).id == id)
            return v.listaDeTarjetas()->visualRect(v.tarjetas().index(i));
    }
    return {};
}

// A click on the header of the card of `id`.
void pulsarCabecera(const VistaPermisos &v, const QString &id)
{
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // list. The card must be listed and scrolled into view: for an unknown id the empty rectangle
    // would send the click to (60, 20), onto whatever lies there.
    const QRect r = tarjeta(v, id);
    QTest::mouseClick(v.listaDeTarjetas()->viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(60, 20));
}

} // namespace

class PruebaVistaPermisos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Declared after the bench, so that it is destroyed before it even if cleanupTestCase does not
    // run.
    std::unique_ptr<Modelo> m;
    // The fake desktop of the running case; its `pedidos` holds the requests to open something.
    std::shared_ptr<EscritorioFalso> escritorio;

private Q_SLOTS:
    // The bench, the key store, the diary and the fake tools are set up before the Modelo is
    // built, so it meets them from its first moment. Waiting for busquedaTerminada lets the first
    // search end here and not in the middle of a later case.
    void initTestCase()
    {
        Tema::aplicar(*qApp);
        banco = std::make_unique<Banco>();
        Llavero::ponerAlmacen(std::make_shared<AlmacenEnMemoria>());
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({});
        m = std::make_unique<Modelo>();
        // The spy hears only what is emitted from here on, so the signal has to arrive after the
        // constructor has returned.
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        QVERIFY(esperar(espia));
    }

    // The model goes first, while the store and the bench it was built on are still in place.
    void cleanupTestCase()
    {
        m.reset();
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // Qt Test calls this before each test function and each data row. The pointer is kept so that
    // a case can read what the fake recorded.
    void init() { escritorio = EscritorioFalso::instalar(); }
    // Runs after a failed case as well, so the next one does not inherit this desktop.
    void cleanup() { Escritorio::poner(nullptr); }

    // --- Flow layout ------------------------------------------------------------

    void flujo_data()
    {
        // The expected numbers assume the gap of 6 that flujo() passes, used between neighbours
        // and between lines alike. `tamano` is the measured size and `sitios` the rectangle of
        // each box for the same input.
        QTest::addColumn<Tamanos>("tamanos");
        QTest::addColumn<int>("x0");       // left edge of the granted bounds
        QTest::addColumn<int>("ancho");    // -1: none offered
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<Sitios>("sitios");
        const QSize c(100, 20);
        // With nothing to place, the offered width is still taken, at height 0.
        QTest::newRow("sin elementos") << Tamanos{} << 0 << 312 << QSize(312, 0) << Sitios{};
        // 100 + 6 + 100 = 206 fits in 600, so there is one line of height 20. The width reported
        // is the full 600 and not the 206 in use.
        QTest::newRow("sin ancho ofrecido mide contra 600")
            << Tamanos{c, c} << 0 << -1 << QSize(600, 20) << Sitios{{0, 0, 100, 20}, {106, 0, 100, 20}};
        // Three boxes and two gaps make 3 * 100 + 2 * 6 = 312, so the limit is inclusive. The
        // fourth starts a line at 20 + 6 = 26, which gives a height of 26 + 20 = 46.
        QTest::newRow("el tercero acaba justo en el borde y se queda")
            << Tamanos{c, c, c, c} << 0 << 312 << QSize(312, 46)
            << Sitios{{0, 0, 100, 20}, {106, 0, 100, 20}, {212, 0, 100, 20}, {0, 26, 100, 20}};
        // A box that opens a line is placed whatever its width, so no empty line comes before it.
        // The reported width stays at the 300 offered.
        QTest::newRow("uno más ancho que la línea sobresale y no se encoge")
            << Tamanos{{500, 20}, c} << 0 << 300 << QSize(300, 46) << Sitios{{0, 0, 500, 20}, {0, 26, 100, 20}};
        // Nothing fits, yet the first box causes no break. The lines start at 0, 20 + 6 = 26 and
        // 26 + 30 + 6 = 62, and the height is 62 + 10 = 72.
        QTest::newRow("ancho cero: cada uno en su línea")
            << Tamanos{c, {80, 30}, {50, 10}} << 0 << 0 << QSize(0, 72)
            << Sitios{{0, 0, 100, 20}, {0, 26, 80, 30}, {0, 62, 50, 10}};
        // Adding anything to this limit would overflow an int, so the walk has to compare without
        // doing so. The left edges are 100 + 6 = 106 and 106 + 80 + 6 = 192.
        QTest::newRow("ancho sin fin: todo en una línea")
            << Tamanos{c, {80, 30}, {50, 10}} << 0 << INT_MAX << QSize(INT_MAX, 30)
            << Sitios{{0, 0, 100, 20}, {106, 0, 80, 30}, {192, 0, 50, 10}};
        // 40 + 6 + 40 = 86 fits in 90, and a third box would need 132. The tallest box sets the
        // line to 30, so the next starts at 36, while the lower boxes keep to the top of their
        // line.
        QTest::newRow("la línea mide lo que el más alto")
            << Tamanos{{40, 20}, {40, 30}, {40, 10}} << 0 << 90 << QSize(90, 46)
            << Sitios{{0, 0, 40, 20}, {46, 0, 40, 30}, {0, 36, 40, 10}};
        // The left edge moves the boxes without using up width: the line runs to 14 + 212 = 226.
        // The second box ends at 220, the third would end at 326, and the new line goes back to 14
        // and not to 0.
        QTest::newRow("borde izquierdo en 14")
            << Tamanos{c, c, c} << 14 << 212 << QSize(212, 46)
            << Sitios{{14, 0, 100, 20}, {120, 0, 100, 20}, {14, 26, 100, 20}};
    }

    void flujo()
    {
        QFETCH(Tamanos, tamanos);
        QFETCH(int, x0);
        QFETCH(int, ancho);
        QFETCH(QSize, tamano);
        QFETCH(Sitios, sitios);
        // Zero is a real offer and has a row of its own, so only a negative number may stand for
        // no offer.
        const std::optional<int> ofrecido = ancho < 0 ? std::nullopt : std::optional(ancho);
        QCOMPARE(FlujoSimple::medir(tamanos, ofrecido, 6), tamano);
        // Placing needs a real rectangle, so it gets the width that measuring falls back on; with
        // another one the two would break their lines differently. A height of 1000 is more than
        // the rows need.
        const int limite = ancho < 0 ? FlujoSimple::anchoSinPropuesta : ancho;
        QCOMPARE(FlujoSimple::colocar(tamanos, QRect(x0, 0, limite, 1000), 6), sitios);
    }

    void flujoComoDisposicion()
    {
        // The same walk drives real widgets; hidden ones take no place.
        QWidget w;
        auto *flujo = new FlujoSimple(&w, 6);
        QList<Caja *> cajas;
        for (int i = 0; i < 5; ++i) {
            cajas << new Caja(QSize(100, 20), &w);
            flujo->addWidget(cajas.last());
        }
        // None of the boxes is visible, as the parent is never shown. Only the one hidden on
        // purpose loses its place.
        cajas.at(1)->hide();
        // Qt asks a layout for heightForWidth only when this is true.
        QVERIFY(flujo->hasHeightForWidth());
        // Five boxes would make two lines and 46 as well, so this height does not show that the
        // hidden one was skipped. The positions below do: counted, it would push the box with
        // index 3 down to the second line.
        QCOMPARE(flujo->heightForWidth(312), 46);
        flujo->setGeometry(QRect(0, 0, 312, 46));
        QCOMPARE(cajas.at(0)->geometry(), QRect(0, 0, 100, 20));
        QCOMPARE(cajas.at(2)->geometry(), QRect(106, 0, 100, 20));
        QCOMPARE(cajas.at(3)->geometry(), QRect(212, 0, 100, 20));
        QCOMPARE(cajas.at(4)->geometry(), QRect(0, 26, 100, 20));
    }

    // --- Chips and app cards ----------------------------------------------------

    void chip_data()
    {
        QTest::addColumn<QString>("permiso");
        QTest::addColumn<bool>("activo");
        QTest::addColumn<QString>("simbolo");
        QTest::addColumn<QColor>("texto");
        QTest::addColumn<QColor>("fondo");
        QTest::addColumn<bool>("seminegrita");
        // The expected colours come from the same palette functions the program has, so the rows
        // hold no colour numbers of their own.
        const QColor neutro = Colores::conOpacidad(Colores::texto(), 0.07);
        const QColor naranja = Colores::conOpacidad(Colores::naranja(), 0.14);
        QTest::newRow("corriente") << "Calendario" << false << "calendar" << Colores::textoSecundario() << neutro << false;
        QTest::newRow("delicada en naranja") << "Cámara" << false << "camera.fill" << Colores::naranja() << naranja << true;
        // An active chip gives up the orange for white on the accent colour. The heavier weight
        // stays and still marks it as delicate.
        QTest::newRow("activa y delicada") << "Micrófono" << true << "mic.fill" << QColor(Qt::white) << Colores::acento()
                                           << true;
        QTest::newRow("activa corriente") << "NFC" << true << "wave.3.right" << QColor(Qt::white) << Colores::acento()
                                          << false;
        // Symbol, colour and weight depend on the exact label, so a count added to it gives the
        // look of an unknown permission.
        QTest::newRow("con su cuenta no es la etiqueta")
            << "Cámara (3)" << false << "questionmark.circle" << Colores::textoSecundario() << neutro << false;
        QTest::newRow("minúsculas") << "cámara" << false << "questionmark.circle" << Colores::textoSecundario() << neutro
                                    << false;
    }

    void chip()
    {
        QFETCH(QString, permiso);
        QFETCH(bool, activo);
        QFETCH(QString, simbolo);
        QFETCH(QColor, texto);
        QFETCH(QColor, fondo);
        QFETCH(bool, seminegrita);
        ChipPermiso c(permiso, activo);
        QCOMPARE(c.simbolo(), simbolo);
        QCOMPARE(c.colorTexto(), texto);
        QCOMPARE(c.colorFondo(), fondo);
        // Comparing two truth values also catches a chip that is semibold when its row says it is
        // not.
        QCOMPARE(c.fuenteTexto().weight() == QFont::DemiBold, seminegrita);
    }

    void chipConAccion()
    {
        int pulsado = 0;
        ChipPermiso conAccion(QStringLiteral("NFC"), false, [&] { ++pulsado; });
        // No layout gives this chip a size, and mouseClick aims at the centre of the widget, so it
        // first takes the size it asks for.
        conAccion.resize(conAccion.sizeHint());
        QTest::mouseClick(&conAccion, Qt::LeftButton);
        QCOMPARE(pulsado, 1);
        ChipPermiso sinAccion(QStringLiteral("NFC"));
        // Without an action the chip lets the mouse through, so that a click reaches the widget
        // beneath it.
        QVERIFY(sinAccion.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void filaApp_data()
    {
        // The columns hold what FilaApp::disponer should return, with an empty text or -1 for a
        // part the card leaves out.
        QTest::addColumn<AppConPermisos>("datos");
        QTest::addColumn<bool>("abierta");
        QTest::addColumn<int>("chips");
        QTest::addColumn<QString>("mas");         // empty: no such line
        QTest::addColumn<QString>("rastreo");     // empty: no tracking line
        QTest::addColumn<QString>("insignia");    // empty: no badge
        QTest::addColumn<bool>("borde");
        QTest::addColumn<int>("servidores");      // -1: no servers block
        QTest::addColumn<bool>("identificador");
        // Six is the most a closed card shows. A seventh permission adds the line "y 1 más…" in
        // place of its chip, and opening the card shows all seven without that line.
        QTest::newRow("seis caben cerrada") << app("a", "A", 6) << false << 6 << "" << "" << "" << false << -1 << false;
        QTest::newRow("siete cerrada: seis y una más")
            << app("a", "A", 7) << false << 6 << "y 1 más…" << "" << "" << false << -1 << false;
        QTest::newRow("siete abierta: todas") << app("a", "A", 7) << true << 7 << "" << "" << "" << false << -1 << true;
        // Three wordings exist: no number when the count is 0, the singular for 1 and the plural
        // for 5.
        QTest::newRow("rastrea sin servidores contados")
            << app("a", "A", 1, 0, true, 0) << false << 1 << "" << "Te rastrea para publicidad" << "" << false << -1
            << false;
        // The number is the counted one and not the length of the list, which is empty here. An
        // empty list also means no servers block, even in an open card.
        QTest::newRow("rastrea con cinco servidores y ninguno listado, abierta")
            << app("a", "A", 1, 0, true, 5) << true << 1 << "" << "Te rastrea · 5 servidores de publicidad" << "" << false
            << -1 << true;
        // The tracking line needs the flag, whatever the count says. The servers block does not:
        // an open card with one listed server is enough.
        QTest::newRow("no rastrea aunque cuente servidores")
            << app("a", "A", 1, 0, false, 5, {"x.example"}) << true << 1 << "" << "" << "" << false << 1 << true;
        QTest::newRow("servidores listados solo abierta")
            << app("a", "A", 1, 0, true, 1, {"x.example", "y.example"}) << false << 1 << ""
            << "Te rastrea · 1 servidor de publicidad" << "" << false << -1 << false;
        // The line says 1 and the block holds 2, since count and list are separate fields.
        QTest::newRow("servidores abierta")
            << app("a", "A", 1, 0, true, 1, {"x.example", "y.example"}) << true << 1 << ""
            << "Te rastrea · 1 servidor de publicidad" << "" << false << 2 << true;
        // Three delicate permissions bring the badge but not the border, which comes with the
        // fourth.
        QTest::newRow("tres delicadas: insignia sin borde") << app("a", "A", 3, 3) << false << 3 << "" << "" << "3" << false
                                                           << -1 << false;
        QTest::newRow("cuatro delicadas: insignia y borde") << app("a", "A", 4, 4) << false << 4 << "" << "" << "4" << true
                                                            << -1 << false;
        QTest::newRow("sin permisos") << app("a", "A", 0, 0, true) << false << 0 << "" << "Te rastrea para publicidad" << ""
                                      << false << -1 << false;
    }

    void filaApp()
    {
        QFETCH(AppConPermisos, datos);
        QFETCH(bool, abierta);
        QFETCH(int, chips);
        QFETCH(QString, mas);
        QFETCH(QString, rastreo);
        QFETCH(QString, insignia);
        QFETCH(bool, borde);
        QFETCH(int, servidores);
        QFETCH(bool, identificador);
        // The arrangement depends only on the data, the open state and the width, so a whole card
        // can be checked without building a widget.
        const FilaApp::Disposicion d = FilaApp::disponer(datos, abierta, 760);
        QCOMPARE(d.chips.size(), chips);
        QCOMPARE(d.mas, mas);
        QCOMPARE(d.textoRastreo, rastreo);
        QCOMPARE(d.insignia, insignia);
        if (!insignia.isEmpty())
            QCOMPARE(FilaApp::ayudaInsignia(datos), insignia + " permisos de los que dan más poder");
        QCOMPARE(FilaApp::conBorde(datos), borde);
        // An empty title means there is no block. The number of servers is read only when there is
        // a title, so 0 would mean a title with nothing under it, which differs from -1.
        QCOMPARE(d.tituloServidores.isEmpty() ? -1 : int(d.servidores.size()), servidores);
        QCOMPARE(d.identificador, identificador ? datos.id : QString());
        QCOMPARE(d.chevron, abierta ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
        // Every part lies inside the card, one under the other.
        QList<QRect> partes{d.cabecera};
        for (const auto &[t, r] : d.chips)
            partes << r;
        if (!mas.isEmpty())
            partes << d.lineaMas;
        for (const auto &[t, r] : d.servidores)
            partes << r;
        if (identificador)
            partes << d.lineaIdentificador;
        for (const QRect &r : partes)
            QVERIFY(QRect(0, 0, 760, d.alto).contains(r));
        // QRect::bottom() is top + height - 1, the last row of pixels inside. Asking for 11 more
        // leaves at least 10 free rows under the last part, or under the header when the card has
        // nothing else.
        QVERIFY(d.alto >= partes.last().bottom() + 11);
        // Equal tops are allowed because chips on one line share theirs.
        for (qsizetype i = 1; i < partes.size(); ++i)
            QVERIFY(partes.at(i).top() >= partes.at(i - 1).top());
    }

    // --- The sheet ----------------------------------------------------------------

    void tarjetasYOrdenDeChips()
    {
        VistaPermisos v(informe(), *m, {});
        // Each summary card is found by an object name made of "tarjeta:" and its title, so
        // changing a title breaks these look-ups.
        auto valor = [&v](const QString &titulo) {
            return v.findChild<QWidget *>("tarjeta:" + titulo)->findChild<QLabel *>("valor");
        };
        QCOMPARE(valor("Apps")->text(), "5");
        QCOMPARE(valor("Quieren rastrearte")->text(), "2");
        // Orange is kept for the tracking number. The 5 for the microphone has the ordinary text
        // colour, so being above zero is not enough.
        QCOMPARE(valor("Quieren rastrearte")->palette().color(QPalette::WindowText), Colores::naranja());
        // Comes from the report's counts: among the apps themselves only es.red and es.notas hold
        // Micrófono.
        QCOMPARE(valor("Piden micrófono")->text(), "5");
        QCOMPARE(valor("Piden micrófono")->palette().color(QPalette::WindowText), Colores::texto());
        QCOMPARE(valor("Ubicación siempre")->text(), "0");
        QCOMPARE(valor("Ubicación siempre")->palette().color(QPalette::WindowText), Colores::texto());
        // Calendario has the highest count and still comes last, after the two delicate labels,
        // which go 5 before 3.
        QCOMPARE(textosDeChips(v),
                 (QStringList{"Todos los permisos", "Micrófono (5)", "Cámara (3)", "Calendario (9)"}));
        // The count in the text makes every filter chip a plain one.
        for (const ChipPermiso *c : v.findChildren<ChipPermiso *>("chip:Cámara"))
            QCOMPARE(c->simbolo(), "questionmark.circle");
        // The app that asks for nothing and does not track is counted, not listed.
        QCOMPARE(v.findChild<QLabel *>("cuenta")->text(), "4");
        // Neither the names nor their case decide the order: "Agenda" is last.
        QCOMPARE(filasVisibles(v), (QStringList{"es.red", "es.espia", "es.notas", "es.cal"}));
    }

    void chipsFiltran()
    {
        VistaPermisos v(informe(), *m, {});
        v.resize(VistaPermisos::ancho, VistaPermisos::alto);
        // isVisible() is true only when the parents are shown too, so the check of the empty state
        // needs the sheet on screen.
        v.show();
        auto *camara = v.findChild<ChipPermiso *>("chip:Cámara");
        auto *todos = v.findChild<QPushButton *>("todos");
        QVERIFY(todos->property("activo").toBool());

        QTest::mouseClick(camara, Qt::LeftButton);
        // The filter holds the bare label and not the text with its count, because it is matched
        // against the apps' own labels.
        QCOMPARE(v.filtro(), std::optional<QString>("Cámara"));
        QVERIFY(camara->activo());
        QVERIFY(!todos->property("activo").toBool());
        // es.espia drops out: it tracks, but asks for no permission.
        QCOMPARE(filasVisibles(v), (QStringList{"es.red", "es.notas", "es.cal"}));
        QCOMPARE(v.findChild<QLabel *>("cuenta")->text(), "3");

        QTest::mouseClick(camara, Qt::LeftButton);
        QCOMPARE(v.filtro(), std::nullopt);
        QCOMPARE(filasVisibles(v).size(), 4);

        QTest::mouseClick(v.findChild<ChipPermiso *>("chip:Calendario"), Qt::LeftButton);
        QCOMPARE(filasVisibles(v), QStringList{"es.red"});
        QTest::mouseClick(todos, Qt::LeftButton);
        QCOMPARE(v.filtro(), std::nullopt);
        QVERIFY(todos->property("activo").toBool());
        QCOMPARE(filasVisibles(v).size(), 4);

        // Tracking only, with a label chosen: both must hold.
        v.findChild<Interruptor *>("soloRastreo")->click();
        QVERIFY(v.soloRastreo());
        QCOMPARE(filasVisibles(v), (QStringList{"es.red", "es.espia"}));
        QTest::mouseClick(v.findChild<ChipPermiso *>("chip:Micrófono"), Qt::LeftButton);
        QCOMPARE(filasVisibles(v), QStringList{"es.red"});

        // Typing narrows further; nothing left shows the empty state.
        QTest::keyClicks(v.findChild<QLineEdit *>("buscador"), "zzz");
        QCOMPARE(v.busqueda(), "zzz");
        QVERIFY(filasVisibles(v).isEmpty());
        QVERIFY(v.findChild<QWidget *>("vacio")->isVisible());
        // This number follows the filters: 4 at the start, 3 with Cámara, 0 now. It is not the
        // total on the "Apps" card.
        QCOMPARE(v.findChild<QLabel *>("cuenta")->text(), "0");
    }

    void unaTarjetaAbiertaALaVez()
    {
        VistaPermisos v(informe(), *m, {});
        v.resize(VistaPermisos::ancho, VistaPermisos::alto);
        v.show();
        // The clicks below rely on card rectangles, so the window has to be on screen with its
        // size settled.
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        const int cerrada = tarjeta(v, "es.red").height();
        pulsarCabecera(v, "es.red");
        QCOMPARE(v.abierta(), std::optional<QString>("es.red"));
        // The model knows at once which card is open, while the list may lay its rows out later.
        // That is why the heights are awaited and the state is read directly.
        QVERIFY(v.tarjetas().abierta(0));
        // Open, the card shows its seventh chip, servers and identifier: it grows.
        QTRY_VERIFY(tarjeta(v, "es.red").height() > cerrada);
        pulsarCabecera(v, "es.notas");
        // Only one id can be open, so opening es.notas closes es.red without a click on it.
        QVERIFY(!v.tarjetas().abierta(0));
        QCOMPARE(v.abierta(), std::optional<QString>("es.notas"));
        QTRY_COMPARE(tarjeta(v, "es.red").height(), cerrada);

        // Leaving the list and coming back keeps the card open.
        v.ponerBusqueda(QStringLiteral("Agenda"));
        // A card that is filtered out has no row, and `tarjeta` then gives an empty rectangle.
        QVERIFY(tarjeta(v, "es.notas").isEmpty());
        v.ponerBusqueda(QString());
        // Row 2 is es.notas again once the search is empty. The open card is remembered by id,
        // which survives the change of rows.
        QVERIFY(v.tarjetas().abierta(2));

        pulsarCabecera(v, "es.notas");
        QCOMPARE(v.abierta(), std::nullopt);
        QVERIFY(!v.tarjetas().abierta(2));

        // A click below the header does not fold the card.
        pulsarCabecera(v, "es.red");
        const QRect r = tarjeta(v, "es.red");
        // Twenty pixels above the lower edge of an open card lies in its body, clear of the
        // header.
        QTest::mouseClick(v.listaDeTarjetas()->viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.bottom() - 20));
        QCOMPARE(v.abierta(), std::optional<QString>("es.red"));

        // From the keyboard: Space on the current card opens and closes it.
        QListView *lista = v.listaDeTarjetas();
        lista->setFocus();
        // Space acts on the current card. es.red is still open at this point, so opening es.espia
        // from the keyboard must also close it.
        lista->setCurrentIndex(v.tarjetas().index(1));
        QTest::keyClick(lista, Qt::Key_Space);
        QCOMPARE(v.abierta(), std::optional<QString>("es.espia"));
        QTest::keyClick(lista, Qt::Key_Space);
        QCOMPARE(v.abierta(), std::nullopt);
    }

    // The list builds no widget per card and reads the icons in the
    // background: a pipe named like an icon never freezes the window.
    void seiscientasAppsSinCongelar()
    {
        const QString carpeta = m->carpetaIconos();
        QDir().mkpath(carpeta);
        const QString tuberia = carpeta + QStringLiteral("/es.app0.png");
        // A run that stopped halfway may have left its pipe behind, and mkfifo fails when the name
        // exists.
        QFile::remove(tuberia);
        // Opening a pipe to read blocks until somebody opens it to write, which nobody does here.
        // Reading the icon on the window's thread would therefore hang the test.
        QVERIFY(::mkfifo(QFile::encodeName(tuberia).constData(), 0600) == 0);
        QImage icono(64, 64, QImage::Format_ARGB32);
        icono.fill(QColor(40, 160, 90));
        QVERIFY(icono.save(carpeta + QStringLiteral("/es.app1.png")));

        InformePermisos grande;
        // The remainders mix the cases: 1 to 9 labels, 0 to 4 delicate ones, every third app
        // tracking. Having at least one label keeps each app in the list, so all 600 get a row.
        for (int i = 0; i < 600; ++i)
            grande.apps << app(QStringLiteral("es.app%1").arg(i), QStringLiteral("App %1").arg(i), 1 + i % 9, i % 5,
                               i % 3 == 0, i % 7, {QStringLiteral("ads%1.example").arg(i)});
        // Two labels keep the filter row short, so it adds little to the number of widgets counted
        // below.
        grande.reparto = {{"Cámara", 300}, {"Micrófono", 200}};
        VistaPermisos v(grande, *m, {});
        // Far fewer widgets than cards: each card is drawn, not built.
        QVERIFY(v.findChildren<QWidget *>().size() < 120);
        v.resize(VistaPermisos::ancho, VistaPermisos::alto);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        QCOMPARE(v.tarjetas().rowCount(), 600);
        // The icon that is a file arrives; the pipe's card keeps its placeholder.
        QTRY_VERIFY(!v.tarjetas().index(1).data(ListaPermisos::RolIcono).value<QImage>().isNull());
        // Looked at only after the neighbour's icon has arrived, when loading is known to work.
        QVERIFY(v.tarjetas().index(0).data(ListaPermisos::RolIcono).value<QImage>().isNull());
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("brezal-permisos-600-arriba.png"))));
        QListView *lista = v.listaDeTarjetas();
        const QModelIndex ultima = v.tarjetas().index(599);
        lista->scrollTo(ultima);
        // The last card must be reachable, so its rectangle has to meet the visible area after
        // scrolling.
        QTRY_VERIFY(lista->viewport()->rect().intersects(lista->visualRect(ultima)));
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("brezal-permisos-600.png"))));
        // The icon folder belongs to the model that the other cases share, so neither file may
        // stay.
        QFile::remove(tuberia);
        QFile::remove(carpeta + QStringLiteral("/es.app1.png"));
    }

    // The chips' row has no scroll bar: a vertical wheel moves it sideways.
    void ruedaSobreLosChips()
    {
        // Same apps as elsewhere, but with fourteen labels in the counts, enough to make the row
        // wider than the sheet.
        InformePermisos muchos = informe();
        muchos.reparto.clear();
        for (const char *p : {"Cámara", "Micrófono", "Ubicación", "Contactos", "Tus fotos", "Calendario", "Bluetooth",
                                 "NFC", "Siri", "Salud", "Recordatorios", "Música", "Red local", "Movimiento"})
            muchos.reparto.insert(QString::fromUtf8(p), 12);
        VistaPermisos v(muchos, *m, {});
        v.resize(VistaPermisos::ancho, VistaPermisos::alto);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        auto *chips = v.findChild<QScrollArea *>(QStringLiteral("chips"));
        QScrollBar *barra = chips->horizontalScrollBar();
        // Until the layout has run the maximum is 0, and then there would be nowhere to scroll and
        // nothing to check.
        QTRY_VERIFY(barra->maximum() > 0);
        QCOMPARE(barra->value(), 0);
        // One notch of a wheel is 120 units. A negative vertical delta means turning down, so a
        // positive `pasos` has to move the row towards its end. sendEvent returns once the event
        // is handled, so the bar can be read straight away.
        auto girar = [&](int pasos) {
            const QPoint dentro = chips->viewport()->rect().center();
            QWheelEvent rueda(dentro, chips->viewport()->mapToGlobal(dentro), QPoint(), QPoint(0, -120 * pasos),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(chips->viewport(), &rueda);
        };
        girar(1);
        QVERIFY(barra->value() > 0);
        // A hundred notches go far past the end; the bar has to stop at its maximum, and at 0 on
        // the way back.
        girar(100);
        QCOMPARE(barra->value(), barra->maximum());
        girar(-100);
        QCOMPARE(barra->value(), 0);
    }

    void textoDeFueraComoTextoPlano()
    {
        VistaPermisos v(informe(), *m, {});
        // The card draws the names as they are; the sheet's labels are plain text.
        const FilaApp::Disposicion d = FilaApp::disponer(informe().apps.first(), true, 760);
        QStringList servidores;
        for (const auto &[t, r] : d.servidores)
            servidores << t;
        QCOMPARE(servidores, (QStringList{"· ads.uno.example", "· <i>t.dos</i>"}));
        // The model passes the name on untouched, neither escaped nor stripped of its tags.
        QCOMPARE(v.tarjetas().index(0).data(Qt::DisplayRole).toString(), "Red <b>Social</b>");
        // By default a QLabel guesses the format and would render text that looks like HTML, so
        // one with text must be set to plain text. An empty label has nothing to interpret.
        for (const QLabel *l : v.findChildren<QLabel *>())
            QVERIFY2(l->textFormat() == Qt::PlainText || l->text().isEmpty(), qPrintable(l->text()));
    }

    void informeSinAppsNiReparto()
    {
        VistaPermisos v(InformePermisos{}, *m, {});
        v.show();
        QCOMPARE(textosDeChips(v), QStringList{"Todos los permisos"});
        QVERIFY(v.findChild<QWidget *>("vacio")->isVisible());
        // A label missing from the counts reads as 0.
        QCOMPARE(v.findChild<QWidget *>("tarjeta:Piden micrófono")->findChild<QLabel *>("valor")->text(), "0");
        // With no file in the report the button is not built at all, which is more than being
        // disabled.
        QVERIFY(!v.findChild<QPushButton *>("guardar"));
    }

    void guardarAbreElFicheroYCerrarCierra()
    {
        // The file has to exist for the first click, because the sheet opens nothing when it is
        // gone.
        const QString ruta = banco->raiz() + QStringLiteral("/permisos.txt");
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("informe\n");
        f.close();

        QDialog hoja;
        int cerrada = 0;
        // The dialog owns the sheet. The close action counts its calls as well as accepting the
        // dialog, so the test can tell saving from closing.
        auto *v = new VistaPermisos(informe(ruta), *m, [&] { ++cerrada; hoja.accept(); }, &hoja);
        (new QVBoxLayout(&hoja))->addWidget(v);
        hoja.show();
        QTest::mouseClick(v->findChild<QPushButton *>("guardar"), Qt::LeftButton);
        // Comparing the whole list also shows that one click makes exactly one request.
        QCOMPARE(escritorio->pedidos, QStringList{"abrir " + QUrl::fromLocalFile(ruta).toString()});
        QCOMPARE(cerrada, 0);

        // A file that has gone opens nothing, and says so.
        QVERIFY(QFile::remove(ruta));
        QTest::mouseClick(v->findChild<QPushButton *>("guardar"), Qt::LeftButton);
        // Still the one request from before, so the second click did not reach the desktop.
        QCOMPARE(escritorio->pedidos.size(), 1);
        QMessageBox *alerta = nullptr;
        // The macro repeats the expression until it holds, and the assignment inside keeps the
        // alert it found.
        QTRY_VERIFY((alerta = v->findChild<QMessageBox *>()));
        QCOMPARE(alerta->text(), VistaPermisos::kSinFichero);
        alerta->close();
        // findChild finds hidden widgets too, so this waits until the alert is deleted and not
        // merely closed.
        QTRY_VERIFY(!v->findChild<QMessageBox *>());

        // Return in the search field and the cross run the same action. The second call is counted
        // although accept() has already hidden the dialog, as click() does not need a visible
        // button.
        QTest::keyClick(v->findChild<QLineEdit *>("buscador"), Qt::Key_Return);
        QCOMPARE(cerrada, 1);
        v->findChild<QToolButton *>("cruz")->click();
        QCOMPARE(cerrada, 2);
    }

    void pintar()
    {
        // The path is there to make the sheet build its save button; nothing in this test opens
        // the file.
        VistaPermisos v(informe(QStringLiteral("/tmp/permisos.txt")), *m, {});
        v.resize(VistaPermisos::ancho, VistaPermisos::alto);
        v.show();
        v.ponerAbierta(QStringLiteral("es.red"));
        QTest::qWait(50);
        const QImage imagen = v.grab().toImage();
        // The grabbed image is in device pixels, so on a screen with ratio 2 it is twice the
        // sheet's size each way.
        QCOMPARE(imagen.size(), QSize(VistaPermisos::ancho, VistaPermisos::alto) * v.devicePixelRatio());
        imagen.save(Capturas::ruta(QStringLiteral("brezal-permisos.png")));
        // These pictures are for looking at; the only thing checked is that the sheet takes the
        // new width.
        for (const QSize t : {QSize(940, 700), QSize(1400, 1000)}) {
            v.resize(t);
            QTRY_COMPARE(v.width(), t.width());
            v.grab().save(Capturas::ruta(QStringLiteral("brezal-permisos-%1.png").arg(t.width())));
        }
    }
};

// Widgets need a full QApplication, and initTestCase hands it to the theme. The moc include is
// needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(PruebaVistaPermisos)
#include "tst_vistapermisos.moc"
