#include "Banco.h"
#include "EsperaDelModelo.h"
#include "EscritorioFalso.h"

#include "app/ZuranoApp.h"
#include "core/Formato.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "core/Motor.h"
#include "platform/Autenticador.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/MenuAcciones.h"
#include "ui/vistas/MenuDeLaBarra.h"

#include "AlmacenEnMemoria.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

namespace {

// The fake iPhone reports this identifier, the backup folder is named after it and {udid} expands
// to it, so all three must stay the same value.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kMotor = QStringLiteral("motor");
const QString kMvt = QStringLiteral("mvt-ios");

// An account without a password: the lock opens without asking.
class SinContrasena : public Autenticador
{
public:
    // comprobar refuses whatever it is given, so a lock that did check a password would stay
    // closed and abrir() below would time out.
    bool configurada() override { return false; }
    Resultado comprobar(const QString &) override { return Resultado::Rechazada; }
};

IPhoneFalso iphone()
{
    IPhoneFalso i;
    i.udid = kA;
    i.nombre = QStringLiteral("iPhone de Ana");
    return i;
}

// A separator is written as a dash, so comparing the list also fixes where the separators stand
// and how many there are.
QStringList rotulos(const QMenu &menu)
{
    QStringList r;
    for (const QAction *a : menu.actions())
        r << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return r;
}

} // namespace

class PruebaMenuAcciones : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::shared_ptr<EscritorioFalso> escritorio;

    // A model that has merged its first search and whose own network run
    // has ended, so that the task is free.
    std::unique_ptr<Modelo> modelo(bool conIPhone)
    {
        // The iPhones are connected before the model exists, because its first search already has
        // to find them. On a timeout the function returns null, which callers check with
        // QVERIFY(m).
        banco->conectarIPhones(conIPhone ? QList<IPhoneFalso>{iphone()} : QList<IPhoneFalso>{});
        auto m = std::make_unique<Modelo>();
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        if (!esperar(espia))
            return nullptr;
        if (!esperar([&] { return !m->tarea().enMarcha(); }))
            return nullptr;
        // The first search and the network reading have started tools of their own. Dropping those
        // records lets a case count only what happens after this point.
        banco->olvidarLlamadas();
        return m;
    }

    static bool abrir(Cerradura &c)
    {
        // The state is polled through the event loop rather than read straight after the call,
        // since opening may still be under way when c.abrir() returns.
        c.abrir();
        return esperar([&] { return c.abierta(); });
    }

    // The starts of a tool since the last forgetting whose first argument is
    // `primera` (any, when empty); the model's own readings go by beside them.
    QList<QJsonObject> registros(const QString &herramienta, const QString &primera = {}) const
    {
        QList<QJsonObject> r;
        for (const QJsonObject &l : banco->llamadas(herramienta)) {
            // argv.value(0) yields an empty string for a start without arguments, so such a record
            // matches only when no `primera` is asked for.
            const QStringList argv = textos(l.value(QStringLiteral("argv")).toArray());
            if (primera.isEmpty() || argv.value(0) == primera)
                r << l;
        }
        return r;
    }

    QList<QStringList> llamadas(const QString &herramienta, const QString &primera = {}) const
    {
        QList<QStringList> r;
        for (const QJsonObject &l : registros(herramienta, primera))
            r << textos(l.value(QStringLiteral("argv")).toArray());
        return r;
    }

    // The engine's sub-commands the menu starts.
    QList<QStringList> operaciones() const
    {
        // "red" is left out on purpose: the model starts that reading by itself for a connected
        // iPhone, and counting it would upset the checks for exactly one operation or none.
        static const QStringList propias{"copiar", "organizar", "convertir", "sin-gps", "mapa", "seguridad", "iconos", "extraer"};
        QList<QStringList> r;
        for (const QStringList &a : llamadas(kMotor))
            if (propias.contains(a.value(0)))
                r << a;
        return r;
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        Llavero::ponerAlmacen(std::make_shared<AlmacenEnMemoria>());
        Autenticador::ponerActual(std::make_shared<SinContrasena>());
        escritorio = EscritorioFalso::instalar();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), kMotor, kMvt});
        banco->instalarPythonPipx();
        // An engine call whose arguments begin with "red" gets one JSON message as its answer.
        // This is the reading whose end modelo() waits for before it hands out the model.
        banco->escenario(kMotor, QJsonArray{QJsonObject{
                                     {QStringLiteral("prefijo"), QJsonArray{QStringLiteral("red")}},
                                     {QStringLiteral("pasos"), QJsonArray{QJsonObject{
                                                                   {QStringLiteral("json"),
                                                                    QJsonObject{{"tipo", "red"}, {"operador", "Movistar"}}}}}}}});
    }

    void cleanup()
    {
        // These fakes sit in static slots that outlast the case, so they are emptied here. The
        // model is a local of each case and is already destroyed by now, which lets the Banco go
        // last.
        Escritorio::poner(nullptr);
        Autenticador::ponerActual(nullptr);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void orden()
    {
        // The lock is never opened in this case, so the labels, their order and the shortcut are
        // shown not to depend on it.
        auto m = modelo(true);
        QVERIFY(m);
        Cerradura c;
        MenuAcciones menu(*m, c, {});
        QCOMPARE(menu.title(), QStringLiteral("Acciones"));
        QCOMPARE(rotulos(menu),
                 (QStringList{"Copiar fotos y vídeos", "Hacer copia de seguridad", "Sacar mis datos de la copia", "—",
                              "Ordenar mis fotos por año y mes", "Convertir fotos a JPG",
                              "Quitar la localización de las fotos", "Mapa de mis fotos", "—",
                              "Revisar la seguridad del iPhone", "Buscar programas espía", "Traer los iconos de las apps",
                              "—", "Cómo está todo", "Cuántas fotos hago", "Qué ocupa mi iPhone", "—", "Abrir mi carpeta",
                              "Buscar el iPhone otra vez"}));
        QCOMPARE(menu.accion(QStringLiteral("Buscar el iPhone otra vez"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    }

    // Each item against the fake engine and tools: what it starts, with which
    // operands, and that none of them runs as a confirmed (deleting) run.
    void acciones_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<QString>("herramienta");
        QTest::addColumn<QStringList>("argv");   // {udid} {fotos} {base} {copias} {iconos} {trabajo}; empty: nothing starts

        const QStringList nada;
        // Makes two rows per item. With the last argument false, the row without an iPhone expects
        // an empty argv: "Copiar fotos y vídeos" expects copiar, udid and photo folder with the
        // iPhone, and nothing without it. With true, both rows expect the same arguments.
        auto filas = [&](const QString &texto, const QString &herramienta, const QStringList &argv, bool sinIPhoneTambien) {
            QTest::newRow(qPrintable(texto + QStringLiteral(" · con iPhone"))) << texto << true << herramienta << argv;
            QTest::newRow(qPrintable(texto + QStringLiteral(" · sin iPhone")))
                << texto << false << herramienta << (sinIPhoneTambien ? argv : nada);
        };
        filas(QStringLiteral("Copiar fotos y vídeos"), kMotor, {"copiar", "{udid}", "{fotos}"}, false);
        // The "x" here and in the next three rows has no braces, so it is compared literally: it
        // fills the operand position where copiar carries the udid.
        filas(QStringLiteral("Ordenar mis fotos por año y mes"), kMotor, {"organizar", "x", "{fotos}"}, true);
        filas(QStringLiteral("Convertir fotos a JPG"), kMotor, {"convertir", "x", "{fotos}"}, true);
        filas(QStringLiteral("Quitar la localización de las fotos"), kMotor, {"sin-gps", "x", "{fotos}"}, true);
        filas(QStringLiteral("Mapa de mis fotos"), kMotor, {"mapa", "x", "{fotos}", "{base}/Informes/mapa.html"}, true);
        filas(QStringLiteral("Revisar la seguridad del iPhone"), kMotor, {"seguridad", "{udid}"}, false);
        filas(QStringLiteral("Traer los iconos de las apps"), kMotor, {"iconos", "{udid}", "{iconos}"}, false);
        filas(QStringLiteral("Buscar programas espía"), kMvt,
              {"--disable-update-check", "--disable-indicator-update-check", "check-backup", "--output", "{busqueda}",
               "{copias}/{udid}"},
              false);
        filas(QStringLiteral("Sacar mis datos de la copia"), kMotor,
              {"extraer", "{udid}", "{copias}/{udid}", "{trabajo}"}, false);
    }

    void acciones()
    {
        QFETCH(QString, texto);
        QFETCH(bool, conIPhone);
        QFETCH(QString, herramienta);
        QFETCH(QStringList, argv);

        auto m = modelo(conIPhone);
        QVERIFY(m);
        // The spyware scan looks into a finished backup.
        banco->escribirFichero(m->carpetaCopias() + QLatin1Char('/') + kA + QStringLiteral("/Manifest.db"));
        // The file is written after the model's first search, so the model must take it in before
        // the menu is judged. In the rows without an iPhone the scan and the extraction are
        // expected to stay disabled although this backup exists.
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        Cerradura c;
        QVERIFY(abrir(c));
        MenuAcciones menu(*m, c, {});
        QAction *a = menu.accion(texto);
        QVERIFY(a);
        // An empty argv doubles as the expectation that the item is greyed out.
        QCOMPARE(a->isEnabled(), !argv.isEmpty());

        // Fired even when greyed out, as a stale shortcut could.
        Q_EMIT a->triggered();
        if (argv.isEmpty()) {
            // Nothing signals that a start did not happen, so a fixed wait gives a wrongly started
            // tool time to show up in the records.
            QTest::qWait(300);
            QVERIFY(operaciones().isEmpty());
            QVERIFY(llamadas(kMvt).isEmpty());
            QVERIFY(!m->tarea().enMarcha());
            return;
        }
        // Turns the row's placeholders into this run's paths: "{copias}/{udid}" becomes the
        // backups folder, a slash and kA. {trabajo} and {busqueda} are left as they are, because
        // their real paths are not known beforehand; the observed arguments are rewritten to those
        // words further down instead.
        QStringList esperado;
        for (QString x : argv) {
            x.replace(QStringLiteral("{udid}"), kA);
            x.replace(QStringLiteral("{fotos}"), m->carpetaFotos());
            x.replace(QStringLiteral("{base}"), m->carpetaBase());
            x.replace(QStringLiteral("{copias}"), m->carpetaCopias());
            x.replace(QStringLiteral("{iconos}"), m->carpetaIconos());
            esperado << x;
        }
        // Filtering by the first argument keeps other starts of the same tool out of the count.
        QTRY_COMPARE_WITH_TIMEOUT(llamadas(herramienta, esperado.first()).size(), 1, 10000);
        QStringList visto = llamadas(herramienta, esperado.first()).first();
        // The extraction's work folder, and each scan's results folder, are fresh on each run.
        for (QString &x : visto)
            if (x.endsWith(QStringLiteral("/zurano-extraccion")))
                x = QStringLiteral("{trabajo}");
            else if (x.startsWith(m->carpetaBase() + QStringLiteral("/Análisis de seguridad/Búsqueda del ")))
                x = QStringLiteral("{busqueda}");
        QCOMPARE(visto, esperado);
        if (herramienta == kMotor)
            QCOMPARE(operaciones().size(), 1);
        const QJsonObject entorno = registros(herramienta, esperado.first()).first().value(QStringLiteral("entorno")).toObject();
        // QJsonValue::isNull() is false for a missing key, so the record must name CONFIRMADO with
        // an explicit null. A record without the key would fail here too.
        QVERIFY(entorno.value(QStringLiteral("CONFIRMADO")).isNull());
        // The task is left to finish before the case returns and destroys the model.
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
    }

    void copiaDeSeguridad_data()
    {
        QTest::addColumn<bool>("conIPhone");
        QTest::newRow("con iPhone") << true;
        QTest::newRow("sin iPhone") << false;
    }

    // Without a stored password the request asks for one: the sign that it
    // reached the model, with no backup tool needed.
    void copiaDeSeguridad()
    {
        QFETCH(bool, conIPhone);
        auto m = modelo(conIPhone);
        QVERIFY(m);
        Cerradura c;
        QVERIFY(abrir(c));
        MenuAcciones menu(*m, c, {});
        QAction *a = menu.accion(QStringLiteral("Hacer copia de seguridad"));
        QCOMPARE(a->isEnabled(), conIPhone);
        // The signal is emitted directly because QAction::trigger() does nothing on a disabled
        // action. Without an iPhone this reaches the menu's own handler, which has to hold back by
        // itself.
        Q_EMIT a->triggered();
        QTRY_COMPARE(m->pidiendoClave(), conIPhone);
    }

    void abrirMiCarpeta()
    {
        auto m = modelo(true);
        QVERIFY(m);
        Cerradura c;
        QVERIFY(abrir(c));
        MenuAcciones menu(*m, c, {});
        // The folder must not exist yet; otherwise the last check could not show that the action
        // created it before asking the desktop to show it.
        QVERIFY(!QFileInfo::exists(m->carpetaBase()));
        menu.accion(QStringLiteral("Abrir mi carpeta"))->trigger();
        QCOMPARE(escritorio->pedidos, QStringList{QStringLiteral("mostrar ") + m->carpetaBase()});
        QVERIFY(QFileInfo(m->carpetaBase()).isDir());
    }

    // The three reports land in the model, which opens the report sheet.
    void informes_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("titulo");
        // The sheet's title can differ from the menu label, as in the next two rows, so the title
        // tells which report arrived.
        QTest::newRow("chequeo") << QStringLiteral("Cómo está todo") << QStringLiteral("Cómo está todo");
        QTest::newRow("estadísticas") << QStringLiteral("Cuántas fotos hago") << QStringLiteral("Mis fotos");
        QTest::newRow("reparto") << QStringLiteral("Qué ocupa mi iPhone") << QStringLiteral("Qué ocupa tu iPhone");
    }

    void informes()
    {
        QFETCH(QString, texto);
        QFETCH(QString, titulo);
        auto m = modelo(true);
        QVERIFY(m);
        Cerradura c;
        QVERIFY(abrir(c));
        MenuAcciones menu(*m, c, {});
        menu.accion(texto)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m->informe().has_value(), 15000);
        QCOMPARE(m->informe()->titulo, titulo);
    }

    // Without the engine's interpreter the two engine reports cannot be
    // made: the person is told instead of the click going nowhere.
    void informesSinMotor()
    {
        auto m = modelo(true);
        QVERIFY(m);
        // The script is removed only after modelo() has returned, because the model's own network
        // reading needs the engine. Motor::olvidar() follows so that an engine found earlier is
        // not used again.
        QFile::remove(banco->recursos() + QStringLiteral("/motor.py"));
        Motor::olvidar();
        Cerradura c;
        QVERIFY(abrir(c));
        QStringList avisos;
        MenuAcciones menu(*m, c, [&](const QString &t) { avisos << t; });
        menu.accion(QStringLiteral("Cuántas fotos hago"))->trigger();
        // Compared without waiting: the notice has to be given during the click itself. The pause
        // after it is there to catch a report arriving late.
        QCOMPARE(avisos, QStringList{QStringLiteral("No encuentro el motor del iPhone dentro de la app.")});
        QTest::qWait(200);
        QVERIFY(!m->informe());
    }

    // Ctrl+R in the window starts a search the person can see, even while a
    // task runs.
    void buscarOtraVez()
    {
        auto m = modelo(true);
        QVERIFY(m);
        Cerradura c;
        QVERIFY(abrir(c));
        QMainWindow ventana;
        // The window owns the menu, since QMenuBar::addMenu does not take ownership. It is
        // declared after the model and the lock, so it and the menu are destroyed before the
        // objects the menu refers to.
        auto *menu = new MenuAcciones(*m, c, {}, &ventana);
        ventana.menuBar()->addMenu(menu);
        ventana.resize(400, 300);
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        // A window shortcut fires only in the active window, so the key press must wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&ventana, kEsperaMaxima));
        QVERIFY(!m->buscando());
        QSignalSpy busquedas(m.get(), &Modelo::busquedaTerminada);
        QTest::keyClick(&ventana, Qt::Key_R, Qt::ControlModifier);
        // Checked straight after the key press, so the search has to be marked as running at once.
        // The spy was made after the first search and therefore sees only this one.
        QVERIFY(m->buscando());
        QVERIFY(esperar(busquedas));
        QVERIFY(!banco->llamadas(QStringLiteral("idevice_id")).isEmpty());
    }

    // While the application is locked nothing in the menu acts.
    void cerrada()
    {
        auto m = modelo(true);
        QVERIFY(m);
        Cerradura c;
        MenuAcciones menu(*m, c, {});
        // Separators are exempt because a QAction is enabled by default and they carry no action
        // to block.
        for (QAction *a : menu.actions())
            QVERIFY2(a->isSeparator() || !a->isEnabled(), qPrintable(a->text()));
        // One item would start the engine and the other would call the desktop, so both kinds of
        // effect are covered by the two checks after the wait.
        Q_EMIT menu.accion(QStringLiteral("Ordenar mis fotos por año y mes"))->triggered();
        Q_EMIT menu.accion(QStringLiteral("Abrir mi carpeta"))->triggered();
        QTest::qWait(300);
        QVERIFY(operaciones().isEmpty());
        QVERIFY(escritorio->pedidos.isEmpty());

        // The same menu object is used throughout: its items must follow the lock in both
        // directions without being rebuilt.
        QVERIFY(abrir(c));
        QVERIFY(menu.accion(QStringLiteral("Ordenar mis fotos por año y mes"))->isEnabled());
        c.cerrarAhora();
        QVERIFY(!menu.accion(QStringLiteral("Ordenar mis fotos por año y mes"))->isEnabled());
    }

    // The menu-bar item's menu, as the application rebuilds it each time it
    // opens, follows the model as it is at that moment.
    void menuDeLaBarra()
    {
        auto m = modelo(true);
        QVERIFY(m);
        // The setting is stored before ZuranoApp is built, so that the application finds the icon
        // switched on and iconoDeLaBarra() is not null.
        QSettings().setValue(QString::fromLatin1(ZuranoApp::claveIcono), true);
        Cerradura c;
        QVERIFY(abrir(c));
        ZuranoApp app(*m, {});
        app.ponerMenuDeLaBarra(
            [&](QMenu &menu) { MenuDeLaBarra::llenar(menu, *m, c, &app.ventana(), [&app] { app.pedirSalir(); }); });
        QVERIFY(app.iconoDeLaBarra());
        QMenu *menu = app.iconoDeLaBarra()->contextMenu();
        QVERIFY(menu);

        // Emitted by hand to stand for an opening, without showing a menu on screen. Each emission
        // refills the same QMenu, so the pointer stays good but actions and positions must be
        // fetched anew.
        Q_EMIT menu->aboutToShow();
        const QString libres = QStringLiteral("iPhone de Ana — ") + Formato::tamano(64000000000) + QStringLiteral(" libres");
        QCOMPARE(rotulos(*menu), (QStringList{libres, "—", "Copiar fotos y vídeos", "Hacer copia de seguridad", "—",
                                              "Abrir mi carpeta", "Abrir Brezal", "—", "Salir"}));
        QVERIFY(!menu->actions().first()->isEnabled());
        // Position 2 is the photo copy, after the iPhone's line and a separator. Once the iPhone
        // is gone the same position holds "Abrir mi carpeta".
        menu->actions().at(2)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(operaciones().size(), 1, 10000);
        QCOMPARE(operaciones().first(), (QStringList{"copiar", kA, m->carpetaFotos()}));
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);

        // Unplugged: the next opening shows the model as it is now.
        banco->conectarIPhones({});
        // The spy is in place before refrescar(), so the end of the search cannot be missed.
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        m->refrescar(true);
        QVERIFY(esperar(espia));
        QVERIFY(!m->seleccionado());
        Q_EMIT menu->aboutToShow();
        QCOMPARE(rotulos(*menu), (QStringList{"No hay ningún iPhone conectado", "—", "Abrir mi carpeta", "Abrir Brezal",
                                              "—", "Salir"}));
        menu->actions().at(2)->trigger();
        QCOMPARE(escritorio->pedidos, QStringList{QStringLiteral("mostrar ") + m->carpetaBase()});

        // Locked: only the window and quitting are offered.
        c.cerrarAhora();
        Q_EMIT menu->aboutToShow();
        // Positions follow the list without an iPhone: 2 is the folder, 3 the window, 4 a
        // separator and 5 quitting.
        QVERIFY(!menu->actions().at(2)->isEnabled());
        QVERIFY(menu->actions().at(3)->isEnabled());
        QVERIFY(menu->actions().at(5)->isEnabled());
    }

    // The free space not read yet reads as the size formatter's dash; a
    // name with an ampersand is not eaten as a mnemonic.
    void rotuloDeLaBarra()
    {
        IPhoneFalso i = iphone();
        i.nombre = QStringLiteral("Ana & Luis");
        i.libres.clear();
        banco->conectarIPhones({i});
        Modelo m;
        QSignalSpy espia(&m, &Modelo::busquedaTerminada);
        QVERIFY(esperar(espia));
        QVERIFY(m.seleccionado());
        // The first dash belongs to the label's own pattern; the second is the formatter's answer
        // for a size that is not known.
        QCOMPARE(MenuDeLaBarra::rotulo(m), QStringLiteral("Ana & Luis — — libres"));
        Cerradura c;
        QMenu menu;
        MenuDeLaBarra::llenar(menu, m, c, nullptr, [] {});
        // Qt takes a single ampersand in an action's text as a mnemonic mark, so the menu's text
        // doubles it while rotulo() keeps the plain name.
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("Ana && Luis — — libres"));
        // This model was built without modelo(), so its own task may still be running and must end
        // before the local is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!m.tarea().enMarcha(), 15000);
    }
};

// QTEST_MAIN supplies the QApplication that the menus and windows need. The .moc include after it
// is required because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(PruebaMenuAcciones)
#include "tst_menuacciones.moc"
