/*
 * Checks the window's header against a real Modelo fed by fake iPhones, then reads the visible
 * result back from named child widgets. A test describes its phones, lets modeloCon() wait for the
 * first search, builds a Cabecera on that model and the shared Diario, and puts it on screen
 * through enVentana() before looking at text, colour, symbol, visibility or geometry. The red()
 * test drives a TarjetaRed alone, with no model behind it. The bench and the Diario are renewed
 * around each test row, and widgets must die before the model they watch.
 */
#include "Capturas.h"
#include "Banco.h"
#include "EsperaDelModelo.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/vistas/BotonAvisos.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/Cabecera.h"
#include "ui/vistas/Medidor.h"
#include "ui/vistas/TarjetaDispositivo.h"
#include "ui/vistas/TarjetaRed.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/TiraAviso.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// These serve as more than labels: the model's selected id is compared with kB, and kA names the
// folder in which a backup's Manifest.db is placed. They must differ, or the picker test could not
// tell its two phones apart.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-000B2C3D4E5F6071");

// Sets just the identity and leaves the remaining fields at the defaults of IPhoneFalso. Tests
// lean on those defaults, for example the "iPhone 13 · iOS 17.5" of lineaDeDetalle(), and override
// the one or two readings they are about.
IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

// Gives selector() a list of apps that is not empty, so that finding it empty after a change of
// iPhone proves something.
AppIPhone unaApp()
{
    AppIPhone a;
    a.id = QStringLiteral("es.ejemplo.app");
    a.nombre = QStringLiteral("Ejemplo");
    return a;
}

// The baseline with nothing to warn about: an operator, a SIM state containing "lista", WiFi on,
// and airplane mode left at its default. The rows of red_data() copy it and spoil a single field,
// so a warning can be traced to that field.
InfoRed redBuena()
{
    InfoRed r;
    r.operador = QStringLiteral("Movistar");
    r.telefono = QStringLiteral("+34 600 000 000");
    r.simEstado = QStringLiteral("Lista");
    r.wifiOn = true;
    return r;
}

// WindowText is the palette role a QLabel draws its text with, so this reads the colour without
// rendering the label.
QColor colorDeTexto(const QLabel *l)
{
    return l->palette().color(QPalette::WindowText);
}

} // namespace

// QtTest runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, if there is one. init() and cleanup() run around every data row, not just once per
// function, so rows cannot pass state on through banco or the Diario.
class PruebaCabecera : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    // A model that has already merged its first search of these iPhones.
    std::unique_ptr<Modelo> modeloCon(const QList<IPhoneFalso> &iphones)
    {
        // The phones must be connected before the Modelo exists, because nobody asks for this
        // first search: the model starts it by itself. The spy is attached right after
        // construction, before events are processed, so that the end of the search is not missed.
        banco->conectarIPhones(iphones);
        auto m = std::make_unique<Modelo>();
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        // QVERIFY expands to a plain return and cannot be used in a function that returns a value.
        // A timeout is therefore reported as null, and callers must check the pointer with QVERIFY
        // before using it.
        if (!esperar(espia))
            return nullptr;
        return m;
    }

    // The header inside a frame of the window's colour, laid out at a width;
    // the frame takes the header as its child.
    static std::unique_ptr<QWidget> enVentana(Cabecera *cabecera, int ancho = 900)
    {
        // Callers create the header with new and no parent; adding it to this layout makes the
        // frame its owner. Callers also declare the frame after the model, so it is destroyed
        // first and the header never outlives the Modelo it refers to.
        auto marco = std::make_unique<QWidget>();
        marco->setAutoFillBackground(true);
        auto *pila = new QVBoxLayout(marco.get());
        pila->setContentsMargins(28, 28, 28, 28);
        pila->addWidget(cabecera);
        // The stretch takes up spare height, so the header stays at the top instead of being
        // pulled taller.
        pila->addStretch();
        marco->resize(ancho, 200);
        // isVisible() is false for any widget whose window has not been shown, so the visibility
        // checks of the tests depend on this call.
        marco->show();
        QApplication::processEvents();
        // The needed height is known only once the contents have been laid out at this width.
        // Hence the two passes: a provisional height of 200, then the hint, then events again so
        // that geometry read by the caller is final.
        marco->resize(ancho, marco->sizeHint().height());
        QApplication::processEvents();
        return marco;
    }

    static Medidor *medidor(QWidget *w, const char *nombre)
    {
        // The search goes through all descendants and gives null when nothing has that name and
        // type. Hidden gauges are found too, which lets tests ask whether one is visible.
        return w->findChild<Medidor *>(QString::fromLatin1(nombre));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Applied once for the whole run, before any widget is created, since the application
        // outlives the single tests.
        Tema::aplicar(*qApp);
    }

    void init()
    {
        banco = std::make_unique<Banco>();
        // The Diario is one shared object for the whole process, so a task started by an earlier
        // test would still be there. It is reset here with the new bench already in place, and in
        // cleanup() before that bench is destroyed.
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
    }

    void cleanup()
    {
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void sinIPhone()
    {
        auto m = modeloCon({});
        QVERIFY(m);
        // Without an iPhone the form is the same in the home section and elsewhere; only the title
        // changes. The pass with the home section matters most, since with a phone connected that
        // section would give the full header.
        for (bool resumen : {true, false}) {
            Cabecera &c = *new Cabecera(*m, Diario::compartido());
            c.ponerSeccion(resumen ? Seccion::resumen : Seccion::copias);
            auto marco = enVentana(&c);
            QCOMPARE(c.forma(), Cabecera::Forma::sinIPhone);
            auto *principal = c.findChild<QLabel *>(QStringLiteral("principal"));
            auto *secundario = c.findChild<QLabel *>(QStringLiteral("secundario"));
            auto *seccion = c.findChild<QLabel *>(QStringLiteral("seccion"));
            QCOMPARE(principal->text(), QStringLiteral("Sin iPhone conectado"));
            QCOMPARE(principal->font(), Letra::boton());
            QCOMPARE(colorDeTexto(principal), Colores::textoSecundario());
            QCOMPARE(secundario->text(), QStringLiteral("· esto funciona con lo que ya está en el ordenador"));
            QCOMPARE(secundario->font(), Letra::pequena());
            QVERIFY(seccion->isVisible());
            QCOMPARE(seccion->text(), resumen ? QStringLiteral("Resumen") : QStringLiteral("Copias y datos"));
            QCOMPARE(seccion->font(), Letra::titulo());
            // The bell, then the section title, at the right end of the line.
            QVERIFY(c.avisos()->isVisible());
            // The explanation follows the fixed words: after them on their
            // line, before the bell, or on a line of its own under them.
            const QRect fijas = principal->geometry();
            const QRect explicacion = secundario->geometry();
            QVERIFY((explicacion.left() > fijas.right() && explicacion.right() < c.avisos()->x())
                    || (explicacion.top() > fijas.bottom() && explicacion.left() == fijas.left()));
            QVERIFY(c.avisos()->x() > fijas.right());
            QVERIFY(seccion->x() > c.avisos()->geometry().right());
            // QRect::right() is the last column inside the rectangle, x + width - 1. A header 844
            // wide, which is 900 less two margins of 28, must therefore have its title end at 843.
            QCOMPARE(seccion->geometry().right(), c.width() - 1);
            // The cards and the strip exist from the start and are merely hidden, so findChild()
            // returns them here and the pointer can be used.
            QVERIFY(!c.findChild<TarjetaDispositivo *>()->isVisible());
            QVERIFY(!c.findChild<TarjetaRed *>()->isVisible());
            QVERIFY(!c.findChild<TiraAviso *>(QStringLiteral("avisoCopia"))->isVisible());
        }
    }

    void unaLinea_data()
    {
        QTest::addColumn<QString>("libres");
        QTest::addColumn<QString>("esperado");
        // The expected size is built with Formato::tamano, so these rows check that the right
        // number reaches the label and not how sizes are written. An empty text stands for a phone
        // that gave no reading, which must show a dash and not a zero.
        QTest::newRow("con espacio") << QStringLiteral("64000000000") << QStringLiteral("· ") + Formato::tamano(64000000000LL) + QStringLiteral(" libres");
        QTest::newRow("sin dato") << QString() << QStringLiteral("· — libres");
    }

    void unaLinea()
    {
        QFETCH(QString, libres);
        QFETCH(QString, esperado);
        // A QLabel left to guess its format would take this name for rich text and show a bold
        // "Ana". The tags make that mistake visible, in the one-line form and again in the device
        // card.
        IPhoneFalso i = iphone(kA, QStringLiteral("<b>Ana</b>"));
        i.libres = libres;
        auto m = modeloCon({i});
        QVERIFY(m);
        Cabecera &c = *new Cabecera(*m, Diario::compartido());
        c.ponerSeccion(Seccion::fotos);
        auto marco = enVentana(&c);
        QCOMPARE(c.forma(), Cabecera::Forma::unaLinea);
        auto *principal = c.findChild<QLabel *>(QStringLiteral("principal"));
        // A device name is the phone's text, shown as it is.
        QCOMPARE(principal->text(), QStringLiteral("<b>Ana</b>"));
        QCOMPARE(principal->textFormat(), Qt::PlainText);
        QCOMPARE(colorDeTexto(principal), Colores::texto());
        QCOMPARE(c.findChild<QLabel *>(QStringLiteral("secundario"))->text(), esperado);
        QCOMPARE(c.findChild<QLabel *>(QStringLiteral("seccion"))->text(), QStringLiteral("Fotos"));
        QVERIFY(!c.findChild<TarjetaDispositivo *>()->isVisible());

        // The home section grows it into the full header: the bell alone on
        // its row, no section title, the device card below.
        c.ponerSeccion(Seccion::resumen);
        // The same header object changes form, so labels found earlier stay valid. Events are
        // processed first because the positions compared below come from the new layout.
        QApplication::processEvents();
        QCOMPARE(c.forma(), Cabecera::Forma::completa);
        QVERIFY(!principal->isVisible());
        QVERIFY(!c.findChild<QLabel *>(QStringLiteral("seccion"))->isVisible());
        auto *tarjeta = c.findChild<TarjetaDispositivo *>();
        QVERIFY(tarjeta->isVisible());
        QVERIFY(tarjeta->y() > c.avisos()->geometry().bottom());
        QCOMPARE(c.avisos()->geometry().right() + 1, c.width());
        QCOMPARE(c.findChild<QLabel *>(QStringLiteral("nombre"))->text(), QStringLiteral("<b>Ana</b>"));
        QCOMPARE(c.findChild<QLabel *>(QStringLiteral("nombre"))->textFormat(), Qt::PlainText);
    }

    void lineaDeDetalle_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("con capacidad") << QStringLiteral("128000000000")
                                       << QStringLiteral("iPhone 13 · iOS 17.5 · ") + Formato::tamano(128000000000LL)
                                              + QStringLiteral(" de capacidad");
        // Without a total, the whole last part goes, its separator included, so the line must not
        // end in a loose "·".
        QTest::newRow("sin capacidad") << QString() << QStringLiteral("iPhone 13 · iOS 17.5");
    }

    void lineaDeDetalle()
    {
        QFETCH(QString, total);
        QFETCH(QString, esperado);
        IPhoneFalso i = iphone(kA, QStringLiteral("Ana"));
        i.total = total;
        auto m = modeloCon({i});
        QVERIFY(m);
        // Checks the assumption behind the expected texts: the default device type of the fake has
        // to resolve to this name, or the comparison of the detail line would fail for an
        // unrelated reason.
        QCOMPARE(m->seleccionado()->modelo(), QStringLiteral("iPhone 13"));
        Cabecera &c = *new Cabecera(*m, Diario::compartido());
        // No section is set here or in the gauge tests. A new header starts in the home section,
        // the one that shows the cards.
        auto marco = enVentana(&c);
        QCOMPARE(c.findChild<QLabel *>(QStringLiteral("detalle"))->text(), esperado);
        auto *espacio = medidor(&c, "espacio");
        // Used space needs both readings. With the total missing, the gauge has neither its "de …"
        // foot nor a proportion, even though the free space is still known.
        QCOMPARE(espacio->pie().has_value(), !total.isEmpty());
        QCOMPARE(espacio->proporcion().has_value(), !total.isEmpty());
    }

    void bateria_data()
    {
        QTest::addColumn<QString>("carga");
        QTest::addColumn<bool>("cargando");
        QTest::addColumn<QString>("simbolo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<double>("barra");       // -1: no bar
        QTest::addColumn<QColor>("color");

        // Red ends just below 20: 19 is red and 20 is already green. The plain literals work for
        // QString columns because QtTest converts them, reading them as UTF-8.
        QTest::newRow("19 % en rojo") << "19" << false << "battery.50" << "Batería" << "19%" << 0.19 << Colores::rojo();
        QTest::newRow("20 % en verde") << "20" << false << "battery.50" << "Batería" << "20%" << 0.20 << Colores::verde();
        QTest::newRow("llena") << "100" << false << "battery.50" << "Batería" << "100%" << 1.0 << Colores::verde();
        QTest::newRow("cargando") << "55" << true << "battery.100.bolt" << "Batería (cargando)" << "55%" << 0.55
                                  << Colores::verde();
        // The symbol follows the charging flag alone, not the level.
        QTest::newRow("cargando al 5 %") << "5" << true << "battery.100.bolt" << "Batería (cargando)" << "5%" << 0.05
                                         << Colores::rojo();
        // No reading gives a dash and no bar. The colour is an empty placeholder, since bateria()
        // compares it only when a bar is expected.
        QTest::newRow("sin dato") << "" << false << "battery.50" << "Batería" << "—" << -1.0 << QColor();
    }

    void bateria()
    {
        QFETCH(QString, carga);
        QFETCH(bool, cargando);
        QFETCH(QString, simbolo);
        QFETCH(QString, titulo);
        QFETCH(QString, valor);
        QFETCH(double, barra);
        QFETCH(QColor, color);
        IPhoneFalso i = iphone(kA, QStringLiteral("Ana"));
        i.bateria = carga;
        i.cargando = cargando ? QStringLiteral("true") : QStringLiteral("false");
        auto m = modeloCon({i});
        QVERIFY(m);
        Cabecera &c = *new Cabecera(*m, Diario::compartido());
        auto marco = enVentana(&c);
        Medidor *b = medidor(&c, "bateria");
        QCOMPARE(b->icono(), simbolo);
        QCOMPARE(b->titulo(), titulo);
        QCOMPARE(b->texto(), valor);
        QCOMPARE(b->findChild<QProgressBar *>()->isVisible(), barra >= 0);
        if (barra >= 0) {
            // QCOMPARE compares doubles with a relative tolerance, so 55 divided by 100 need not
            // match the literal 0.55 bit for bit.
            QCOMPARE(*b->proporcion(), barra);
            QCOMPARE(b->color(), color);
        }
        QVERIFY(!b->pie());
    }

    void espacio_data()
    {
        QTest::addColumn<QString>("libres");
        QTest::addColumn<QString>("total");
        QTest::addColumn<double>("usado");       // -1: no bar
        QTest::addColumn<QColor>("color");

        // The bar shows what is used, though the text shows what is free: (128 - 64) / 128 = 0.5.
        QTest::newRow("la mitad") << "64000000000" << "128000000000" << 0.5 << Colores::azul();
        // The limit itself is still blue. With 8,000,000,000 of 100,000,000,000 free, exactly 0.92
        // is used; one byte less free, as in the next row, gives 0.92000000001 and turns the bar
        // red.
        QTest::newRow("0,92 justo es azul") << "8000000000" << "100000000000" << 0.92 << Colores::azul();
        QTest::newRow("por encima de 0,92 es rojo") << "7999999999" << "100000000000" << 0.92000000001 << Colores::rojo();
        // Zero free bytes is a real reading, so the text is the size of 0 and not the dash used
        // for a missing one.
        QTest::newRow("lleno") << "0" << "100000000000" << 1.0 << Colores::rojo();
        QTest::newRow("sin libres") << "" << "128000000000" << -1.0 << QColor();
        QTest::newRow("sin capacidad") << "64000000000" << "" << -1.0 << QColor();
        // Both values are read here, so the text and the foot show sizes, but a total of zero
        // leaves nothing to divide by and there must be no bar.
        QTest::newRow("capacidad cero") << "0" << "0" << -1.0 << QColor();
    }

    void espacio()
    {
        QFETCH(QString, libres);
        QFETCH(QString, total);
        QFETCH(double, usado);
        QFETCH(QColor, color);
        IPhoneFalso i = iphone(kA, QStringLiteral("Ana"));
        i.libres = libres;
        i.total = total;
        auto m = modeloCon({i});
        QVERIFY(m);
        Cabecera &c = *new Cabecera(*m, Diario::compartido());
        auto marco = enVentana(&c);
        Medidor *e = medidor(&c, "espacio");
        QCOMPARE(e->icono(), QStringLiteral("internaldrive"));
        QCOMPARE(e->titulo(), QStringLiteral("Espacio libre"));
        QCOMPARE(e->texto(), libres.isEmpty() ? QStringLiteral("—") : Formato::tamano(libres.toLongLong()));
        QCOMPARE(e->pie(), total.isEmpty() ? std::nullopt
                                           : std::optional(QStringLiteral("de ") + Formato::tamano(total.toLongLong())));
        QCOMPARE(e->findChild<QProgressBar *>()->isVisible(), usado >= 0);
        if (usado >= 0) {
            // The two rows around the limit differ by 1e-11, less than this tolerance, so it is
            // the colour below that tells them apart.
            QVERIFY(std::abs(*e->proporcion() - usado) < 1e-9);
            QCOMPARE(e->color(), color);
        }
    }

    void salud_data()
    {
        QTest::addColumn<int>("salud");          // -1: not read
        QTest::addColumn<int>("ciclos");         // -1: not read
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("pie");

        // Orange ends just below 80: 79 is orange and 80 is green.
        QTest::newRow("79 % en naranja") << 79 << 512 << "79%" << Colores::naranja() << "512 ciclos";
        QTest::newRow("80 % en verde") << 80 << 300 << "80%" << Colores::verde() << "300 ciclos";
        QTest::newRow("sin ciclos") << 95 << -1 << "95%" << Colores::verde() << "";
        // Cycles alone do not bring the gauge up. With the health unread it stays hidden, and
        // salud() stops after checking that, so the remaining columns are placeholders.
        QTest::newRow("sin leer") << -1 << 120 << "" << QColor() << "";
    }

    void salud()
    {
        QFETCH(int, salud);
        QFETCH(int, ciclos);
        QFETCH(QString, valor);
        QFETCH(QColor, color);
        QFETCH(QString, pie);
        auto m = modeloCon({iphone(kA, QStringLiteral("Ana"))});
        QVERIFY(m);
        Cabecera &c = *new Cabecera(*m, Diario::compartido());
        auto marco = enVentana(&c);
        // Health and cycles are set after the header is on screen, which checks that it follows
        // later changes of the model and not just the state it was built with.
        if (salud >= 0)
            m->ponerBateriaSalud(salud);
        if (ciclos >= 0)
            m->ponerBateriaCiclos(ciclos);
        QApplication::processEvents();
        Medidor *s = medidor(&c, "salud");
        QCOMPARE(s->isVisible(), salud >= 0);
        if (salud < 0)
            return;
        QCOMPARE(s->icono(), QStringLiteral("heart.text.square"));
        QCOMPARE(s->titulo(), QStringLiteral("Salud de la batería"));
        QCOMPARE(s->texto(), valor);
        QCOMPARE(*s->proporcion(), salud / 100.0);
        QCOMPARE(s->color(), color);
        // A missing foot and an empty one compare as equal here, which lets the row without cycles
        // use an empty text.
        QCOMPARE(s->pie().value_or(QString()), pie);
    }

    void selector()
    {
        auto m = modeloCon({iphone(kA, QStringLiteral("Ana"))});
        QVERIFY(m);
        Cabecera &c = *new Cabecera(*m, Diario::compartido());
        auto marco = enVentana(&c);
        auto *lista = c.findChild<QComboBox *>(QStringLiteral("selector"));
        QVERIFY(!lista->isVisible());

        // A second iPhone plugged in brings the picker, listing both.
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        QSignalSpy busqueda(m.get(), &Modelo::busquedaTerminada);
        m->refrescar(true);
        QVERIFY(esperar(busqueda));
        // The battery reading of the search's own checks must not land on top
        // of the health set below.
        QVERIFY(EsperaDelModelo::enCalma(*m));
        QApplication::processEvents();
        QVERIFY(lista->isVisible());
        QCOMPARE(lista->width(), TarjetaDispositivo::anchoSelector);
        QCOMPARE(lista->count(), 2);
        QCOMPARE(lista->itemText(0), QStringLiteral("Ana"));
        QCOMPARE(lista->itemText(1), QStringLiteral("Berta"));
        // The phone already selected stays selected when another one appears.
        QCOMPARE(lista->currentText(), QStringLiteral("Ana"));

        // Gives the first iPhone apps and a health value, so there is something to lose when the
        // selection changes.
        m->ponerApps({unaApp()});
        m->ponerBateriaSalud(88);
        QApplication::processEvents();
        QVERIFY(medidor(&c, "salud")->isVisible());

        // The user's pick switches at once, empties the apps and drops the
        // health gauge until the new iPhone's health is read.
        lista->setFocus();
        // A real key press goes through the combo box's own handling, as a user's would, instead
        // of setting the index from code. Down moves from row 0, Ana, to row 1, Berta.
        QTest::keyClick(lista, Qt::Key_Down);
        QApplication::processEvents();
        QCOMPARE(m->seleccionado()->id, kB);
        QVERIFY(m->apps().isEmpty());
        QVERIFY(!m->bateriaSalud());
        QCOMPARE(c.findChild<QLabel *>(QStringLiteral("nombre"))->text(), QStringLiteral("Berta"));
        QCOMPARE(lista->currentText(), QStringLiteral("Berta"));
        QVERIFY(!medidor(&c, "salud")->isVisible());

        // A change of the selection from elsewhere moves the picker with it.
        m->elegir(kA);
        QApplication::processEvents();
        QCOMPARE(lista->currentText(), QStringLiteral("Ana"));
    }

    void red_data()
    {
        QTest::addColumn<InfoRed>("red");
        QTest::addColumn<bool>("hayAlgo");
        QTest::addColumn<QString>("operador");
        QTest::addColumn<QString>("simboloOperador");
        QTest::addColumn<bool>("operadorMalo");
        QTest::addColumn<QString>("sim");
        QTest::addColumn<QString>("simboloSim");
        QTest::addColumn<bool>("simMala");
        QTest::addColumn<QString>("wifi");
        QTest::addColumn<bool>("wifiMalo");

        const InfoRed buena = redBuena();
        QTest::newRow("todo bien") << buena << false << "Movistar" << "antenna.radiowaves.left.and.right" << false
                                   << "Lista" << "simcard" << false << "Encendido" << false;
        // Airplane mode takes over the operator's place, text and symbol, although "Movistar" is
        // still set underneath. The SIM and WiFi values keep their own state.
        InfoRed avion = buena;
        avion.avion = true;
        QTest::newRow("modo avión manda") << avion << true << "Modo avión" << "airplane" << true << "Lista"
                                          << "simcard" << false << "Encendido" << false;
        // An empty operator is replaced by "Sin red", while "Desconocido" in the next row is shown
        // as it came. Both count as a warning.
        InfoRed sinOperador = buena;
        sinOperador.operador.clear();
        QTest::newRow("sin operador") << sinOperador << true << "Sin red" << "antenna.radiowaves.left.and.right"
                                      << true << "Lista" << "simcard" << false << "Encendido" << false;
        InfoRed desconocido = buena;
        desconocido.operador = QStringLiteral("Desconocido");
        QTest::newRow("operador desconocido") << desconocido << true << "Desconocido"
                                              << "antenna.radiowaves.left.and.right" << true << "Lista" << "simcard"
                                              << false << "Encendido" << false;
        InfoRed casiDesconocido = buena;
        casiDesconocido.operador = QStringLiteral("desconocido");
        QTest::newRow("solo «Desconocido» exacto") << casiDesconocido << false << "desconocido"
                                                   << "antenna.radiowaves.left.and.right" << false << "Lista"
                                                   << "simcard" << false << "Encendido" << false;
        // The SIM test looks for "lista" anywhere in the text and ignores case, unlike the
        // operator test, which wants the exact word. The label keeps the original spelling.
        InfoRed simDentro = buena;
        simDentro.simEstado = QStringLiteral("SIM LISTA PARA USAR");
        QTest::newRow("«lista» en mayúsculas y dentro") << simDentro << false << "Movistar"
                                                         << "antenna.radiowaves.left.and.right" << false
                                                         << "SIM LISTA PARA USAR" << "simcard" << false << "Encendido"
                                                         << false;
        InfoRed sinSim = buena;
        sinSim.simEstado = QStringLiteral("Sin tarjeta");
        QTest::newRow("SIM no lista") << sinSim << true << "Movistar" << "antenna.radiowaves.left.and.right" << false
                                      << "Sin tarjeta" << "simcard.fill" << true << "Encendido" << false;
        InfoRed simVacia = buena;
        simVacia.simEstado.clear();
        QTest::newRow("SIM sin estado") << simVacia << true << "Movistar" << "antenna.radiowaves.left.and.right"
                                        << false << "—" << "simcard.fill" << true << "Encendido" << false;
        InfoRed sinWifi = buena;
        sinWifi.wifiOn = false;
        QTest::newRow("WiFi apagado") << sinWifi << true << "Movistar" << "antenna.radiowaves.left.and.right" << false
                                      << "Lista" << "simcard" << false << "Apagado" << true;
    }

    void red()
    {
        QFETCH(InfoRed, red);
        QFETCH(bool, hayAlgo);
        QFETCH(QString, operador);
        QFETCH(QString, simboloOperador);
        QFETCH(bool, operadorMalo);
        QFETCH(QString, sim);
        QFETCH(QString, simboloSim);
        QFETCH(bool, simMala);
        QFETCH(QString, wifi);
        QFETCH(bool, wifiMalo);

        // The same rows check the static function and the card, so the decision to warn and the
        // warning on screen cannot drift apart.
        QCOMPARE(TarjetaRed::hayAlgo(red), hayAlgo);
        TarjetaRed tarjeta;
        tarjeta.mostrar(red);
        tarjeta.resize(700, tarjeta.sizeHint().height());
        tarjeta.show();
        QCOMPARE(tarjeta.findChild<QWidget *>(QStringLiteral("aviso"))->isVisible(), hayAlgo);
        // The border is the warning red at 45 %, or nothing at all.
        QCOMPARE(tarjeta.borde().rgb(), Colores::rojoAviso().rgb());
        QVERIFY(std::abs(tarjeta.borde().alphaF() - (hayAlgo ? 0.45 : 0.0)) < 0.01);

        // The labels follow a naming pattern: the value is under the plain name and its picture
        // under the name plus "-simbolo", with the symbol's name kept in a property because a
        // drawn image cannot be compared by name. A failed check inside leaves just this lambda,
        // so the later calls still run.
        auto comprobar = [&](const char *nombre, const QString &valor, const QString &simbolo, bool malo) {
            auto *etiqueta = tarjeta.findChild<QLabel *>(QString::fromLatin1(nombre));
            QVERIFY(etiqueta);
            QCOMPARE(etiqueta->text(), valor);
            QCOMPARE(etiqueta->textFormat(), Qt::PlainText);
            QCOMPARE(colorDeTexto(etiqueta), malo ? Colores::rojoAviso() : Colores::texto());
            if (!simbolo.isEmpty()) {
                auto *s = tarjeta.findChild<QLabel *>(QString::fromLatin1(nombre) + QStringLiteral("-simbolo"));
                QCOMPARE(s->property("simbolo").toString(), simbolo);
            }
        };
        comprobar("operador", operador, simboloOperador, operadorMalo);
        comprobar("sim", sim, simboloSim, simMala);
        comprobar("wifi", wifi, red.wifiOn ? QStringLiteral("wifi") : QStringLiteral("wifi.slash"), wifiMalo);

        auto *telefono = tarjeta.findChild<QLabel *>(QStringLiteral("operador-extra"));
        QCOMPARE(telefono->isVisible(), !red.telefono.isEmpty());
        QCOMPARE(telefono->text(), red.telefono);
    }

    void tarjetaRedSoloConDatos()
    {
        auto m = modeloCon({iphone(kA, QStringLiteral("Ana"))});
        QVERIFY(m);
        Cabecera &c = *new Cabecera(*m, Diario::compartido());
        auto marco = enVentana(&c);
        auto *tarjeta = c.findChild<TarjetaRed *>();
        // A connected iPhone is not enough: the card waits until the model holds network data.
        QVERIFY(!tarjeta->isVisible());
        m->ponerRed(redBuena());
        QApplication::processEvents();
        QVERIFY(tarjeta->isVisible());
        QVERIFY(tarjeta->y() > c.findChild<TarjetaDispositivo *>()->geometry().bottom());
        // Only the home section shows it.
        c.ponerSeccion(Seccion::apps);
        // Events are not processed in between, so ponerSeccion() has to hide the card before it
        // returns.
        QVERIFY(!tarjeta->isVisible());
    }

    void tiras_data()
    {
        QTest::addColumn<bool>("sinAcceso");
        QTest::addColumn<int>("dias");           // age of the backup; -1: there is none
        QTest::addColumn<QString>("copia");      // empty: no backup strip

        const QString kSinCopia = QStringLiteral("No tienes ninguna copia de seguridad de este iPhone. Si se pierde o "
                                                 "se rompe, pierdes mensajes, WhatsApp, contactos y notas.");
        // The backup warning starts at 14 days: 13 gives no strip, 14 gives one with the number of
        // days. A missing backup has a text of its own, told apart by -1, as 0 means a backup made
        // today.
        QTest::newRow("copia de 13 días") << false << 13 << QString();
        QTest::newRow("copia de 14 días") << false << 14 << QStringLiteral("La última copia de seguridad es de hace 14 días.");
        QTest::newRow("copia de hoy") << false << 0 << QString();
        QTest::newRow("sin copia") << false << -1 << kSinCopia;
        QTest::newRow("sin acceso y copia vieja") << true << 30
                                                  << QStringLiteral("La última copia de seguridad es de hace 30 días.");
        QTest::newRow("sin acceso, copia al día") << true << 2 << QString();
    }

    void tiras()
    {
        QFETCH(bool, sinAcceso);
        QFETCH(int, dias);
        QFETCH(QString, copia);
        auto m = modeloCon({iphone(kA, QStringLiteral("Ana"))});
        QVERIFY(m);
        if (dias >= 0) {
            // A backup is recognised by Manifest.db inside a folder named after the iPhone's id,
            // and its age comes from that file's modification date. The file must be written
            // before it is dated, since writing would set the date anew. The days are counted back
            // from the bench's own time.
            const QString manifiesto = m->carpetaCopias() + QLatin1Char('/') + kA + QStringLiteral("/Manifest.db");
            banco->escribirFichero(manifiesto);
            banco->ponerFechaModificacion(manifiesto, banco->hora().addDays(-dias));
        }
        // The file appears after the model has finished its first search, so the test must wait
        // for the backups to be read before building a header on them. The row without a backup
        // waits as well.
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        const QString kAcceso = QStringLiteral("El iPhone no me deja entrar. Desbloquéalo y, si te lo pregunta, toca «Confiar».");
        if (sinAcceso)
            m->ponerAvisoAcceso(kAcceso);
        Cabecera &c = *new Cabecera(*m, Diario::compartido());
        auto marco = enVentana(&c);
        auto *acceso = c.findChild<TiraAviso *>(QStringLiteral("avisoAcceso"));
        auto *tiraCopia = c.findChild<TiraAviso *>(QStringLiteral("avisoCopia"));
        QCOMPARE(acceso->isVisible(), sinAcceso);
        QCOMPARE(tiraCopia->isVisible(), !copia.isEmpty());
        if (sinAcceso) {
            QCOMPARE(acceso->texto(), kAcceso);
            QCOMPARE(acceso->color(), Colores::naranja());
        }
        if (!copia.isEmpty()) {
            QCOMPARE(tiraCopia->texto(), copia);
            QCOMPARE(tiraCopia->color(), Colores::naranja());
        }
        // Both at once: the access warning first.
        if (sinAcceso && !copia.isEmpty())
            QVERIFY(acceso->geometry().bottom() < tiraCopia->y());

        // The one-line form carries no strips.
        c.ponerSeccion(Seccion::apps);
        QVERIFY(!acceso->isVisible());
        QVERIFY(!tiraCopia->isVisible());
    }

    // Renders the header in its usual states into /tmp for a person to look at.
    void capturas()
    {
        // Nothing about the look is checked here; the test fails only if a model is not ready or
        // an image cannot be saved.
        IPhoneFalso ana = iphone(kA, QStringLiteral("iPhone de Ana"));
        ana.bateria = QStringLiteral("76");
        ana.cargando = QStringLiteral("true");
        auto m = modeloCon({ana});
        QVERIFY(m);
        const QString manifiesto = m->carpetaCopias() + QLatin1Char('/') + kA + QStringLiteral("/Manifest.db");
        banco->escribirFichero(manifiesto);
        banco->ponerFechaModificacion(manifiesto, banco->hora().addDays(-2));
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        m->ponerBateriaSalud(91);
        m->ponerBateriaCiclos(214);
        m->ponerRed(redBuena());
        {
            Cabecera &c = *new Cabecera(*m, Diario::compartido());
            auto marco = enVentana(&c);
            QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("cabecera-un-iphone.png"))));
        }
        {
            Cabecera &c = *new Cabecera(*m, Diario::compartido());
            c.ponerSeccion(Seccion::fotos);
            auto marco = enVentana(&c);
            QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("cabecera-una-linea.png"))));
        }
        {
            // The pictures of the first model are already taken when the bench is given an empty
            // list. The blocks make each header and frame go away before the next one is built.
            auto vacio = modeloCon({});
            QVERIFY(vacio);
            Cabecera &c = *new Cabecera(*vacio, Diario::compartido());
            c.ponerSeccion(Seccion::copias);
            auto marco = enVentana(&c);
            QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("cabecera-sin-iphone.png"))));
        }

        IPhoneFalso berta = iphone(kB, QStringLiteral("iPhone de Berta"));
        berta.tipo = QStringLiteral("iPhone12,1");
        // The values lie beyond the limits tested above: 12 % battery is under 20, 61 of 64 GB
        // used is about 0.95 and over 0.92, and the health of 77 set below is under 80.
        berta.bateria = QStringLiteral("12");
        berta.libres = QStringLiteral("3000000000");
        berta.total = QStringLiteral("64000000000");
        auto otro = modeloCon({berta, ana});
        QVERIFY(otro);
        otro->ponerBateriaSalud(77);
        otro->ponerBateriaCiclos(1043);
        InfoRed avion = redBuena();
        avion.avion = true;
        avion.wifiOn = false;
        otro->ponerRed(avion);
        otro->ponerAvisoAcceso(QStringLiteral("El iPhone no me deja entrar. Desbloquéalo y, si te lo pregunta, toca «Confiar»."));
        // The task is started before the header is built and is left running, so the Diario is not
        // empty in this picture. cleanup() resets the Diario afterwards.
        Diario::compartido().empezar(QStringLiteral("Copia de seguridad completa"));
        Cabecera &c = *new Cabecera(*otro, Diario::compartido());
        auto marco = enVentana(&c);
        QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("cabecera-bateria-baja.png"))));
    }
};

// Supplies main() with a QApplication, which exists before initTestCase() uses qApp. The moc
// output is included after it because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(PruebaCabecera)
#include "tst_cabecera.moc"
