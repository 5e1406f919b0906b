/*
 * Drives the sheet that lists and removes the apps of an iPhone, with a real Modelo underneath and
 * scripted fakes in place of the command line tools, keychain and authentication. For each test
 * init puts the fakes in place, arrancar writes the script and builds the model, cargar reads the
 * list, and only then is the sheet opened. The tests then act on the sheet or the model and check
 * two sides: what the sheet shows and which calls the fake tool recorded. Since the fakes are set
 * process-wide, cleanup waits for pending work before it takes them away.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "EsperaDelModelo.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "insight/IconosDeApps.h"
#include "insight/ListaApps.h"
#include "insight/vistas/VistaApps.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Two different devices. With both connected, the model starts on kA, and otroIPhoneSeleccionado
// depends on that.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-000B2C3D4E5F6071");
const QString kPy = QStringLiteral("pymobiledevice3");

QJsonObject crudo(const QString &t) { return {{"crudo", t}}; }

IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

// The fake tool: the access check passes, the listing answers `lista`, and an
// uninstall plays `pasos` with `estado`.
QJsonArray escenario(const QString &lista, const QJsonArray &pasos = {}, int estado = 0)
{
    // Cases are told apart by the first arguments of the call. Listing and uninstalling both begin
    // with "apps", so their prefixes need the second word.
    return QJsonArray{
        QJsonObject{{"prefijo", QJsonArray{"afc"}}, {"pasos", QJsonArray{crudo("/DCIM/100APPLE\n")}}},
        QJsonObject{{"prefijo", QJsonArray{"apps", "list"}}, {"pasos", QJsonArray{crudo(lista)}}},
        QJsonObject{{"prefijo", QJsonArray{"apps", "uninstall"}}, {"pasos", pasos}, {"estado", estado}},
    };
}

// Size is the static part plus the dynamic one where present: 300 + 20 million bytes make 320 MB.
// By size the rows are Agenda, Mi Banco, Café, so row 1 is Mi Banco whenever sizes were measured.
// Names come from either of two keys.
const QString kTres = QStringLiteral(
    R"({"es.agenda": {"CFBundleDisplayName": "Agenda", "StaticDiskUsage": 300000000, "DynamicDiskUsage": 20000000},)"
    R"( "es.banco": {"CFBundleName": "Mi Banco", "StaticDiskUsage": 150000000},)"
    R"( "es.cafe": {"CFBundleName": "Café", "StaticDiskUsage": 2000000}})");

// The id begins with "es." so that a search for that text would find every app if ids were
// searched.
AppIPhone app(const QString &nombre)
{
    return AppIPhone{QStringLiteral("es.") + nombre.toLower(), nombre, QString(), std::nullopt};
}

QStringList nombres(const QList<AppIPhone> &apps)
{
    QStringList r;
    for (const AppIPhone &a : apps)
        r << a.nombre;
    return r;
}

// Returns null unless a button has exactly this text. Callers click the result directly, so the
// texts they pass must be those of the dialog.
QPushButton *boton(QMessageBox *d, const QString &texto)
{
    for (QAbstractButton *b : d->buttons())
        if (b->text() == texto)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

} // namespace

// Keeps the fakes, the model and the lock as members because the sheet holds on to the model and
// the lock while it is open, and cleanup has to release them in a fixed order.
class PruebaVistaApps : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::shared_ptr<AutenticadorGuionado> autenticador;
    std::unique_ptr<Modelo> m;
    std::unique_ptr<Cerradura> cerradura;
    // What the password prompt will answer; null stands for an owner who cancels.
    std::optional<QString> respuesta;
    // The reasons given at each prompt, in order. An empty list proves that nobody was asked.
    QStringList motivos;

    // Reading the list also goes through "apps", so the second argument decides which calls are
    // removals.
    QList<QJsonObject> desinstalaciones() const
    {
        QList<QJsonObject> r;
        for (const QJsonObject &l : banco->llamadasA(kPy, QStringLiteral("apps")))
            if (l.value("argv").toArray().at(1).toString() == QLatin1String("uninstall"))
                r << l;
        return r;
    }

    // The script and the devices must be in place before the model exists, because it starts
    // searching for devices when it is built.
    void arrancar(const QList<IPhoneFalso> &iphones, const QJsonArray &casos)
    {
        banco->escenario(kPy, casos);
        banco->conectarIPhones(iphones);
        m = std::make_unique<Modelo>();
        // Without this wait a test could act before any iPhone is selected.
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
    }

    void cargar(bool conTamanos)
    {
        // The loading state is already on when cargarApps returns, as hojaSigueAlModelo shows, so
        // waiting for it to go off cannot succeed too early.
        m->cargarApps(conTamanos);
        QTRY_VERIFY_WITH_TIMEOUT(!m->cargandoApps(), 15000);
    }

private Q_SLOTS:
    void initTestCase() { Tema::aplicar(*qApp); }

    void init()
    {
        // Everything below replaces process-wide state, so it is set afresh for every row and not
        // just once per test.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        // Keeps the tests away from the real keychain of the machine.
        Llavero::ponerAlmacen(std::make_shared<AlmacenEnMemoria>());
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        respuesta = QStringLiteral("buena");
        motivos.clear();
        // The prompt reads respuesta when it is called, so a test can still change the answer
        // after init. The reason is taken by value because the coroutine must own it.
        Cerradura::ponerPedirContrasena([this](QString motivo) -> QCoro::Task<std::optional<QString>> {
            motivos << motivo;
            co_return respuesta;
        });
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), kPy});
    }

    void cleanup()
    {
        // A failed check leaves its dialogs open, and they would otherwise turn up in the next
        // test.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QMessageBox *>(w))
                d->close();
        // Tests that only compute, such as ficheroDeIcono and busqueda, never build a model.
        if (m)
            QVERIFY(EsperaDelModelo::enCalma(*m));
        // The lock and the model go first, while the fakes they may call are still installed. The
        // bench with the fake tools is released last.
        cerradura.reset();
        m.reset();
        // Takes back the short limit that the hanging row of desinstalar sets, which would
        // otherwise apply to later rows.
        Modelo::ponerSegundosDesinstalar(-1);
        // The installed prompt captures this object, so it must not outlive the test.
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // A bundle identifier names an icon file only when it cannot leave the
    // icons folder or reach anything but its own file.
    void ficheroDeIcono_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<std::optional<QString>>("fichero");
        // Accepted are unaccented letters, digits, dots, hyphens and underscores. A leading hyphen
        // is fine, because the name always follows the folder.
        QTest::newRow("normal") << "es.banco.app" << std::optional<QString>("/i/es.banco.app.png");
        QTest::newRow("guiones y rayas") << "com.a_b-c.X9" << std::optional<QString>("/i/com.a_b-c.X9.png");
        QTest::newRow("empieza por guion") << "-rf" << std::optional<QString>("/i/-rf.png");
        // Three dots are an ordinary file name. Only one or two dots have a meaning as folders,
        // and those are refused next.
        QTest::newRow("tres puntos") << "..." << std::optional<QString>("/i/....png");
        QTest::newRow("punto") << "." << std::optional<QString>();
        QTest::newRow("dos puntos") << ".." << std::optional<QString>();
        QTest::newRow("sube") << "../x" << std::optional<QString>();
        QTest::newRow("barra") << "a/b" << std::optional<QString>();
        QTest::newRow("vacío") << "" << std::optional<QString>();
        // A pattern ending in $ would accept this id, because $ also matches just before a final
        // line break.
        QTest::newRow("salto al final") << "es.a\n" << std::optional<QString>();
        QTest::newRow("salto en medio") << "es.a\nes.b" << std::optional<QString>();
        QTest::newRow("acento") << "es.cañón" << std::optional<QString>();
        QTest::newRow("espacio") << "es a" << std::optional<QString>();
    }

    void ficheroDeIcono()
    {
        QFETCH(QString, id);
        QFETCH(std::optional<QString>, fichero);
        // No icon was written under this folder, so a path coming back means that the id is
        // acceptable, not that the file exists.
        QCOMPARE(IconosDeApps::fichero(QStringLiteral("/i"), id), fichero);
    }

    void busqueda_data()
    {
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QStringList>("halladas");
        const QStringList todas{"Mi Banco", "Café", "CAFETERA", "Zoom"};
        QTest::newRow("vacía: todas, en su orden") << "" << todas;
        // Case is ignored but accents are not: "cafe" finds CAFETERA and misses Café, and in the
        // next row "café" does the opposite.
        QTest::newRow("sin distinguir mayúsculas") << "cafe" << QStringList{"CAFETERA"};
        QTest::newRow("con acento solo la que lo tiene") << "café" << QStringList{"Café"};
        QTest::newRow("mayúsculas con acento") << "CAFÉ" << QStringList{"Café"};
        // Blanks are part of the search. " banco" matches inside "Mi Banco", while " zoom" finds
        // nothing because that name has no blank before it.
        QTest::newRow("blanco delante") << " banco" << QStringList{"Mi Banco"};
        QTest::newRow("blanco que no está") << " zoom" << QStringList{};
        QTest::newRow("el identificador no cuenta") << "es." << QStringList{};
        QTest::newRow("nada") << "xyz" << QStringList{};
    }

    void busqueda()
    {
        QFETCH(QString, busqueda);
        QFETCH(QStringList, halladas);
        const QList<AppIPhone> apps{app("Mi Banco"), app("Café"), app("CAFETERA"), app("Zoom")};
        QCOMPARE(nombres(ListaApps::filtrar(apps, busqueda)), halladas);
    }

    // The sheet follows the model: loading, failure with its reason, the list
    // with sizes and the number of all apps whatever the search.
    void hojaSigueAlModelo()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario(kTres));
        int cerrada = 0;
        VistaApps v(*m, *cerradura, [&cerrada] { ++cerrada; });
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        // Before any reading there is neither a list nor a reason, and the sheet shows that as a
        // failure with a generic text.
        QCOMPARE(v.zona(), VistaApps::Zona::fallo);
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("motivo"))->text(), QStringLiteral("Motivo desconocido."));
        // Showing the sheet reads nothing by itself.
        QCOMPARE(banco->llamadasA(kPy, QStringLiteral("apps")).size(), 0);

        m->cargarApps(true);
        // The change is visible at once, without returning to the event loop.
        QCOMPARE(v.zona(), VistaApps::Zona::cargando);
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("textoCarga"))->text(), QStringLiteral("Midiendo cada app en el iPhone…"));
        QTRY_COMPARE_WITH_TIMEOUT(v.zona(), VistaApps::Zona::lista, 15000);
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("cuenta"))->text(), QStringLiteral("3"));
        QCOMPARE(nombres(v.lista().filas()), (QStringList{"Agenda", "Mi Banco", "Café"}));
        // Megabytes are decimal here: 320,000,000 bytes give 320 MB.
        QCOMPARE(v.lista().index(0).data(ListaApps::RolTamano).toString(), QStringLiteral("320 MB"));
        QCOMPARE(v.lista().index(2).data(ListaApps::RolTamano).toString(), QStringLiteral("2 MB"));

        v.ponerBusqueda(QStringLiteral("BANCO"));
        QCOMPARE(nombres(v.lista().filas()), QStringList{"Mi Banco"});
        // A search without results is still a list: the sheet must not fall back to the failure
        // view.
        v.ponerBusqueda(QStringLiteral("zzz"));
        QCOMPARE(v.lista().rowCount(), 0);
        QCOMPARE(v.zona(), VistaApps::Zona::lista);
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("cuenta"))->text(), QStringLiteral("3"));

        // Starts as true so that the check also fails if no button with that text is found. The
        // sizes are already known here, so there is nothing left to offer.
        bool calcularVisible = true;
        for (QPushButton *b : v.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Calcular cuánto ocupan"))
                calcularVisible = b->isVisible();
        QVERIFY(!calcularVisible);
        v.findChild<QPushButton *>(QStringLiteral("cerrar"))->click();
        QCOMPARE(cerrada, 1);
    }

    // Each row's icon is read in the background; a file that is not an image
    // and a missing one give the placeholder. Any entry in the folder hides
    // "Traer los iconos".
    void iconos()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario(kTres));
        cargar(false);
        VistaApps v(*m, *cerradura, {});
        QPushButton *traer = nullptr;
        for (QPushButton *b : v.findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Traer los iconos"))
                traer = b;
        QVERIFY(traer);
        // The sheet is never shown in this test, so isVisible would be false for every child.
        // isHidden tells whether the button itself was hidden.
        QVERIFY(!traer->isHidden());

        QImage imagen(120, 120, QImage::Format_ARGB32);
        imagen.fill(Qt::red);
        QDir().mkpath(m->carpetaIconos());
        QVERIFY(imagen.save(m->carpetaIconos() + QStringLiteral("/es.agenda.png")));
        banco->escribirFichero(m->carpetaIconos() + QStringLiteral("/es.banco.png"), "no es una imagen");
        // Writing files notifies nobody. Any change in the model makes the sheet look at the
        // folder again, and the text itself does not matter.
        m->ponerMotivoApps(QStringLiteral("cualquier cambio"));
        QVERIFY(traer->isHidden());

        // The first request only starts the reading and returns an empty image; later requests
        // find the result.
        const QImage primero = v.lista().index(0).data(ListaApps::RolIcono).value<QImage>();
        QVERIFY(primero.isNull());
        QTRY_VERIFY(!v.lista().index(0).data(ListaApps::RolIcono).value<QImage>().isNull());
        const QImage leida = v.lista().index(0).data(ListaApps::RolIcono).value<QImage>();
        // The 120 pixel picture must come back reduced to the side that the rows use, with its
        // colour intact.
        QCOMPARE(leida.size(), QSize(IconosDeApps::lado, IconosDeApps::lado));
        QCOMPARE(leida.pixelColor(30, 30), QColor(Qt::red));
        (void)v.lista().index(1).data(ListaApps::RolIcono);
        (void)v.lista().index(2).data(ListaApps::RolIcono);
        // A failed reading has nothing to wait for, so the test allows a fixed time and then
        // checks that both rows still have no image.
        QTest::qWait(300);
        QVERIFY(v.lista().index(1).data(ListaApps::RolIcono).value<QImage>().isNull());
        QVERIFY(v.lista().index(2).data(ListaApps::RolIcono).value<QImage>().isNull());
    }

    void desinstalar_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("confirma");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<int>("llamadas");
        QTest::newRow("desinstalada")
            << QJsonArray{crudo("Uninstalling es.banco\n")} << 0 << true << "Mi Banco se ha desinstalado del iPhone." << 1;
        // The exit code alone is enough for a failure, and with no output the message has to name
        // the code.
        QTest::newRow("sale con 1")
            << QJsonArray{} << 1 << true
            << "No se pudo desinstalar: No se pudo quitar la app (pymobiledevice3 terminó con el código 1)." << 1;
        // The tool can exit with 0 and still have failed, so its output is examined too. The line
        // is quoted without its surrounding blanks.
        QTest::newRow("dice error")
            << QJsonArray{crudo("  ERROR: app es.banco not installed  \n")} << 0 << true
            << "No se pudo desinstalar: ERROR: app es.banco not installed" << 1;
        // The word is recognised in capitals, and the quoted line keeps them.
        QTest::newRow("dice failed") << QJsonArray{crudo("Uninstall FAILED\n")} << 0 << true
                                     << "No se pudo desinstalar: Uninstall FAILED" << 1;
        // After a timeout the outcome is unknown, so the message says that the app may still be
        // there. The call was made and counts as one.
        QTest::newRow("se le acaba el tiempo")
            << QJsonArray{QJsonObject{{"colgar", true}}} << 0 << true
            << "No se pudo desinstalar: El iPhone no contestó a tiempo; puede que la app siga instalada." << 1;
        QTest::newRow("sin contraseña") << QJsonArray{} << 0 << false << "Cancelado. No se ha tocado nada." << 0;
    }

    void desinstalar()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(bool, confirma);
        QFETCH(QString, mensaje);
        QFETCH(int, llamadas);
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario(kTres, pasos, estado));
        // Short only for the tool that hangs: a loaded machine may take longer
        // than that to start the others.
        if (pasos.contains(QJsonObject{{"colgar", true}}))
            Modelo::ponerSegundosDesinstalar(1.5);
        // Read with sizes, so that the reading after a removal can be checked for asking for them
        // again.
        cargar(true);
        // Forgets the calls made while loading; the counts below cover only what the removal
        // causes.
        banco->olvidarLlamadas();
        if (!confirma)
            respuesta = std::nullopt;

        VistaApps v(*m, *cerradura, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        v.pedirDesinstalar(v.lista().app(1));
        QVERIFY(v.pregunta());
        QCOMPARE(v.pregunta()->text(), QStringLiteral("¿Desinstalar Mi Banco?"));
        boton(v.pregunta(), QStringLiteral("Desinstalar del iPhone"))->click();
        // The pending app is cleared with the click, while the outcome arrives later through the
        // event loop.
        QVERIFY(!v.aBorrar());
        QTRY_VERIFY_WITH_TIMEOUT(v.mensaje().has_value(), 15000);
        QCOMPARE(*v.mensaje(), mensaje);
        QCOMPARE(v.alerta()->windowTitle(), QStringLiteral("Apps"));
        QCOMPARE(v.alerta()->text(), mensaje);
        // Exactly one prompt in every row, including the one where the owner cancels: the reason
        // is recorded before the answer is given.
        QCOMPARE(motivos, QStringList{QStringLiteral("desinstalar Mi Banco de tu iPhone")});
        QCOMPARE(desinstalaciones().size(), llamadas);
        if (llamadas > 0) {
            // The identifier goes to the tool as one argument of its own.
            QCOMPARE(textos(desinstalaciones().first().value("argv").toArray()),
                     (QStringList{"apps", "uninstall", "es.banco", "--udid", kA}));
        }
        // Only a removal that went reads the list again, the way it was read.
        const bool releida = mensaje.endsWith(QLatin1String("desinstalado del iPhone."));
        // A new reading may still be under way when the message appears, and its call has to be
        // recorded before it is counted.
        QTRY_VERIFY_WITH_TIMEOUT(!m->cargandoApps(), 15000);
        // Listings are what remains of the "apps" calls once the removals are taken out.
        const auto listados = banco->llamadasA(kPy, QStringLiteral("apps")).size() - desinstalaciones().size();
        QCOMPARE(listados, releida ? 1 : 0);
        if (releida)
            QVERIFY(textos(banco->llamadasA(kPy, QStringLiteral("apps")).last().value("argv").toArray())
                        .contains(QStringLiteral("--calculate-sizes")));
        v.alerta()->close();
        // Closing the alert clears the message, so the same text is not left pending.
        QTRY_VERIFY(!v.mensaje());
    }

    // "Dejarlo como está" leaves everything as it was and says nothing.
    void dejarlo()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario(kTres));
        cargar(false);
        VistaApps v(*m, *cerradura, {});
        v.pedirDesinstalar(v.lista().app(0));
        QVERIFY(v.aBorrar());
        boton(v.pregunta(), QStringLiteral("Dejarlo como está"))->click();
        QTRY_VERIFY(!v.aBorrar());
        // Nothing signals that no removal is coming, so a short wait gives a mistaken one time to
        // show itself.
        QTest::qWait(200);
        QVERIFY(!v.mensaje());
        QVERIFY(motivos.isEmpty());
        QCOMPARE(desinstalaciones().size(), 0);
    }

    // The list was read from one iPhone; with another one selected when the
    // owner confirms, nothing is removed from either.
    void otroIPhoneSeleccionado()
    {
        arrancar({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))}, escenario(kTres));
        QCOMPARE(m->seleccionado()->id, kA);
        cargar(false);
        VistaApps v(*m, *cerradura, {});
        v.pedirDesinstalar(v.lista().app(0));
        // The device is remembered together with the app when the question opens, and not looked
        // up at confirmation.
        QCOMPARE(v.aBorrar()->udid, kA);
        m->elegir(kB);
        // The change of device has to be complete before the click, or the removal might still see
        // the first one.
        QVERIFY(EsperaDelModelo::enCalma(*m));
        boton(v.pregunta(), QStringLiteral("Desinstalar del iPhone"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(v.mensaje().has_value(), 10000);
        QCOMPARE(*v.mensaje(), VistaApps::textoFallo(Modelo::kOtroIPhone));
        QCOMPARE(desinstalaciones().size(), 0);
    }

    // An uninstall goes on after the sheet has closed, and the list is read again.
    void sobreviveALaHoja()
    {
        // The half second keeps the tool busy long enough for the sheet to be destroyed in the
        // middle of the removal.
        arrancar({iphone(kA, QStringLiteral("Ana"))},
                 escenario(kTres, QJsonArray{QJsonObject{{"dormir", 0.5}}, crudo("hecho\n")}));
        cargar(false);
        banco->olvidarLlamadas();
        auto *v = new VistaApps(*m, *cerradura, {});
        v->pedirDesinstalar(v->lista().app(0));
        boton(v->pregunta(), QStringLiteral("Desinstalar del iPhone"))->click();
        // Only once the tool has been called is it certain that the deletion happens during the
        // removal and not before it.
        QTRY_COMPARE_WITH_TIMEOUT(desinstalaciones().size(), 1, 10000);
        delete v;
        // Two calls in total: the removal itself and the listing that follows it without any
        // sheet.
        QTRY_COMPARE_WITH_TIMEOUT(banco->llamadasA(kPy, QStringLiteral("apps")).size(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m->cargandoApps(), 15000);
    }

    // From the keyboard: Delete, Backspace or Return on the current row asks
    // to uninstall that app, as its trash button does.
    void tecladoPideDesinstalar_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::newRow("Supr") << int(Qt::Key_Delete);
        QTest::newRow("Retroceso") << int(Qt::Key_Backspace);
        QTest::newRow("Intro") << int(Qt::Key_Return);
        QTest::newRow("Intro del teclado numérico") << int(Qt::Key_Enter);
    }

    void tecladoPideDesinstalar()
    {
        QFETCH(int, tecla);
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario(kTres));
        cargar(false);
        VistaApps v(*m, *cerradura, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        auto *lista = v.findChild<QListView *>(QStringLiteral("lista"));
        lista->setFocus();
        // The keys act on the current row. Making a row current must not open the question by
        // itself, as the next line checks.
        lista->setCurrentIndex(v.lista().index(1));
        QVERIFY(!v.pregunta());
        QTest::keyClick(lista, Qt::Key(tecla));
        QVERIFY(v.pregunta());
        // The expected name is taken from row 1, because this list was read without sizes and the
        // check should not depend on its order.
        QCOMPARE(v.pregunta()->text(), QStringLiteral("¿Desinstalar ") + v.lista().app(1).nombre + QStringLiteral("?"));
        QCOMPARE(v.aBorrar()->app.id, v.lista().app(1).id);
        boton(v.pregunta(), QStringLiteral("Dejarlo como está"))->click();
        QTRY_VERIFY(!v.aBorrar());
        QCOMPARE(desinstalaciones().size(), 0);
    }

    // The icons are not fetched while another task runs, and the sheet says
    // so: the task's log is behind it.
    void traerIconosConOtraTareaEnMarcha()
    {
        // This fake is installed on top of those from init. Its step hangs, so the task stays
        // running until the test cancels it.
        banco->instalarFalsos({QStringLiteral("motor")});
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"prefijo", QJsonArray{"duplicados"}},
                                                                       {"pasos", QJsonArray{QJsonObject{{"colgar", true}}}}}});
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario(kTres));
        cargar(false);
        VistaApps v(*m, *cerradura, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        QVERIFY(m->tarea().buscarRepetidas(m->carpetaFotos(), nullptr));
        QTRY_VERIFY(m->tarea().enMarcha());
        v.findChild<QPushButton *>(QStringLiteral("traer"))->click();
        // The sheet refuses within the click itself, whereas the box that shows the message is
        // waited for.
        QCOMPARE(v.mensaje(), std::optional<QString>(Tarea::kYaHayAlgo));
        QTRY_VERIFY(v.findChild<QMessageBox *>());
        QCOMPARE(v.findChild<QMessageBox *>()->text(), Tarea::kYaHayAlgo);
        // The task would never end on its own, and cleanup waits for the model to be at rest.
        m->tarea().cancelar();
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
    }

    void pintar()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario(kTres));
        cargar(true);
        QDir().mkpath(m->carpetaIconos());
        QImage imagen(60, 60, QImage::Format_ARGB32);
        imagen.fill(QColor(42, 120, 214));
        QVERIFY(imagen.save(m->carpetaIconos() + QStringLiteral("/es.agenda.png")));
        VistaApps v(*m, *cerradura, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        // The icon is read in the background, so without this wait the picture could be taken with
        // the placeholder.
        QTRY_VERIFY(!v.lista().index(0).data(ListaApps::RolIcono).value<QImage>().isNull());
        QTest::qWait(100);
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("vista-apps.png"))));
        // An empty list together with a reason brings up the failure view. The long text is there
        // to force more than one line.
        m->ponerApps({});
        m->ponerMotivoApps(QStringLiteral("El iPhone no contestó (respuesta vacía). ¿Sigue conectado y desbloqueado?"));
        QApplication::processEvents();
        auto *motivo = v.findChild<QLabel *>(QStringLiteral("motivo"));
        // The whole reason shows, on as many lines as it needs.
        QTRY_VERIFY(motivo->height() >= motivo->heightForWidth(motivo->width()));
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("vista-apps-fallo.png"))));
    }
};

// Widgets need a full QApplication, unlike tests that only compute.
QTEST_MAIN(PruebaVistaApps)
#include "tst_vistaapps.moc"
