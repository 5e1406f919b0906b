#include "AlmacenEnMemoria.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "Capturas.h"
#include "CopiaDePrueba.h"
#include "EsperaDelModelo.h"
#include "FilaAparte.h"
#include "GrupoComunOcupado.h"
#include "NoFichero.h"

#include "contacts/vistas/PanelContactos.h"
#include "core/Herramientas.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "photos/vistas/PanelLimpieza.h"
#include "security/vistas/VistaVender.h"
#include "platform/Entorno.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/ListaSecciones.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/Cabecera.h"
#include "ui/vistas/paginas/PanelCopias.h"
#include "ui/vistas/PanelTarea.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/TiraAviso.h"
#include "updates/Actualizador.h"
#include "ventana/BarraLateral.h"
#include "ventana/VistaFaltanHerramientas.h"
#include "ventana/VistaPrincipal.h"
#include "ventana/VistaSinIPhone.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// Makes the type known to Qt's meta-type system, which carries it through the table columns and
// QFETCH.
Q_DECLARE_METATYPE(Seccion)

namespace {

// Unscoped on purpose of use: the values go as plain ints into the table columns and into the
// member `mundo`, where -1 means no world is set up.
enum Mundo { faltan, sinIPhone, conIPhone };

const char *nombreMundo(int m)
{
    switch (m) {
    case faltan: return "faltan herramientas";
    case sinIPhone: return "sin iPhone";
    default: return "con iPhone";
    }
}

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// How the backup's state is not known.
enum { estadoDanado, estadoTuberia, estadoPorLeer };

QString nombreEstado(int e)
{
    switch (e) {
    case estadoDanado: return QStringLiteral("dañado");
    case estadoTuberia: return QStringLiteral("tubería");
    default: return QStringLiteral("sin leer");
    }
}

// The sections that cannot work without an iPhone; every other one can.
const QList<Seccion> conIPhoneNecesario = {Seccion::resumen, Seccion::apps,    Seccion::seguridad, Seccion::familia,
                                           Seccion::espacio, Seccion::pantalla, Seccion::control};

// Texts a person would see in `w`: visible labels and buttons.
QStringList textosVisibles(const QWidget *w)
{
    // `isVisibleTo` asks whether a child would show if `w` itself were shown, so this also works
    // on a view that is not on screen yet. Empty labels are skipped; a button without text still
    // adds an empty entry.
    QStringList t;
    for (const QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisibleTo(w) && !l->text().isEmpty())
            t << l->text();
    for (const QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(w))
            t << b->text();
    return t;
}

// Returns the first button with exactly this text, hidden or not, so callers that care about
// visibility check it themselves. Null when there is none.
QPushButton *boton(const QWidget *w, const QString &texto)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == texto)
            return b;
    return nullptr;
}

// What a test sheet shows: a label naming it and the sheet's own close button.
QWidget *vistaDePrueba(const QString &nombre, std::function<void()> cerrar)
{
    auto *w = new QWidget;
    auto *caja = new QVBoxLayout(w);
    auto *etiqueta = new QLabel(nombre);
    etiqueta->setObjectName(QStringLiteral("vista-de-prueba"));
    caja->addWidget(etiqueta);
    auto *b = new QPushButton(QStringLiteral("Cerrar"));
    // With the view as context the connection ends when the view does, so `cerrar` cannot be
    // called through a button already gone.
    QObject::connect(b, &QPushButton::clicked, w, cerrar);
    caja->addWidget(b);
    return w;
}

// Joins a sheet to the way of asking for it and the way of reading whether the request still
// stands. That lets `hoja` and `hojaSinVista` take the same steps whether the request lives in the
// window, as for apps, or in the model.
struct CasoHoja
{
    Hoja hoja;
    std::function<void(Modelo &, VistaPrincipal &)> pedir;
    std::function<bool(const Modelo &, const VistaPrincipal &)> pedida;
};

// The list is static, so the tables can carry a bare index and the tests can hold a reference to a
// case. For the report and the welcome, being asked for means that an optional holds a value; the
// others are plain flags.
const QList<CasoHoja> &casosHoja()
{
    static const QList<CasoHoja> casos = {
        {Hoja::apps, [](Modelo &, VistaPrincipal &v) { v.ponerVerApps(true); },
         [](const Modelo &, const VistaPrincipal &v) { return v.verApps(); }},
        {Hoja::informe, [](Modelo &m, VistaPrincipal &) { m.ponerInforme(Informe(QStringLiteral("Cómo está todo"))); },
         [](const Modelo &m, const VistaPrincipal &) { return m.informe().has_value(); }},
        {Hoja::vender, [](Modelo &m, VistaPrincipal &) { m.ponerVerVender(true); },
         [](const Modelo &m, const VistaPrincipal &) { return m.verVender(); }},
        {Hoja::bateria, [](Modelo &m, VistaPrincipal &) { m.ponerVerBateria(true); },
         [](const Modelo &m, const VistaPrincipal &) { return m.verBateria(); }},
        {Hoja::bienvenida,
         [](Modelo &m, VistaPrincipal &) {
             Dispositivo d;
             d.id = kUdid;
             d.nombre = QStringLiteral("iPhone de Ana");
             m.ponerIPhoneNuevo(d);
         },
         [](const Modelo &m, const VistaPrincipal &) { return m.iPhoneNuevo().has_value(); }},
        {Hoja::misDatos, [](Modelo &m, VistaPrincipal &) { m.ponerVerMisDatos(true); },
         [](const Modelo &m, const VistaPrincipal &) { return m.verMisDatos(); }},
        {Hoja::dormidas, [](Modelo &m, VistaPrincipal &) { m.ponerVerDormidas(true); },
         [](const Modelo &m, const VistaPrincipal &) { return m.verDormidas(); }},
        {Hoja::permisos, [](Modelo &m, VistaPrincipal &) { m.ponerVerPermisos(true); },
         [](const Modelo &m, const VistaPrincipal &) { return m.verPermisos(); }},
    };
    return casos;
}

// Serves both as part of the row names and as the text of the test sheet, which `hoja` compares to
// know that the right view was built.
const char *nombreHoja(Hoja h)
{
    switch (h) {
    case Hoja::apps: return "apps";
    case Hoja::informe: return "informe";
    case Hoja::vender: return "vender";
    case Hoja::bateria: return "batería";
    case Hoja::bienvenida: return "bienvenida";
    case Hoja::misDatos: return "mis datos";
    case Hoja::dormidas: return "dormidas";
    case Hoja::permisos: return "permisos";
    }
    return "";
}

enum Cierre { conEscape, conSuBoton, cerrandoLaVentana, desdeFuera };

} // namespace

// The members are declared bench, model, window, and so destroyed the other way round: the window
// goes before the model it refers to, and the model before the bench under it.
class PruebaVentana : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::unique_ptr<Modelo> modelo;
    std::unique_ptr<VistaPrincipal> ventana;
    std::shared_ptr<AutenticadorGuionado> autenticador;
    // The world now standing, or -1 for none. A test that changes the world by hand must update
    // it, or a later `prepararMundo` would keep a model that no longer fits.
    int mundo = -1;
    // Builds per section since the last `abrirVentana`, which clears it.
    QHash<Seccion, int> construidas;

    // A page for every section that names it, counting how often it is built.
    Fabricas paginasDePrueba()
    {
        Fabricas f;
        for (Seccion s : Seccion::todas()) {
            // The section is captured by value, since the factory is called long after the loop
            // has moved on. Each call makes a new label; the casts to QLabel elsewhere rely on
            // that.
            f.paginas.insert(s, [this, s](VistaPrincipal &) -> QWidget * {
                ++construidas[s];
                auto *p = new QLabel(QStringLiteral("Página de ") + s.titulo());
                // The shared name lets a test count how many pages are alive in the window.
                p->setObjectName(QStringLiteral("pagina"));
                return p;
            });
        }
        return f;
    }

    // `antesDelModelo` lays out the world's files before the model first looks.
    void prepararMundo(int nuevo, const std::function<void()> &antesDelModelo = {})
    {
        // The same world is kept to spare a new search. A caller with files to lay out gets a
        // rebuild even then, because the standing model has already looked.
        if (nuevo == mundo && modelo && !antesDelModelo)
            return;
        // The window goes first because it refers to the model. The old bench also goes before the
        // new one is made: assigning alone would build the second while the first was still alive.
        ventana.reset();
        modelo.reset();
        banco.reset();
        mundo = nuevo;
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        if (nuevo != faltan) {
            banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"),
                                   QStringLiteral("idevicebackup2"), QStringLiteral("pymobiledevice3")});
        }
        QList<IPhoneFalso> iphones;
        if (nuevo == conIPhone) {
            IPhoneFalso ana;
            ana.udid = kUdid;
            ana.nombre = QStringLiteral("iPhone de Ana");
            iphones << ana;
        }
        // Called with an empty list too, so the bench is told in every world which phones there
        // are.
        banco->conectarIPhones(iphones);
        // Runs once the tools and phones are in place and before the model exists, so whatever it
        // writes is there for the first reading.
        if (antesDelModelo)
            antesDelModelo();
        modelo = std::make_unique<Modelo>();
        // The spy is attached before control goes back to the event loop, so the end of a search
        // that finishes in a later turn is not missed.
        QSignalSpy fin(modelo.get(), &Modelo::busquedaTerminada);
        QVERIFY(esperar(fin));
        // Checks that the world came out as asked: tools found in all but `faltan`, and a phone
        // selected just in `conIPhone`. Otherwise a later failure would be blamed on the window.
        QCOMPARE(Herramientas::todoListo(), nuevo != faltan);
        QCOMPARE(modelo->seleccionado().has_value(), nuevo == conIPhone);
    }

    void abrirVentana(Fabricas f)
    {
        ventana.reset();
        // Cleared before the window is made, so that the page for its first section counts as
        // build number one.
        construidas.clear();
        ventana = std::make_unique<VistaPrincipal>(*modelo, std::move(f));
        // The window asks through its own prompt; here the right password is
        // typed at once.
        Cerradura::ponerPedirContrasena([](QString) -> QCoro::Task<std::optional<QString>> {
            // The lambda captures nothing, so the coroutine made from it holds no reference that
            // could end before it does.
            co_return QStringLiteral("clave");
        });
        // The smallest size allowed, where content has the least room.
        ventana->resize(VistaPrincipal::anchoMinimo, VistaPrincipal::altoMinimo);
        ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get(), kEsperaMaxima));
        // Being exposed is not enough: the password is answered by a coroutine, so the lock may
        // open a few turns later. Tests start with it already open.
        QTRY_VERIFY(ventana->cerradura().abierta());
    }

    // The window is always new, but the model stays when the world is the same. What one test
    // leaves set in the model is therefore what the next one finds.
    void montar(int nuevo, Fabricas f)
    {
        prepararMundo(nuevo);
        abrirVentana(std::move(f));
    }

    void montar(int nuevo) { montar(nuevo, paginasDePrueba()); }

    // Null both when the section has no page and when there is one that another content hides, so
    // callers can ask one question for either case.
    QWidget *paginaVisible() const
    {
        QWidget *p = ventana->pagina();
        return p && p->isVisibleTo(ventana.get()) ? p : nullptr;
    }

    // The rectangle is in the coordinates of the list's viewport, which is why clicks on it are
    // sent to `viewport()` and not to the list.
    QRect filaDe(Seccion s) const
    {
        QListView &lista = ventana->barra().vista();
        return lista.visualRect(ventana->barra().lista().indiceDe(s));
    }

    // Shortcuts are handled in the active window, and being exposed does not make a window active,
    // so tests that send them call this after `montar`.
    void activar()
    {
        ventana->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ventana.get(), kEsperaMaxima));
    }

    // Just this one sheet gets a view. Asking for another one opens nothing and puts its flag
    // back, as `hojaSinVista` checks.
    Fabricas conHoja(Hoja h)
    {
        Fabricas f = paginasDePrueba();
        // The sheet is captured by value because the factories live on in the window after this
        // function returns.
        f.hojas.insert(h, [h](VistaPrincipal &, std::function<void()> cerrar) {
            return vistaDePrueba(QString::fromUtf8(nombreHoja(h)), std::move(cerrar));
        });
        return f;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The theme is applied before there is any window, so every size measured later is taken
        // under it.
        Tema::aplicar(*qApp);
        // Put in place before the first window, whose lock may ask for it.
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
    }

    void cleanupTestCase()
    {
        // Window, model and bench go first, and the prompt and the authenticator after them, so no
        // living lock is left without what it asks through.
        ventana.reset();
        modelo.reset();
        banco.reset();
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
    }

    void tamanoMinimo()
    {
        montar(sinIPhone);
        QCOMPARE(ventana->minimumSize(), QSize(940, 700));
        // Asks for less than the minimum on both sides: Qt holds a top-level window to its minimum
        // size, so both dimensions must stay at or above it.
        ventana->resize(600, 400);
        QVERIFY(ventana->width() >= 940);
        QVERIFY(ventana->height() >= 700);
        const QWidget &barra = ventana->barra();
        // As wide as its rows need to show every title beside its shortcut,
        // and never narrower than 205 nor capped below 250.
        const int necesario = BarraLateral::anchoNecesario();
        // A need of 200 gives 205, 250 and 218 for minimum, maximum and starting width; 230 gives
        // 230, 250 and 230; 260 gives 260 for all three.
        QVERIFY(necesario > 0);
        QCOMPARE(barra.minimumWidth(), std::max(205, necesario));
        QCOMPARE(barra.maximumWidth(), std::max(250, necesario));
        QCOMPARE(barra.width(), std::max(218, necesario));
    }

    // The first rule that holds decides: a missing tool covers every section;
    // then, without an iPhone, the seven sections that need one show the
    // search page; everything else shows its own page.
    void contenido_data()
    {
        QTest::addColumn<int>("mundo");
        QTest::addColumn<Seccion>("seccion");
        QTest::addColumn<int>("esperado");
        // The world is the outer loop because `contenido` sets up again when it changes: nested
        // the other way, nearly every row would start a new model and a new window.
        for (int m : {faltan, sinIPhone, conIPhone}) {
            for (Seccion s : Seccion::todas()) {
                VistaPrincipal::Contenido c = VistaPrincipal::Contenido::pagina;
                // Checked before the section, so missing tools cover even the sections that could
                // work without a phone.
                if (m == faltan)
                    c = VistaPrincipal::Contenido::faltanHerramientas;
                else if (m == sinIPhone && conIPhoneNecesario.contains(s))
                    c = VistaPrincipal::Contenido::sinIPhone;
                // The content is stored as an int, which the test compares after the same cast.
                QTest::addRow("%s, %s", nombreMundo(m), qPrintable(s.titulo())) << m << s << int(c);
            }
        }
    }

    void contenido()
    {
        QFETCH(int, mundo);
        QFETCH(Seccion, seccion);
        QFETCH(int, esperado);
        // The fetched column hides the member, hence `this->mundo`. Rows of one world share a
        // window, so each row also tests the passage from the section before it.
        if (mundo != this->mundo || !ventana)
            montar(mundo);
        ventana->ponerSeccion(seccion);
        QCOMPARE(int(ventana->contenido()), esperado);

        // Either view is made only when first wanted: one not made is not shown.
        const auto visible = [this](QWidget *w) { return w && w->isVisibleTo(ventana.get()); };
        // `findChild` gives null for a view not made yet, and the lambda counts null as not
        // visible.
        QCOMPARE(visible(ventana->findChild<VistaFaltanHerramientas *>()),
                 esperado == int(VistaPrincipal::Contenido::faltanHerramientas));
        QCOMPARE(visible(ventana->findChild<VistaSinIPhone *>()), esperado == int(VistaPrincipal::Contenido::sinIPhone));
        QWidget *pagina = paginaVisible();
        if (esperado == int(VistaPrincipal::Contenido::pagina)) {
            QVERIFY(pagina);
            // The cast holds because the pages in this window come from `paginasDePrueba`, which
            // makes labels.
            QCOMPARE(static_cast<QLabel *>(pagina)->text(), QStringLiteral("Página de ") + seccion.titulo());
        } else {
            QVERIFY(!pagina);
        }
        if (esperado == int(VistaPrincipal::Contenido::faltanHerramientas)) {
            QVERIFY(textosVisibles(ventana->findChild<VistaFaltanHerramientas *>()).contains(
                QStringLiteral("Esta app se apoya en libimobiledevice y pymobiledevice3, que no encuentro en el ordenador.")));
        }
    }

    void piezasDelAnalisis_data()
    {
        // The first three columns say what is found on the machine. The last holds just the
        // commands for the scan; those for pipx and pymobiledevice3 are added by the test.
        QTest::addColumn<bool>("conPipx");
        QTest::addColumn<bool>("conMvt");
        QTest::addColumn<bool>("conListas");
        QTest::addColumn<QStringList>("ordenesDeMvt");
        // "@" stands for the folder where the stand-ins are found.
        QTest::newRow("sin mvt ni listas")
            << false << false << false
            << QStringList{QStringLiteral("pipx install mvt"), QStringLiteral("~/.local/bin/mvt-ios download-iocs")};
        QTest::newRow("mvt sin listas") << false << true << false << QStringList{QStringLiteral("@/mvt-ios download-iocs")};
        // Lists without mvt call for the install alone, since there is nothing to download again.
        QTest::newRow("listas de un mvt quitado") << false << false << true << QStringList{QStringLiteral("pipx install mvt")};
        // With nothing lacking the expected list is empty, and the sentence about the scan must
        // then be hidden too.
        QTest::newRow("mvt con sus listas") << false << true << true << QStringList{};
        // Right after the set-up installed pipx, and nothing more.
        QTest::newRow("pipx ya está")
            << true << false << false
            << QStringList{QStringLiteral("pipx install mvt"), QStringLiteral("~/.local/bin/mvt-ios download-iocs")};
    }

    // While the pages wait for a tool family, the person is told in the same
    // go what the spyware scan lacks, found where mvt itself looks: mvt-ios
    // along the search list, its lists in its data folder. Only the steps
    // still to take are given: pipx found along the search list is not asked
    // for again, and mvt-ios found is named where it is.
    void piezasDelAnalisis()
    {
        QFETCH(bool, conPipx);
        QFETCH(bool, conMvt);
        // When false, a `notas.txt` is written to the same folder instead, so a folder that exists
        // with no list in it must not count as having the lists.
        QFETCH(bool, conListas);
        QFETCH(QStringList, ordenesDeMvt);
        // Set up by hand, because no world of `prepararMundo` has one tool family present and the
        // other missing.
        ventana.reset();
        modelo.reset();
        banco.reset();
        // Marks that no known world stands, so the next `prepararMundo` builds its own instead of
        // keeping this mixture.
        mundo = -1;
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        // One family complete and pymobiledevice3 absent: enough to bring up the page of missing
        // tools, with a single piece to name.
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"),
                               QStringLiteral("idevicebackup2")});
        if (conPipx)
            banco->instalarFalsos({QStringLiteral("pipx")});
        if (conMvt)
            banco->instalarFalsos({QStringLiteral("mvt-ios")});
        // A list with its name in capitals counts: mvt reads them so.
        banco->escribirFichero(Entorno::datosUsuario() + QStringLiteral("/mvt/indicators/")
                                   + (conListas ? QStringLiteral("pegasus.STIX2") : QStringLiteral("notas.txt")),
                               "{}");
        banco->conectarIPhones({});
        modelo = std::make_unique<Modelo>();
        QSignalSpy fin(modelo.get(), &Modelo::busquedaTerminada);
        QVERIFY(esperar(fin));
        abrirVentana(paginasDePrueba());
        QCOMPARE(int(ventana->contenido()), int(VistaPrincipal::Contenido::faltanHerramientas));
        auto *pagina = ventana->findChild<VistaFaltanHerramientas *>();
        QVERIFY(pagina && pagina->isVisible());
        // One label holds all the commands, one per line, so splitting it gives both the steps and
        // their order.
        const QStringList ordenes = pagina->findChild<QLabel *>(QStringLiteral("ordenes"))->text().split(QLatin1Char('\n'));
        QStringList esperadas;
        if (!conPipx)
            esperadas << QStringLiteral("sudo apt-get install pipx");
        esperadas << QStringLiteral("pipx install pymobiledevice3");
        // "@/mvt-ios download-iocs" loses its first character and gains the bench's folder in
        // front, so the page must name mvt-ios at the path where it was found.
        for (const QString &orden : ordenesDeMvt)
            esperadas << (orden.startsWith(QLatin1Char('@')) ? banco->bin() + orden.mid(1) : orden);
        QCOMPARE(ordenes, esperadas);
        QCOMPARE(pagina->findChild<QLabel *>(QStringLiteral("espias"))->isVisible(), !ordenesDeMvt.isEmpty());
        // Drawn at the smallest window size and at a larger one. The file name joins the row's
        // name and the width, so rows do not overwrite each other.
        for (const QSize tamano : {QSize(940, 700), QSize(1400, 1000)}) {
            ventana->resize(tamano);
            QVERIFY(ventana->grab().save(Capturas::ruta(QStringLiteral("faltan-%1-%2.png")
                                                            .arg(QString::fromUtf8(QTest::currentDataTag()))
                                                            .arg(tamano.width()))));
        }
        // Taken down here rather than left for the next test, window first as elsewhere.
        ventana.reset();
        modelo.reset();
        banco.reset();
    }

    void explicacionDeLoQueFalta_data()
    {
        QTest::addColumn<QStringList>("falta");
        QTest::addColumn<QStringList>("paraEspias");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("espias");
        QTest::addColumn<QString>("ordenes");
        QTest::addColumn<QString>("consejo");
        // Singular or plural follows the number of pieces, those for the scan included, not the
        // number of packages or commands: libimobiledevice alone takes two packages and still gets
        // "instalarla", while libimobiledevice with mvt gets "instalarlas".
        const QString paraUna = QStringLiteral("Para instalarla, escribe esto en un terminal y vuelve a abrir la app:");
        const QString paraVarias = QStringLiteral("Para instalarlas, escribe esto en un terminal y vuelve a abrir la app:");
        const QString mvt = QString::fromLatin1(Herramientas::kMvt);
        const QString listas = QString::fromLatin1(Herramientas::kListasMvt);
        QTest::newRow("las dos")
            << QStringList{QStringLiteral("libimobiledevice"), QStringLiteral("pymobiledevice3")} << QStringList{}
            << QStringLiteral(
                   "Esta app se apoya en libimobiledevice y pymobiledevice3, que no encuentro en el ordenador.")
            << QString()
            << QStringLiteral("sudo apt-get install libimobiledevice-utils usbmuxd\n"
                              "sudo apt-get install pipx\n"
                              "pipx install pymobiledevice3")
            << paraVarias;
        // A single name gets no "y", and pipx is still asked for, since it is what installs
        // pymobiledevice3.
        QTest::newRow("solo una, sin «y»")
            << QStringList{QStringLiteral("pymobiledevice3")} << QStringList{}
            << QStringLiteral("Esta app se apoya en pymobiledevice3, que no encuentro en el ordenador.") << QString()
            << QStringLiteral("sudo apt-get install pipx\npipx install pymobiledevice3") << paraUna;
        // No pipx line here: this family comes from apt alone.
        QTest::newRow("solo las de Debian")
            << QStringList{QStringLiteral("libimobiledevice")} << QStringList{}
            << QStringLiteral("Esta app se apoya en libimobiledevice, que no encuentro en el ordenador.") << QString()
            << QStringLiteral("sudo apt-get install libimobiledevice-utils usbmuxd") << paraUna;
        // What the scan lacks is installed in the same go, pipx asked for once.
        QTest::newRow("todo, mvt y sus listas también")
            << QStringList{QStringLiteral("libimobiledevice"), QStringLiteral("pymobiledevice3")}
            << QStringList{mvt, listas}
            << QStringLiteral(
                   "Esta app se apoya en libimobiledevice y pymobiledevice3, que no encuentro en el ordenador.")
            << QStringLiteral("Para buscar programas espía hacen falta también mvt y sus listas.")
            << QStringLiteral("sudo apt-get install libimobiledevice-utils usbmuxd\n"
                              "sudo apt-get install pipx\n"
                              "pipx install pymobiledevice3\n"
                              "pipx install mvt\n"
                              "~/.local/bin/mvt-ios download-iocs")
            << paraVarias;
        // The pipx line now comes from mvt, as pymobiledevice3 is not missing. The lists are not
        // lacking either, so no download follows, and one piece makes the verb "hace falta".
        QTest::newRow("las de Debian y mvt, con listas de antes")
            << QStringList{QStringLiteral("libimobiledevice")} << QStringList{mvt}
            << QStringLiteral("Esta app se apoya en libimobiledevice, que no encuentro en el ordenador.")
            << QStringLiteral("Para buscar programas espía hace falta también mvt.")
            << QStringLiteral("sudo apt-get install libimobiledevice-utils usbmuxd\n"
                              "sudo apt-get install pipx\n"
                              "pipx install mvt")
            << paraVarias;
        // The lists alone take the plural "hacen falta". No path for mvt-ios is given to the view
        // here, so the command names it under `~/.local/bin`.
        QTest::newRow("pymobiledevice3 y las listas de un mvt que está")
            << QStringList{QStringLiteral("pymobiledevice3")} << QStringList{listas}
            << QStringLiteral("Esta app se apoya en pymobiledevice3, que no encuentro en el ordenador.")
            << QStringLiteral("Para buscar programas espía hacen falta también las listas de mvt.")
            << QStringLiteral("sudo apt-get install pipx\npipx install pymobiledevice3\n~/.local/bin/mvt-ios download-iocs")
            << paraVarias;
    }

    void pasosQueQuedan_data()
    {
        QTest::addColumn<QStringList>("falta");
        QTest::addColumn<QStringList>("paraEspias");
        QTest::addColumn<bool>("pipx");
        QTest::addColumn<QString>("mvtIos");
        QTest::addColumn<QStringList>("ordenes");
        const QString listas = QString::fromLatin1(Herramientas::kListasMvt);
        // The home folder is asked for rather than written out, so the row holds wherever the
        // tests run. A path below it must come out shortened to `~`.
        const QString casa = Entorno::home();
        const QStringList pymobile{QStringLiteral("pymobiledevice3")};
        QTest::newRow("mvt en su carpeta de casa")
            << pymobile << QStringList{listas} << false << casa + QStringLiteral("/.local/bin/mvt-ios")
            << QStringList{QStringLiteral("sudo apt-get install pipx"), QStringLiteral("pipx install pymobiledevice3"),
                           QStringLiteral("~/.local/bin/mvt-ios download-iocs")};
        // With pipx present its install step is gone, and a path outside the home folder is kept
        // whole.
        QTest::newRow("mvt fuera de casa")
            << pymobile << QStringList{listas} << true << QStringLiteral("/usr/local/bin/mvt-ios")
            << QStringList{QStringLiteral("pipx install pymobiledevice3"),
                           QStringLiteral("/usr/local/bin/mvt-ios download-iocs")};
        // A terminal would split the path at the blank, or read "$" and "'".
        QTest::newRow("mvt en una carpeta con espacio")
            << pymobile << QStringList{listas} << true << casa + QStringLiteral("/mis cosas/$x'/mvt-ios")
            << QStringList{QStringLiteral("pipx install pymobiledevice3"),
                           QStringLiteral("~/'mis cosas/$x'\\''/mvt-ios' download-iocs")};
    }

    // mvt-ios found is named where it is, as a terminal takes it.
    void pasosQueQuedan()
    {
        QFETCH(QStringList, falta);
        QFETCH(QStringList, paraEspias);
        QFETCH(bool, pipx);
        QFETCH(QString, mvtIos);
        QFETCH(QStringList, ordenes);
        // For the quoted row, `~/` stays outside the quotes because a shell does not expand a
        // quoted tilde. The quote in the folder's name becomes `'\''`: close, an escaped quote,
        // open again. So `mis cosas/$x'/mvt-ios` is written `'mis cosas/$x'\''/mvt-ios'`.
        QCOMPARE(VistaFaltanHerramientas::instalar(falta, paraEspias, {pipx, mvtIos}), ordenes);
    }

    // The page names what is missing and gives the commands that install it,
    // ready to copy; there is no one to ask and nothing to press.
    void explicacionDeLoQueFalta()
    {
        QFETCH(QStringList, falta);
        QFETCH(QStringList, paraEspias);
        QFETCH(QString, texto);
        QFETCH(QString, espias);
        QFETCH(QString, ordenes);
        QFETCH(QString, consejo);
        // Built alone, without model or window, so each row controls exactly which pieces are
        // missing.
        VistaFaltanHerramientas vista(falta, paraEspias);
        const QStringList vistos = textosVisibles(&vista);
        QVERIFY2(vistos.contains(texto), qPrintable(vistos.join(QLatin1Char('|'))));
        // The label is there even with nothing to say about the scan; it is then hidden, and its
        // text is compared just when one is expected.
        auto *sobreEspias = vista.findChild<QLabel *>(QStringLiteral("espias"));
        QVERIFY(sobreEspias);
        QCOMPARE(sobreEspias->isVisibleTo(&vista), !espias.isEmpty());
        if (!espias.isEmpty())
            QCOMPARE(sobreEspias->text(), espias);
        QVERIFY(vistos.contains(QStringLiteral("Falta una pieza")));
        auto *lineas = vista.findChild<QLabel *>(QStringLiteral("ordenes"));
        QVERIFY(lineas && lineas->isVisibleTo(&vista));
        QCOMPARE(lineas->text(), ordenes);
        // The commands are meant to be copied, and a label does not let its text be selected with
        // the mouse unless told to.
        QVERIFY(lineas->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The advice before the commands is shown whole at the smallest window.
        vista.resize(VistaPrincipal::anchoMinimo - BarraLateral::anchoInicial(), VistaPrincipal::altoMinimo);
        // The widths checked below are real only after the layout has run, so the view has to be
        // on screen first.
        vista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vista, kEsperaMaxima));
        const QLabel *etiquetaConsejo = nullptr;
        for (const QLabel *l : vista.findChildren<QLabel *>())
            if (l->text().startsWith(QLatin1String("Para instalar")))
                etiquetaConsejo = l;
        QVERIFY(etiquetaConsejo);
        // Its pronoun stands for the pieces named, not for the commands.
        QCOMPARE(etiquetaConsejo->text(), consejo);
        // The label must be at least as wide as its text drawn on one line; anything less would
        // cut or wrap the advice.
        QVERIFY(etiquetaConsejo->width() >= etiquetaConsejo->fontMetrics().horizontalAdvance(etiquetaConsejo->text()));
        QVERIFY(etiquetaConsejo->height() >= etiquetaConsejo->fontMetrics().height());
        // The commands are those the README gives.
        QFile leeme(QStringLiteral(BREZAL_RECURSOS_FUENTE "/../../README.md"));
        QVERIFY(leeme.open(QIODevice::ReadOnly));
        const QString guia = QString::fromUtf8(leeme.readAll());
        // The four blanks before and the newline after make the match a whole line of an indented
        // block: a longer command that merely starts the same way does not count.
        for (const QString &orden : ordenes.split(QLatin1Char('\n')))
            QVERIFY2(guia.contains(QStringLiteral("    ") + orden + QLatin1Char('\n')), qPrintable(orden));
        QVERIFY(!vistos.join(QLatin1Char(' ')).contains(QLatin1String("Tavro")));
        // Nothing to press: the tools are looked up once per process.
        QVERIFY(vista.findChildren<QAbstractButton *>().isEmpty());
    }

    // A visible search shows its searching state with no button to start
    // another; its end brings back the hint and the button; an iPhone found
    // puts the section's own page in place.
    // Asking for a new version starts the network's secure layer, which
    // takes longer than drawing the whole window: the window is drawn first,
    // and the question is still asked once, unasked by anyone.
    void buscaActualizacionTrasPintarse()
    {
        // Stops short of `abrirVentana`, which would show the window before the paint filter is in
        // place.
        prepararMundo(conIPhone);
        ventana.reset();
        ventana = std::make_unique<VistaPrincipal>(*modelo, paginasDePrueba());
        struct Pintura : QObject
        {
            // Set by the first paint event and never cleared, so it answers whether anything has
            // been drawn so far.
            bool vista = false;
            bool eventFilter(QObject *, QEvent *e) override
            {
                vista = vista || e->type() == QEvent::Paint;
                // False lets the event go on, so watching changes nothing in how the window draws.
                return false;
            }
        } pintura;
        // A paint event is delivered to the widget it paints and does not rise to its parent, so
        // the filter goes on each child and, below, on the window itself.
        for (QWidget *w : ventana->findChildren<QWidget *>())
            w->installEventFilter(&pintura);
        ventana->installEventFilter(&pintura);
        int preguntas = 0;
        bool pintadaAntes = true;
        QMetaObject::Connection c =
            connect(&Actualizador::compartido(), &Actualizador::cambiado, this, [&] {
                // `cambiado` tells of any change of state. Just the passage to `comprobando` is a
                // question being asked; its outcome is not counted.
                if (Actualizador::compartido().estado().caso != Actualizador::Estado::comprobando)
                    return;
                ++preguntas;
                // Joined with "and", so one question asked before the first paint keeps it false
                // whatever follows.
                pintadaAntes = pintadaAntes && pintura.vista;
            });
        ventana->resize(VistaPrincipal::anchoMinimo, VistaPrincipal::altoMinimo);
        ventana->show();
        QTRY_COMPARE(preguntas, 1);
        QVERIFY(pintadaAntes);
        // Shown again, it does not ask again (nor once the second's bound is past).
        ventana->hide();
        ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get(), kEsperaMaxima));
        // Runs 200 ms past the second's bound, so a question put off until then would still be
        // counted below.
        QTest::qWait(1200);
        // The lambda refers to locals of this function and `Actualizador::compartido()` outlives
        // them, so the connection is cut before they end.
        disconnect(c);
        QCOMPARE(preguntas, 1);
        // The window goes while the paint filter, a local, still exists.
        ventana.reset();
    }

    void paginaDeBusqueda()
    {
        montar(sinIPhone);
        // Apps is one of the sections that need a phone, so the search page covers it.
        ventana->ponerSeccion(Seccion::apps);
        auto *busqueda = ventana->findChild<VistaSinIPhone *>();
        QVERIFY(busqueda->isVisibleTo(ventana.get()));
        QStringList vistos = textosVisibles(busqueda);
        QVERIFY(vistos.contains(QStringLiteral("No veo ningún iPhone")));
        QVERIFY(vistos.contains(QStringLiteral("Conéctalo por cable, desbloquéalo y, si te lo pregunta,\n"
                                               "toca «Confiar» en la pantalla del iPhone.")));
        QPushButton *otraVez = boton(busqueda, QStringLiteral("Buscar otra vez"));
        QVERIFY(otraVez && otraVez->isVisibleTo(busqueda));

        // Made before the click, so that the end of the search it starts is recorded. The same spy
        // serves for both searches.
        QSignalSpy fin(modelo.get(), &Modelo::busquedaTerminada);
        QTest::mouseClick(otraVez, Qt::LeftButton);
        // Checked with no wait: the model is searching as soon as the click returns, and the page
        // must already say so.
        QVERIFY(modelo->buscando());
        vistos = textosVisibles(busqueda);
        QVERIFY(vistos.contains(QStringLiteral("Buscando tu iPhone…")));
        QVERIFY(!vistos.contains(QStringLiteral("Buscar otra vez")));
        QVERIFY(!vistos.contains(QStringLiteral("No veo ningún iPhone")));

        QVERIFY(esperar(fin));
        vistos = textosVisibles(busqueda);
        QVERIFY(vistos.contains(QStringLiteral("No veo ningún iPhone")));
        QVERIFY(vistos.contains(QStringLiteral("Buscar otra vez")));

        IPhoneFalso ana;
        ana.udid = kUdid;
        ana.nombre = QStringLiteral("iPhone de Ana");
        banco->conectarIPhones({ana});
        // The button found at the start is still the one in use: the page hides and shows it
        // between states instead of making another.
        QTest::mouseClick(otraVez, Qt::LeftButton);
        QVERIFY(esperar(fin));
        QCOMPARE(ventana->contenido(), VistaPrincipal::Contenido::pagina);
        QVERIFY(paginaVisible());
        QCOMPARE(static_cast<QLabel *>(paginaVisible())->text(), QStringLiteral("Página de Apps"));
        // The model now has a phone, so the world is no longer the one mounted. Without this a
        // later `montar(sinIPhone)` would keep this model.
        mundo = conIPhone;
    }

    // Each section's page starts afresh; the model changing under the same
    // section keeps the page as it is.
    void paginaNuevaPorSeccion()
    {
        montar(conIPhone);
        // A QPointer turns null when its widget is deleted, which is how the test learns that the
        // old page has gone.
        QPointer<QWidget> resumen = ventana->pagina();
        QVERIFY(resumen);
        QCOMPARE(construidas.value(Seccion::resumen), 1);

        // Flipped rather than set, so each call is a real change whatever the value was before.
        modelo->ponerBuscando(!modelo->buscando());
        modelo->ponerCargandoApps(!modelo->cargandoApps());
        QCOMPARE(ventana->pagina(), resumen.data());
        QCOMPARE(construidas.value(Seccion::resumen), 1);

        ventana->ponerSeccion(Seccion::fotos);
        ventana->ponerSeccion(Seccion::resumen);
        // Coming back to a section builds it again instead of bringing back the earlier page.
        QCOMPARE(construidas.value(Seccion::resumen), 2);
        QVERIFY(ventana->pagina() != resumen.data());
        // The old page may be deleted in a later turn of the event loop, so this waits instead of
        // checking at once.
        QTRY_VERIFY(!resumen);
        // The page for photos, built in between, must be gone too.
        QCOMPARE(ventana->findChildren<QLabel *>(QStringLiteral("pagina")).size(), 1);
    }

    // The header sits above every page, in the same scrolling area, and
    // follows the section; a section without a page yet shows the header alone.
    void cabeceraEncimaDeLaPagina()
    {
        Fabricas f = paginasDePrueba();
        // Leaves one section without a factory, to see the header stand alone.
        f.paginas.remove(Seccion::numeros);
        montar(conIPhone, f);
        Cabecera *cabecera = ventana->cabecera();
        QVERIFY(cabecera);
        QTRY_VERIFY(cabecera->isVisible());
        QCOMPARE(cabecera->forma(), Cabecera::Forma::completa);
        QWidget *pagina = ventana->pagina();
        // A common parent is also what makes the geometries below comparable, as each is relative
        // to its own parent.
        QCOMPARE(cabecera->parentWidget(), pagina->parentWidget());
        QCOMPARE(cabecera->geometry().left(), 28);
        QCOMPARE(cabecera->geometry().top(), 28);
        QCOMPARE(pagina->geometry().left(), 28);
        // `QRect::bottom()` is the last row inside the rectangle, hence the extra 1. A header 100
        // high at 28 has its bottom at 127; a page at 150 then gives 150 - 127 - 1 = 22.
        QCOMPARE(pagina->geometry().top() - cabecera->geometry().bottom() - 1, 22);

        ventana->ponerSeccion(Seccion::numeros);
        // No factory means a null page, yet the content still counts as `pagina`: it is not one of
        // the two covering views.
        QVERIFY(!ventana->pagina());
        QCOMPARE(ventana->contenido(), VistaPrincipal::Contenido::pagina);
        QVERIFY(cabecera->isVisibleTo(ventana.get()));
        QCOMPARE(cabecera->forma(), Cabecera::Forma::unaLinea);
        QCOMPARE(cabecera->findChild<QLabel *>(QStringLiteral("seccion"))->text(), QStringLiteral("En números"));
    }

    void pieDeTarea_data()
    {
        QTest::addColumn<int>("mundo");
        QTest::newRow("bajo la página") << int(conIPhone);
        QTest::newRow("bajo la página de búsqueda") << int(sinIPhone);
        QTest::newRow("bajo la página de herramientas") << int(faltan);
    }

    // The foot shows the task panel under whatever content, while the task
    // runs or has a result and has not been dismissed; a panel shown anew is
    // a new one.
    void pieDeTarea()
    {
        QFETCH(int, mundo);
        montar(mundo);
        Tarea &t = modelo->tarea();
        // Asks the window for the panel each time, because the panel is replaced when it is shown
        // anew.
        auto visible = [&] { return ventana->panelTarea() && ventana->panelTarea()->isVisibleTo(ventana.get()); };
        // The network reading the model starts for a new iPhone may have left a result.
        t.ponerTerminadaBien(std::nullopt);
        QVERIFY(!visible());
        t.ponerTerminadaBien(true);
        QCoreApplication::processEvents();
        QVERIFY(visible());
        // Watches the first panel, to tell a new one from the same one shown again.
        QPointer<PanelTarea> primero = ventana->panelTarea();
        t.ponerOculta(true);
        QVERIFY(!visible());
        t.ponerOculta(false);
        QVERIFY(visible());
        QTRY_VERIFY(!primero);
        t.ponerTerminadaBien(std::nullopt);
        QVERIFY(!visible());
        // False is a result as well, a task that ended badly, and keeps the panel up just as true
        // does. An optional without value is what stands for no result.
        t.ponerTerminadaBien(false);
        QVERIFY(visible());
        // Below the content, across the detail column.
        PanelTarea *panel = ventana->panelTarea();
        QVERIFY(panel->mapTo(ventana.get(), QPoint()).y() > ventana->height() / 2);
        // The sidebar's width, one pixel, and the same margin of 28 the header keeps: with a
        // sidebar of 218 the panel starts at 247.
        QCOMPARE(panel->mapTo(ventana.get(), QPoint()).x(), ventana->barra().width() + 1 + 28);
        // The model may serve the next test, which should not find a result left over from this
        // one.
        t.ponerTerminadaBien(std::nullopt);
    }

    void filaDeLaBarraAbreSuPagina_data()
    {
        QTest::addColumn<Seccion>("seccion");
        QTest::addColumn<bool>("conCopia");
        // The column holds the class `Seccion`, so the bare enumerator is wrapped to give the
        // stream the exact type.
        QTest::newRow("fotos") << Seccion(Seccion::fotos) << false;
        QTest::newRow("terminal") << Seccion(Seccion::control) << false;
        QTest::newRow("contactos bloqueada sin copia") << Seccion(Seccion::contactos) << false;
        QTest::newRow("contraseñas bloqueada sin copia") << Seccion(Seccion::claves) << false;
        QTest::newRow("contactos con copia") << Seccion(Seccion::contactos) << true;
    }

    // A click on a row selects its section and opens its page, also on a row
    // locked for want of a backup.
    void filaDeLaBarraAbreSuPagina()
    {
        QFETCH(Seccion, seccion);
        QFETCH(bool, conCopia);
        montar(conIPhone);
        const QString copias = modelo->carpetaCopias() + QLatin1Char('/') + kUdid;
        // Rows share one bench, so the row without a backup has to remove what an earlier one may
        // have written. The manifest alone is enough for the model to count a backup.
        if (conCopia)
            banco->escribirFichero(copias + QStringLiteral("/Manifest.db"));
        else
            QDir(copias).removeRecursively();
        QVERIFY(EsperaDelModelo::copiasLeidas(*modelo));
        modelo->ponerBuscando(!modelo->buscando());   // any change makes the window read the model again
        // Confirms that the model saw the change on disk before the window is judged by it.
        QCOMPARE(modelo->diasDesdeLaCopia().has_value(), conCopia);
        const QModelIndex ind = ventana->barra().lista().indiceDe(seccion);
        // Locked takes both conditions: no backup, and a section that needs one. Photos and the
        // terminal stay open in either case.
        QCOMPARE(ind.data(ListaSecciones::RolBloqueada).toBool(), !conCopia && seccion.necesitaCopia());

        // Attached after the setup, so the count of exactly one change belongs to the click.
        QSignalSpy cambios(ventana.get(), &VistaPrincipal::cambiado);
        QTest::mouseClick(ventana->barra().vista().viewport(), Qt::LeftButton, {}, filaDe(seccion).center());
        QCOMPARE(ventana->seccion(), seccion);
        QCOMPARE(cambios.size(), 1);
        QVERIFY(paginaVisible());
        QCOMPARE(static_cast<QLabel *>(paginaVisible())->text(), QStringLiteral("Página de ") + seccion.titulo());
        // The highlighted row and the section shown are checked apart, since one could move
        // without the other.
        QCOMPARE(ventana->barra().vista().currentIndex(), ind);
    }

    void seAbreConUnEstadoQueNoEsUnFichero_data()
    {
        QTest::addColumn<NoFichero::Clase>("que");
        for (const auto que : {NoFichero::tuberia, NoFichero::enlaceACeros})
            QTest::newRow(NoFichero::nombre(que)) << que;
    }

    // The backup's Status.plist is the iPhone's file in a folder anyone can
    // write to: the window opens, and says it could not read it, whatever
    // lies there.
    void seAbreConUnEstadoQueNoEsUnFichero()
    {
        FILA_APARTE();
        QFETCH(NoFichero::Clase, que);
        QString estado;
        // Passing a function forces a rebuild even when this world already stands, so the model's
        // very first reading meets the odd entry.
        prepararMundo(conIPhone, [&] {
            const QString carpeta =
                banco->home() + QStringLiteral("/Brezal/iPhone de Ana/Copias de seguridad/") + kUdid;
            banco->escribirFichero(carpeta + QStringLiteral("/Manifest.db"));
            estado = carpeta + QStringLiteral("/Status.plist");
            QVERIFY(NoFichero::poner(estado, que));
        });
        // Waits for the model to settle before the window opens, so the window meets a reading
        // already done.
        QVERIFY(EsperaDelModelo::enCalma(*modelo));
        abrirVentana(paginasDePrueba());
        // Not known is not "none": no section is locked for want of a backup.
        const QModelIndex contactos = ventana->barra().lista().indiceDe(Seccion::contactos);
        QVERIFY(!contactos.data(ListaSecciones::RolBloqueada).toBool());
        auto *aviso = ventana->findChild<TiraAviso *>(QStringLiteral("avisoCopia"));
        QVERIFY(aviso);
        QTRY_VERIFY(aviso->isVisible());
        QCOMPARE(aviso->texto(),
                 QStringLiteral("No he podido leer el estado de la copia de seguridad (%1): no es un archivo normal.")
                     .arg(estado));
    }

    // What each page that speaks of the last backup says of one not known,
    // and what it holds back: a status damaged, one that is no file, and
    // one not read yet (the reading held as a disk that takes its time
    // holds it, while a backup finished an hour ago waits there). None says
    // there is no backup, none locks a section for want of one; what would
    // give the backup back or wipe the iPhone waits until it is known.
    void copiaSinSaberEnCadaPagina_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("pagina");
        // The reason goes in place of `%1`, so one row text serves whatever the model gives as its
        // cause.
        QTest::addColumn<QString>("dice");     // %1: why it is not known; empty: says nothing of it
        QTest::addColumn<bool>("retiene");     // refuses, or keeps locked, what needs the backup
        const QString mientras =
            QStringLiteral("%1 Mientras no lo sepa, cuenta con que lo que borres del iPhone puede no tener vuelta atrás.");
        const QString devolver = QStringLiteral("%1 Hasta saber cómo está la copia, no la devuelvo al iPhone.");
        for (const int e : {estadoDanado, estadoTuberia, estadoPorLeer}) {
            const bool porLeer = e == estadoPorLeer;
            // Starts a row with its first two columns and returns it, so each call below streams
            // just the text and whether something is held back.
            auto fila = [e](const char *pagina) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(nombreEstado(e), QString::fromUtf8(pagina))))
                       << e << QString::fromUtf8(pagina);
            };
            // While the reading is still under way the summary says nothing; an empty text here
            // means that no strip is shown.
            fila("Resumen") << (porLeer ? QString() : QStringLiteral("%1")) << false;
            fila("Copias y datos") << QStringLiteral("%1") << false;
            fila("devolver la copia") << devolver << true;
            // The cleaning page stays locked in all three states, but the warning about no way
            // back is added just when the status was read and could not be understood.
            fila("Limpieza") << (porLeer ? QStringLiteral("%1") : mientras) << true;
            fila("Contactos") << QStringLiteral("%1") << false;
            fila("Contraseñas") << QString() << false;
            // Not read yet, the report waits for the reading, then tells the backup of an hour ago.
            fila("Cómo está todo") << (porLeer ? QStringLiteral("Hoy") : QStringLiteral("%1")) << false;
            fila("Vender") << QStringLiteral("%1") << false;
        }
    }

    void copiaSinSaberEnCadaPagina()
    {
        QFETCH(int, estado);
        QFETCH(QString, pagina);
        QFETCH(QString, dice);
        QFETCH(bool, retiene);
        std::unique_ptr<GrupoComunOcupado> disco;
        // Takes up the threads on which the model reads backups, before there is a model, so its
        // first reading waits in the queue.
        if (estado == estadoPorLeer)
            disco = std::make_unique<GrupoComunOcupado>(&Modelo::hilosDeCopias());
        if (disco)
            QVERIFY(disco->lleno());
        const QString carpeta = QStringLiteral("/Brezal/iPhone de Ana/Copias de seguridad/") + kUdid;
        prepararMundo(conIPhone, [&] {
            const QString copia = banco->home() + carpeta;
            banco->escribirFichero(copia + QStringLiteral("/Manifest.db"));
            const QString status = copia + QStringLiteral("/Status.plist");
            // Dropping the last 30 bytes leaves a plist that breaks off before its end. The row
            // not read yet gets a whole one, dated 3600 seconds before the bench's clock.
            if (estado == estadoDanado)
                banco->escribirFichero(status, CopiaDePrueba::estado(QStringLiteral("finished"), banco->hora()).chopped(30));
            else if (estado == estadoTuberia)
                QVERIFY(NoFichero::poner(status, NoFichero::tuberia));
            else
                banco->escribirFichero(status, CopiaDePrueba::estado(QStringLiteral("finished"), banco->hora().addSecs(-3600)));
        });
        // With those threads held the reading cannot end, so there is no calm to wait for.
        if (estado != estadoPorLeer)
            QVERIFY(EsperaDelModelo::enCalma(*modelo));
        const QString status = banco->home() + carpeta + QStringLiteral("/Status.plist");
        const QString porQue = estado == estadoPorLeer ? Modelo::kMirandoLaCopia
                               : QStringLiteral("No he podido leer el estado de la copia de seguridad (%1): %2.")
                                     .arg(status, estado == estadoDanado ? QStringLiteral("está dañado")
                                                                         : QStringLiteral("no es un archivo normal"));
        // Checks the model's own reason first; if this holds, a wrong text further down comes from
        // the page.
        QCOMPARE(modelo->estadoDeLaCopia().sinSaber, std::optional<QString>(porQue));
        // An empty text is left alone, as `arg` on a string without a place marker would only log
        // a warning.
        const QString esperado = dice.isEmpty() ? QString() : dice.arg(porQue);
        const QString ninguna = QStringLiteral("No tienes");
        auto almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        // Runs on every way out, the early returns of a failed check included, so no later test
        // finds this store in place.
        const auto sinAlmacen = qScopeGuard([] { Llavero::ponerAlmacen(nullptr); });
        QStringList avisos;
        // Refers to the list above; the panels that keep this callback are declared later and so
        // are destroyed before it.
        auto avisar = [&avisos](const QString &t) { avisos << t; };
        Cerradura cerradura;
        // Eight letters are enough to tell the pages apart: state 0 with "Copias y datos" gives
        // "copia-sin-saber-0-Copias y".
        const QString captura = QStringLiteral("copia-sin-saber-%1-%2").arg(estado).arg(pagina.left(8));
        auto capturar = [&captura](QWidget &w) {
            for (const QSize t : {QSize(940, 700), QSize(1400, 1000)}) {
                w.resize(t);
                QApplication::processEvents();
                QVERIFY(w.grab().save(Capturas::ruta(QStringLiteral("%1-%2.png").arg(captura).arg(t.width()))));
            }
        };

        // Names with accents are compared through QStringLiteral: a QLatin1String would read each
        // byte of their UTF-8 as a letter of its own and never match.
        if (pagina == QLatin1String("Resumen") || pagina == QStringLiteral("Contraseñas")
            || pagina == QLatin1String("Contactos")) {
            abrirVentana(paginasDePrueba());
            auto *aviso = ventana->findChild<TiraAviso *>(QStringLiteral("avisoCopia"));
            QVERIFY(aviso);
            QApplication::processEvents();
            if (pagina == QLatin1String("Resumen")) {
                QCOMPARE(aviso->isVisibleTo(ventana.get()), !esperado.isEmpty());
                if (!esperado.isEmpty())
                    QCOMPARE(aviso->texto(), esperado);
            }
            // Holds for all three pages: if the strip shows at all, it must not say that there is
            // no backup.
            QVERIFY(!aviso->isVisibleTo(ventana.get()) || !aviso->texto().startsWith(ninguna));
            for (const Seccion s : {Seccion::contactos, Seccion::claves}) {
                const QModelIndex i = ventana->barra().lista().indiceDe(s);
                QCOMPARE(i.data(ListaSecciones::RolBloqueada).toBool(), retiene);
                // A locked row would explain itself in a tooltip, so none may be set either.
                QVERIFY(!i.data(Qt::ToolTipRole).isValid());
            }
            if (pagina != QLatin1String("Contactos"))
                return;
            // The panel below works on the same model; the window is taken down first so that just
            // one of them follows it.
            ventana.reset();
            PanelContactos p(*modelo, avisar);
            p.resize(940, 700);
            p.show();
            auto *linea = p.findChild<QLabel *>(QStringLiteral("porQueSinCopia"));
            QVERIFY(linea);
            QTRY_VERIFY(linea->isVisibleTo(&p));
            QCOMPARE(linea->text(), esperado);
            // A status that could not be read leaves the reading to try.
            QCOMPARE(p.findChild<QPushButton *>(QStringLiteral("leerSinSaber"))->isVisibleTo(&p), estado != estadoPorLeer);
            capturar(p);
        } else if (pagina == QLatin1String("Copias y datos") || pagina == QLatin1String("devolver la copia")) {
            PanelCopias p(*modelo, cerradura, avisar);
            p.resize(940, 700);
            p.show();
            auto *tira = p.findChild<TiraAviso *>(QStringLiteral("avisoCopia"));
            QVERIFY(tira);
            if (pagina == QLatin1String("Copias y datos")) {
                QVERIFY(tira->isVisibleTo(&p));
                QCOMPARE(tira->texto(), esperado);
                capturar(p);
            } else {
                // The request is refused before any question is put: the notice gives the reason
                // and the confirmation stays closed.
                p.pedirRestaurar();
                QCOMPARE(avisos, QStringList{esperado});
                QCOMPARE(modelo->confirmandoRestaurar(), !retiene);
            }
        } else if (pagina == QLatin1String("Limpieza")) {
            PanelLimpieza p(*modelo, cerradura, avisar);
            p.resize(940, 700);
            p.show();
            auto *tira = p.findChild<TiraAviso *>(QStringLiteral("sinCopia"));
            QVERIFY(tira);
            QTRY_VERIFY(tira->isVisibleTo(&p));
            QCOMPARE(tira->texto(), esperado);
            // The button is looked for by its title; nothing else in the loop tells it from the
            // panel's other large buttons.
            BotonGrande *todas = nullptr;
            for (BotonGrande *b : p.findChildren<BotonGrande *>())
                if (b->titulo() == QLatin1String("BORRAR TODAS las fotos"))
                    todas = b;
            QVERIFY(todas);
            QCOMPARE(todas->icono() == QLatin1String("lock.fill"), retiene);
            // A locked button still takes the click: it answers with the reason and opens no
            // confirmation.
            todas->click();
            QCOMPARE(avisos, QStringList{PanelLimpieza::textoBloqueadoSinSaber(porQue)});
            QVERIFY(!p.confirmandoTodo());
            capturar(p);
        } else if (pagina == QStringLiteral("Cómo está todo")) {
            std::optional<Informe> recibido;
            modelo->informeDelMes([&](const Informe &i) { recibido = i; });
            if (disco) {
                // Gives the report a chance to arrive too early. It must not: it waits for the
                // held reading, which `soltar` then lets through.
                QApplication::processEvents();
                QVERIFY(!recibido);
                disco->soltar();
            }
            QTRY_VERIFY(recibido.has_value());
            QCOMPARE(recibido->tarjetas.at(3).etiqueta, QStringLiteral("Última copia"));
            QVERIFY(recibido->tarjetas.at(3).valor != QLatin1String("Ninguna"));
            QVERIFY(!recibido->bloques.at(0).barras.at(0).texto.startsWith(ninguna));
            if (disco) {
                // The reading finished with a good status, so the row expects "Hoy" for a backup
                // one hour old.
                QCOMPARE(recibido->tarjetas.at(3).valor, esperado);
            } else {
                // The card has room for "No lo sé" alone; the reason goes at the start of the
                // report's note.
                QCOMPARE(recibido->tarjetas.at(3).valor, QStringLiteral("No lo sé"));
                QVERIFY2(recibido->nota.value_or(QString()).startsWith(esperado), qPrintable(recibido->nota.value_or(QString())));
            }
            // Whatever is known, the note must not advise making a backup as if there were none.
            QVERIFY(!recibido->nota.value_or(QString()).contains(QStringLiteral("Haz una copia de seguridad")));
        } else if (pagina == QLatin1String("Vender")) {
            EstadoParaVender listo;
            // Gives the view a phone's state to work with; the two empty functions fill its
            // callbacks, which this test does not look at.
            listo.bloqueado = false;
            listo.modelo = QStringLiteral("iPhone 13");
            VistaVender v(*modelo, listo, [] {}, [] {});
            v.resize(940, 700);
            v.show();
            QWidget *paso = v.findChild<QWidget *>(QStringLiteral("paso1"));
            QVERIFY(paso);
            QStringList textos;
            for (const QLabel *l : paso->findChildren<QLabel *>())
                textos << l->text();
            QVERIFY2(textos.contains(esperado), qPrintable(textos.join(QLatin1Char('|'))));
            QVERIFY(!textos.join(QLatin1Char('|')).contains(QStringLiteral("Aún no hay una copia")));
            // Step one is not marked as done on the strength of a backup that is not known.
            QCOMPARE(v.hechos().value(0), false);
            capturar(v);
        } else {
            // A row with a new page name fails here until it gets its own checks, instead of
            // passing with none made.
            QFAIL("página sin comprobar");
        }
    }

    void encabezadoNoSeElige()
    {
        montar(conIPhone);
        ventana->ponerSeccion(Seccion::apps);
        ListaSecciones &lista = ventana->barra().lista();
        // Tries every heading in the list, whatever their number or place, and the section must
        // stay at Apps after each click.
        for (int i = 0; i < lista.rowCount(); ++i) {
            if (!lista.index(i).data(ListaSecciones::RolEncabezado).toBool())
                continue;
            QTest::mouseClick(ventana->barra().vista().viewport(), Qt::LeftButton, {},
                              ventana->barra().vista().visualRect(lista.index(i)).center());
            QCOMPARE(ventana->seccion(), Seccion(Seccion::apps));
        }
        // The arrow keys step over the headings.
        ventana->barra().vista().setFocus();
        // The arrows start from the current row, so the section is set first. Cleaning and
        // Contacts are next to each other once headings are skipped.
        ventana->ponerSeccion(Seccion::limpieza);
        QTest::keyClick(&ventana->barra().vista(), Qt::Key_Down);
        QCOMPARE(ventana->seccion(), Seccion(Seccion::contactos));
        QTest::keyClick(&ventana->barra().vista(), Qt::Key_Up);
        QCOMPARE(ventana->seccion(), Seccion(Seccion::limpieza));
        ventana->ponerSeccion(Seccion::apps);

        // Nor can the chosen row be left unchosen.
        QTest::mouseClick(ventana->barra().vista().viewport(), Qt::LeftButton, Qt::ControlModifier,
                          filaDe(Seccion::apps).center());
        QCOMPARE(ventana->seccion(), Seccion(Seccion::apps));
        // The section could stay the same while the row lost its highlight, so the selection is
        // checked too: a Ctrl click is what would normally take it away.
        QVERIFY(ventana->barra().vista().selectionModel()->isSelected(ventana->barra().lista().indiceDe(Seccion::apps)));
    }

    void atajos_data()
    {
        QTest::addColumn<int>("mundo");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<Seccion>("esperada");
        // Must be the section `atajos` starts from. It is also none of the other rows' targets, so
        // a shortcut that did nothing cannot pass for one that worked.
        const Seccion antes = Seccion::ajustes;
        QTest::newRow("Ctrl+1") << int(conIPhone) << int(Qt::Key_1) << Seccion(Seccion::resumen);
        QTest::newRow("Ctrl+4") << int(conIPhone) << int(Qt::Key_4) << Seccion(Seccion::personas);
        QTest::newRow("Ctrl+6") << int(conIPhone) << int(Qt::Key_6) << Seccion(Seccion::buscarTodo);
        QTest::newRow("Ctrl+9") << int(conIPhone) << int(Qt::Key_9) << Seccion(Seccion::contactos);
        QTest::newRow("Ctrl+0 no hace nada") << int(conIPhone) << int(Qt::Key_0) << antes;
        // The section changes under the covering page as well, although the content on show
        // remains the same.
        QTest::newRow("Ctrl+9 sobre la página de herramientas") << int(faltan) << int(Qt::Key_9) << Seccion(Seccion::contactos);
        QTest::newRow("Ctrl+8 sobre la página de búsqueda") << int(sinIPhone) << int(Qt::Key_8) << Seccion(Seccion::apps);
    }

    void atajos()
    {
        QFETCH(int, mundo);
        QFETCH(int, tecla);
        QFETCH(Seccion, esperada);
        montar(mundo);
        activar();
        // The model and the world may be kept between rows, so the starting point is set and not
        // assumed.
        ventana->ponerSeccion(Seccion::ajustes);
        QTest::keyClick(ventana.get(), Qt::Key(tecla), Qt::ControlModifier);
        QCOMPARE(ventana->seccion(), esperada);
        // The sidebar row follows.
        QCOMPARE(ventana->barra().vista().currentIndex(), ventana->barra().lista().indiceDe(esperada));
    }

    void hoja_data()
    {
        QTest::addColumn<int>("caso");
        QTest::addColumn<int>("cierre");
        // Eight sheets by four ways of closing give 32 rows, each named after both.
        for (int i = 0; i < casosHoja().size(); ++i) {
            const char *nombre = nombreHoja(casosHoja().at(i).hoja);
            QTest::addRow("%s, Escape", nombre) << i << int(conEscape);
            QTest::addRow("%s, su botón", nombre) << i << int(conSuBoton);
            QTest::addRow("%s, cerrar la ventana", nombre) << i << int(cerrandoLaVentana);
            QTest::addRow("%s, desde fuera", nombre) << i << int(desdeFuera);
        }
    }

    // A set flag opens its sheet over the window; closing the sheet in any
    // way it allows puts the flag back, and putting the flag back closes the
    // sheet.
    void hoja()
    {
        QFETCH(int, caso);
        QFETCH(int, cierre);
        const CasoHoja &c = casosHoja().at(caso);
        // Registers a view for this sheet alone, so any other that opened by mistake would not be
        // counted as this one.
        montar(conIPhone, conHoja(c.hoja));

        c.pedir(*modelo, *ventana);
        QVERIFY(c.pedida(*modelo, *ventana));
        // Checked with no wait: asking for the sheet opens it before the call returns.
        QCOMPARE(ventana->hojas().abiertas().size(), 1);
        QPointer<QDialog> hoja = ventana->hojas().abiertas().first();
        QVERIFY(hoja->isVisible());
        // Modal to the window over which it opens, not to the whole application.
        QCOMPARE(hoja->windowModality(), Qt::WindowModal);
        QCOMPARE(hoja->parentWidget(), ventana.get());
        auto *vista = hoja->findChild<QLabel *>(QStringLiteral("vista-de-prueba"));
        QVERIFY(vista);
        QCOMPARE(vista->text(), QString::fromUtf8(nombreHoja(c.hoja)));

        // The welcome sheet is a question: Escape and the window's close
        // leave it up, and only its own answers end it.
        if (c.hoja == Hoja::bienvenida && (cierre == conEscape || cierre == cerrandoLaVentana)) {
            if (cierre == conEscape)
                QTest::keyClick(hoja, Qt::Key_Escape);
            else
                hoja->close();
            QCoreApplication::processEvents();
            QVERIFY(hoja && hoja->isVisible());
            QVERIFY(c.pedida(*modelo, *ventana));
            QCOMPARE(ventana->hojas().abiertas().size(), 1);
            // Having seen that the sheet stays, the row goes on to close it with its button, so
            // the checks after the switch hold for it as well.
            cierre = conSuBoton;
        }
        switch (cierre) {
        case conEscape:
            QTest::keyClick(hoja, Qt::Key_Escape);
            break;
        case conSuBoton:
            // This button calls the `cerrar` that the window handed to the factory, so it tests
            // the path a real view would use.
            QTest::mouseClick(boton(hoja, QStringLiteral("Cerrar")), Qt::LeftButton);
            break;
        case cerrandoLaVentana:
            hoja->close();
            break;
        // The request is withdrawn where it is kept: in the window for apps, in the model for the
        // rest. The last branch is the permissions sheet.
        case desdeFuera:
            if (c.hoja == Hoja::apps)
                ventana->ponerVerApps(false);
            else if (c.hoja == Hoja::informe)
                modelo->ponerInforme(std::nullopt);
            else if (c.hoja == Hoja::bienvenida)
                modelo->ponerIPhoneNuevo(std::nullopt);
            else if (c.hoja == Hoja::vender)
                modelo->ponerVerVender(false);
            else if (c.hoja == Hoja::bateria)
                modelo->ponerVerBateria(false);
            else if (c.hoja == Hoja::misDatos)
                modelo->ponerVerMisDatos(false);
            else if (c.hoja == Hoja::dormidas)
                modelo->ponerVerDormidas(false);
            else
                modelo->ponerVerPermisos(false);
            break;
        }
        // Flag and list must be right at once; the dialog itself may be deleted in a later turn,
        // hence the wait that follows.
        QVERIFY(!c.pedida(*modelo, *ventana));
        QVERIFY(ventana->hojas().abiertas().isEmpty());
        QTRY_VERIFY(!hoja);

        // Asked again, it opens again.
        c.pedir(*modelo, *ventana);
        QCOMPARE(ventana->hojas().abiertas().size(), 1);
        // Leaves no sheet open and no flag set in a model that the next row may reuse. Called
        // directly, `reject` ends the welcome sheet too.
        ventana->hojas().abiertas().first()->reject();
        QVERIFY(!c.pedida(*modelo, *ventana));
    }

    void hojaSinVista_data()
    {
        QTest::addColumn<int>("caso");
        for (int i = 0; i < casosHoja().size(); ++i)
            QTest::addRow("%s", nombreHoja(casosHoja().at(i).hoja)) << i;
    }

    // Until a sheet's view is registered there is nothing to show: its flag
    // goes back at once and nothing opens.
    void hojaSinVista()
    {
        QFETCH(int, caso);
        const CasoHoja &c = casosHoja().at(caso);
        // The page factories alone are registered, so none of the eight sheets has a view.
        montar(conIPhone);
        c.pedir(*modelo, *ventana);
        QVERIFY(!c.pedida(*modelo, *ventana));
        QVERIFY(ventana->hojas().abiertas().isEmpty());
        // An empty frame with no view in it would be missing from the list and still block the
        // window.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A new report while one is shown is a new sheet showing the new report;
    // once closed, the same report can be shown again.
    void informeNuevoEsHojaNueva()
    {
        Fabricas f = paginasDePrueba();
        // Takes the title from the model at the moment the view is built, so the label tells which
        // report the sheet was made for.
        f.hojas.insert(Hoja::informe, [](VistaPrincipal &v, std::function<void()> cerrar) {
            return vistaDePrueba(v.modelo().informe()->titulo, std::move(cerrar));
        });
        montar(conIPhone, f);
        const Informe primero(QStringLiteral("Cómo está todo"));
        modelo->ponerInforme(primero);
        // `value(0)` gives null when nothing is open and lets the check below fail cleanly, where
        // `first()` needs a list that is not empty.
        QPointer<QDialog> hoja = ventana->hojas().abiertas().value(0);
        QVERIFY(hoja);
        modelo->ponerInforme(Informe(QStringLiteral("Qué ocupa mi iPhone")));
        // The earlier sheet leaves the list at once, even if its deletion comes a little later.
        QCOMPARE(ventana->hojas().abiertas().size(), 1);
        QDialog *otra = ventana->hojas().abiertas().first();
        QCOMPARE(otra->findChild<QLabel *>(QStringLiteral("vista-de-prueba"))->text(), QStringLiteral("Qué ocupa mi iPhone"));
        QTRY_VERIFY(!hoja);

        otra->reject();
        QVERIFY(!modelo->informe());
        // The very report shown first: having been seen once must not make it count as no change.
        modelo->ponerInforme(primero);
        QCOMPARE(ventana->hojas().abiertas().size(), 1);
        QCOMPARE(ventana->hojas().abiertas().first()->findChild<QLabel *>(QStringLiteral("vista-de-prueba"))->text(),
                 QStringLiteral("Cómo está todo"));
    }

    void avisoLevantaLaAlerta_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("conEscape");
        // An empty string is still a notice; having none is an optional without value, and the two
        // must not be confused.
        QTest::newRow("vacío") << QString() << false;
        QTest::newRow("una línea") << QStringLiteral("Listo: 12 fotos copiadas.") << false;
        QTest::newRow("marcas que no se interpretan") << QStringLiteral("<b>iPhone</b> & <i>Ana</i>") << false;
        QTest::newRow("cerrada con Escape") << QStringLiteral("Hecho") << true;
    }

    // Any text, an empty one too, raises the alert titled "Brezal" with the
    // single button "Vale"; closing it puts the notice back to none.
    void avisoLevantaLaAlerta()
    {
        QFETCH(QString, texto);
        // Hides the `conEscape` of the ways of closing a sheet within this test.
        QFETCH(bool, conEscape);
        montar(conIPhone);
        ventana->ponerAviso(texto);
        QCOMPARE(ventana->hojas().abiertas().size(), 1);
        QPointer<QMessageBox> alerta = qobject_cast<QMessageBox *>(ventana->hojas().abiertas().first());
        QVERIFY(alerta);
        QVERIFY(alerta->isVisible());
        QCOMPARE(alerta->windowTitle(), QStringLiteral("Brezal"));
        QCOMPARE(alerta->text(), texto);
        // Plain text keeps the tags of the third row as they were written, where automatic
        // detection would take them for markup.
        QCOMPARE(alerta->textFormat(), Qt::PlainText);
        QCOMPARE(alerta->buttons().size(), 1);
        QCOMPARE(alerta->buttons().first()->text(), QStringLiteral("Vale"));
        QCOMPARE(alerta->windowModality(), Qt::WindowModal);

        // The alert has a single button, and Escape must count as pressing it: both ways have to
        // clear the notice.
        if (conEscape)
            QTest::keyClick(alerta, Qt::Key_Escape);
        else
            QTest::mouseClick(alerta->buttons().first(), Qt::LeftButton);
        QVERIFY(!ventana->aviso());
        QVERIFY(ventana->hojas().abiertas().isEmpty());
        QTRY_VERIFY(!alerta);
    }

    void avisoNuevoCambiaElTexto()
    {
        montar(conIPhone);
        ventana->ponerAviso(QStringLiteral("Primero"));
        ventana->ponerAviso(QStringLiteral("Segundo"));
        // Unlike a second request from inside a sheet, a second notice adds no dialog: one alert
        // stays, with the new text.
        QCOMPARE(ventana->hojas().abiertas().size(), 1);
        auto *alerta = qobject_cast<QMessageBox *>(ventana->hojas().abiertas().first());
        QCOMPARE(alerta->text(), QStringLiteral("Segundo"));
        ventana->ponerAviso(std::nullopt);
        QVERIFY(ventana->hojas().abiertas().isEmpty());
    }

    // Something asked for from inside an open sheet opens over it and blocks
    // it; closing it leaves the sheet below as it was.
    void unaHojaSobreOtra()
    {
        montar(conIPhone, conHoja(Hoja::vender));
        modelo->ponerVerVender(true);
        QDialog *venta = ventana->hojas().abiertas().value(0);
        QVERIFY(venta);
        ventana->ponerAviso(QStringLiteral("No se puede vender todavía"));
        QCOMPARE(ventana->hojas().abiertas().size(), 2);
        QDialog *alerta = ventana->hojas().abiertas().at(1);
        // The alert hangs from the sheet and not from the window; being modal to its parent, that
        // is what makes it block the sheet.
        QCOMPARE(alerta->parentWidget(), venta);
        QVERIFY(QApplication::activeModalWidget() == alerta || QApplication::activeModalWidget() == nullptr);

        alerta->reject();
        QVERIFY(!ventana->aviso());
        QVERIFY(modelo->verVender());
        // The very same dialog is still there, not one built again.
        QCOMPARE(ventana->hojas().abiertas(), QList<QDialog *>{venta});

        // The sheet below going takes the one over it along, which comes
        // back at once over the window itself.
        ventana->ponerAviso(QStringLiteral("Otra vez"));
        // Removes the sheet beneath while the notice is still set; the notice must survive the
        // loss of the dialog that showed it.
        modelo->ponerVerVender(false);
        QCOMPARE(ventana->hojas().abiertas().size(), 1);
        QVERIFY(qobject_cast<QMessageBox *>(ventana->hojas().abiertas().first()));
        QCOMPARE(ventana->hojas().abiertas().first()->parentWidget(), ventana.get());
        QCOMPARE(ventana->aviso(), std::optional<QString>(QStringLiteral("Otra vez")));
    }

    // Locking closes every sheet and the alert but keeps their flags, so the
    // same ones come back after unlocking.
    void cerrarTodoGuardaLasBanderas()
    {
        montar(conIPhone, conHoja(Hoja::misDatos));
        modelo->ponerVerMisDatos(true);
        ventana->ponerAviso(QStringLiteral("Pendiente"));
        QCOMPARE(ventana->hojas().abiertas().size(), 2);
        // Empties the list without touching the requests. Closing by hand would have cleared them,
        // and nothing would be left to bring back.
        ventana->hojas().cerrarTodo();
        QVERIFY(ventana->hojas().abiertas().isEmpty());
        QVERIFY(modelo->verMisDatos());
        QCOMPARE(ventana->aviso(), std::optional<QString>(QStringLiteral("Pendiente")));
        // Nothing opens while closed, not even what is asked for meanwhile.
        modelo->ponerInforme(Informe(QStringLiteral("Cuántas fotos hago")));
        QVERIFY(ventana->hojas().abiertas().isEmpty());

        // Goes through the requests again and opens those that have a view, the sheet first and
        // the alert over it.
        ventana->hojas().reanudar();
        QCOMPARE(ventana->hojas().abiertas().size(), 2);
        // The report has no view registered here: its flag went back.
        QVERIFY(!modelo->informe());
        QVERIFY(ventana->hojas().abiertas().first()->findChild<QLabel *>(QStringLiteral("vista-de-prueba")));
        QVERIFY(qobject_cast<QMessageBox *>(ventana->hojas().abiertas().at(1)));
    }

    void usoMarcado_data()
    {
        QTest::addColumn<QString>("donde");
        QTest::addColumn<bool>("marca");
        QTest::newRow("clic en la barra") << QStringLiteral("barra") << true;
        QTest::newRow("clic en el detalle") << QStringLiteral("detalle") << true;
        QTest::newRow("tecla") << QStringLiteral("tecla") << true;
        QTest::newRow("atajo") << QStringLiteral("atajo") << true;
        QTest::newRow("clic en una hoja") << QStringLiteral("hoja") << true;
        QTest::newRow("clic en la alerta") << QStringLiteral("alerta") << true;
        QTest::newRow("clic en otra ventana") << QStringLiteral("otra") << false;
    }

    // Any press in the window, its sheets included, is use of the window.
    void usoMarcado()
    {
        QFETCH(QString, donde);
        QFETCH(bool, marca);
        // A second top-level window of the same application, with no tie to the one under test.
        QWidget otra;
        otra.resize(100, 100);
        otra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&otra, kEsperaMaxima));
        // Without a phone the first section shows the search page, which gives the detail row
        // something known to click on.
        montar(sinIPhone, conHoja(Hoja::vender));
        activar();

        // Attached once the window is active, so what happened while it opened does not count as
        // use.
        QSignalSpy uso(ventana.get(), &VistaPrincipal::usoMarcado);
        if (donde == QLatin1String("barra")) {
            QTest::mouseClick(ventana->barra().vista().viewport(), Qt::LeftButton, {}, filaDe(Seccion::fotos).center());
        } else if (donde == QLatin1String("detalle")) {
            QTest::mouseClick(ventana->findChild<VistaSinIPhone *>(), Qt::LeftButton);
        } else if (donde == QLatin1String("tecla")) {
            QTest::keyClick(ventana.get(), Qt::Key_A);
        } else if (donde == QLatin1String("atajo")) {
            QTest::keyClick(ventana.get(), Qt::Key_3, Qt::ControlModifier);
            QCOMPARE(ventana->seccion(), Seccion(Seccion::buscarFotos));
        } else if (donde == QLatin1String("hoja")) {
            modelo->ponerVerVender(true);
            // Forgets whatever opening the sheet may have marked, so just the click below can
            // satisfy the check. The alert row does the same.
            uso.clear();
            QTest::mouseClick(ventana->hojas().abiertas().first()->findChild<QLabel *>(), Qt::LeftButton);
        } else if (donde == QLatin1String("alerta")) {
            ventana->ponerAviso(QStringLiteral("Hola"));
            uso.clear();
            auto *alerta = ventana->hojas().abiertas().first();
            // The press alone has to count, without waiting for the release.
            QTest::mousePress(alerta, Qt::LeftButton);
        } else {
            // Both a click and a key go to the other window, and neither may be taken as use of
            // this one.
            QTest::mouseClick(&otra, Qt::LeftButton);
            QTest::keyClick(&otra, Qt::Key_A);
        }
        // Compares presence and not number, since one action may be marked more than once.
        QCOMPARE(!uso.isEmpty(), marca);
    }
};

// Creates the QApplication that widgets need and runs the slots; the moc include that follows
// serves the Q_OBJECT class defined above.
QTEST_MAIN(PruebaVentana)
#include "tst_ventana.moc"
