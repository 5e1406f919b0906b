/*
 * Exercises the list of apps left unopened for months, first as bare state and then through the
 * sheet drawn over it. The state-only tests build an EstadoDormidas from fixed apps and compare
 * its rows, marks and Spanish texts. The others first call arrancar(), which puts a Modelo and a
 * Cerradura on top of faked command-line tools, then start removals and read back the recorded
 * calls. Process-wide hooks (key store, authenticator, password prompt, diary) are set before a
 * test and cleared after it, so no test depends on another.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "EsperaDelModelo.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "insight/EstadoDormidas.h"
#include "insight/ListaDormidas.h"
#include "insight/vistas/TarjetaInforme.h"
#include "insight/vistas/VistaAppsDormidas.h"
#include "tasks/Diario.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// kA is the iPhone the test lists are read from; kB is only ever the other one, used to move the
// selection away.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-000B2C3D4E5F6071");
const QString kPy = QStringLiteral("pymobiledevice3");

// One scripted step: the fake tool's answer as plain text under the key "crudo".
QJsonObject crudo(const QString &t) { return {{"crudo", t}}; }

// Sets only the two fields the tests care about; the rest of IPhoneFalso keeps its defaults.
IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

// The id is derived from the name, so "Juegos" becomes "es.juegos", and the tests name apps by
// that id when they mark or remove them. Names must differ, since marks are kept as a set of ids.
// An empty `dias` means there is no record of use, which is not the same as 0 days.
AppDormida dormida(const QString &nombre, qint64 bytes, std::optional<qint64> dias)
{
    return AppDormida{QStringLiteral("es.") + nombre.toLower(), nombre, bytes, dias};
}

// Sleeping: Juegos (400 d), Revista (181 d), Tienda (200 d). Awake: Banco
// (180 d), Mapas (3 d). No record: Notas.
QList<AppDormida> lista()
{
    // The order matters: rows and uninstall calls are compared in this sequence. The three
    // sleeping apps add up to 1'500 + 50 + 300 MB = 1,85 GB, a figure several tests expect. Banco
    // and Revista sit on either side of the limit, at 180 and 181 days.
    return {dormida("Juegos", 1'500'000'000, 400), dormida("Banco", 200'000'000, 180), dormida("Revista", 50'000'000, 181),
            dormida("Notas", 10'000'000, std::nullopt), dormida("Mapas", 0, 3), dormida("Tienda", 300'000'000, 200)};
}

// Keeps the order of the list, so comparing the result checks sorting as well as content.
QStringList nombres(const QList<AppDormida> &apps)
{
    QStringList r;
    for (const AppDormida &a : apps)
        r << a.nombre;
    return r;
}

// Finds a button by its exact label and gives null when none matches. The callers click the result
// directly, so a changed label must be changed here in the tests too.
QPushButton *boton(QMessageBox *d, const QString &texto)
{
    for (QAbstractButton *b : d->buttons())
        if (b->text() == texto)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

// The uninstall of `fallida` fails; every other one goes.
QJsonArray escenario(const QString &fallida = {})
{
    // Case 0 answers calls that begin with "afc"; the uninstall cases come after it.
    QJsonArray casos{QJsonObject{{"prefijo", QJsonArray{"afc"}}, {"pasos", QJsonArray{crudo("/DCIM/100APPLE\n")}}}};
    // Goes in ahead of the general uninstall case, whose shorter prefix fits the same call as
    // well.
    if (!fallida.isEmpty())
        casos.append(QJsonObject{{"prefijo", QJsonArray{"apps", "uninstall", fallida}},
                                 {"pasos", QJsonArray{crudo("Error: could not uninstall\n")}}});
    // With no `fallida` this lands at index 1, the position escenarioLento() and
    // sobreviveALaHoja() replace. Adding a case before it would make them overwrite the wrong one.
    casos.append(QJsonObject{{"prefijo", QJsonArray{"apps", "uninstall"}}, {"pasos", QJsonArray{crudo("ok\n")}}});
    return casos;
}

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with the one of the same name ending
// in _data, whose rows it runs one by one. init() and cleanup() go around each row, so rows start
// from fresh fakes too.
class PruebaDormidas : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::shared_ptr<AutenticadorGuionado> autenticador;
    // Stays null in tests that never call arrancar(); cleanup() relies on that to know whether
    // there is anything to wait for.
    std::unique_ptr<Modelo> m;
    std::unique_ptr<Cerradura> cerradura;
    // What the password prompt answers; no value means the owner cancelled. The prompt reads it at
    // the moment it is asked, so a test can change it after init().
    std::optional<QString> respuesta;
    QStringList motivos;

    // Reads the removals from the recorded calls instead of trusting the state's own account. Each
    // entry joins argument 2, the app, with argument 4, the iPhone, as in "es.juegos@" followed by
    // kA, so a removal aimed at the wrong device shows up. A failed uninstall is listed too,
    // because the call was made.
    QStringList quitadas() const
    {
        QStringList r;
        for (const QJsonObject &l : banco->llamadasA(kPy, QStringLiteral("apps"))) {
            const QStringList argv = textos(l.value("argv").toArray());
            if (argv.value(1) == QLatin1String("uninstall"))
                r << argv.value(2) + QLatin1Char('@') + argv.value(4);
        }
        return r;
    }

    // The script and the iPhones must be in place before the Modelo is built, since its first
    // search already asks the fake tools. The calls made by that search are forgotten at the end,
    // so a test sees only what it caused itself.
    void arrancar(const QList<IPhoneFalso> &iphones, const QJsonArray &casos)
    {
        banco->escenario(kPy, casos);
        banco->conectarIPhones(iphones);
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        banco->olvidarLlamadas();
    }

    // The sheet over `e`, on screen.
    std::unique_ptr<VistaAppsDormidas> hojaMostrada(EstadoDormidas *e)
    {
        // The state is handed over as a raw pointer. Wherever a sheet is built in these tests its
        // state comes from new and the test does not delete it; states used without a sheet live
        // on the stack.
        auto v = std::make_unique<VistaAppsDormidas>(*m, *cerradura, e, std::function<void()>());
        v->show();
        // QVERIFY leaves the function with a plain return, which does not compile where a value is
        // returned, so failure here aborts the program instead.
        if (!QTest::qWaitForWindowExposed(v.get(), kEsperaMaxima))
            qFatal("la hoja no llegó a mostrarse");
        return v;
    }

    // Every uninstall takes a while: there is time to look at a run.
    static QJsonArray escenarioLento()
    {
        // Swaps the quick uninstall at index 1 for one that sleeps before answering. Without the
        // pause the three removals could be over before a test reads "Desinstalando 1 de 3…".
        QJsonArray casos = escenario();
        casos.replace(1, QJsonObject{{"prefijo", QJsonArray{"apps", "uninstall"}},
                                     {"pasos", QJsonArray{QJsonObject{{"dormir", 0.4}}, crudo("ok\n")}}});
        return casos;
    }

private Q_SLOTS:
    // Runs once, before the first test, so the theme is set before any sheet is built and the
    // colour checks and captures see it.
    void initTestCase() { Tema::aplicar(*qApp); }

    void init()
    {
        // The Banco comes first because the fake tools are installed into it at the end of init().
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        Llavero::ponerAlmacen(std::make_shared<AlmacenEnMemoria>());
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        // The default answer lets a run go ahead; only sinContrasena() replaces it.
        respuesta = QStringLiteral("buena");
        motivos.clear();
        // Notes the reason shown to the owner and answers at once, with no dialog. `motivos`
        // therefore counts how often a password was asked for as well as with what words.
        Cerradura::ponerPedirContrasena([this](QString motivo) -> QCoro::Task<std::optional<QString>> {
            motivos << motivo;
            co_return respuesta;
        });
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), kPy});
    }

    void cleanup()
    {
        // Alerts left open by a test are windows of their own, so they are looked for among the
        // top-level widgets and closed before the next test.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QMessageBox *>(w))
                d->close();
        // Work still in flight may use the model, the lock and the fakes, so it has to settle
        // before any of them goes.
        if (m)
            QVERIFY(EsperaDelModelo::enCalma(*m));
        // Taken down in the reverse order of arrancar(): the lock, then the model. The static
        // hooks are cleared next, and the Banco goes last, when nothing is left that could call
        // its tools.
        cerradura.reset();
        m.reset();
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // Which rows show for the filter and the search; removed apps never do.
    void visibles_data()
    {
        QTest::addColumn<bool>("solo");
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QStringList>("filas");
        // 181 days is the first count that shows: Revista is in and Banco, at 180, is out. Notas
        // has no record and is not taken for asleep.
        QTest::newRow("al abrir: 181 días o más")
            << true << "" << QStringList{"Juegos", "Revista", "Tienda"};
        QTest::newRow("todas, las sin registro también")
            << false << "" << QStringList{"Juegos", "Banco", "Revista", "Notas", "Mapas", "Tienda"};
        QTest::newRow("búsqueda en minúsculas") << false << "tienda" << QStringList{"Tienda"};
        // Both conditions must hold. Of the three sleeping apps only Revista and Tienda contain an
        // "a"; Banco and Mapas contain one too but are awake.
        QTest::newRow("búsqueda y filtro") << true << "a" << QStringList{"Revista", "Tienda"};
        // Every id in the list begins with "es.", so a search that looked at ids would return all
        // six.
        QTest::newRow("no busca el identificador") << false << "es." << QStringList{};
        QTest::newRow("dormida que no casa") << true << "Banco" << QStringList{};
    }

    void visibles()
    {
        QFETCH(bool, solo);
        QFETCH(QString, busqueda);
        QFETCH(QStringList, filas);
        // The state opens with the filter on and no search; both are set here anyway so that each
        // row is explicit.
        EstadoDormidas e(lista(), true, 1, kA);
        e.ponerSoloDormidas(solo);
        e.ponerBusqueda(busqueda);
        QCOMPARE(nombres(e.visibles()), filas);
        // Checks the same row again with Revista gone. Where Revista was not expected in the first
        // place, removeAll changes nothing and the rows must stay as they were.
        e.quitada(QStringLiteral("es.revista"));
        filas.removeAll(QStringLiteral("Revista"));
        QCOMPARE(nombres(e.visibles()), filas);
    }

    // Marks made under a search stay when it is cleared; the footer and the
    // question count marks out of view too; "Ninguna" clears them all.
    void marcas()
    {
        // The 2 is the number of apps without a record as told to the constructor. lista() holds
        // only one such app, yet the text further down says 2: the figure starts from this
        // argument, not from counting the list.
        EstadoDormidas e(lista(), true, 2, kA);
        QCOMPARE(e.textoMarcadas(), QStringLiteral("No has marcado ninguna"));
        e.ponerBusqueda(QStringLiteral("e"));
        // Marks only what shows at that moment. All three sleeping names contain an "e", so all
        // three are marked.
        e.marcarTodas();
        QCOMPARE(e.marcadas(), (QSet<QString>{"es.juegos", "es.revista", "es.tienda"}));
        e.ponerBusqueda(QString());
        e.ponerSoloDormidas(false);
        e.ponerBusqueda(QStringLiteral("Banco"));
        // Adds Banco to the marks already made instead of replacing them, which takes the count
        // from 3 to 4.
        e.marcarTodas();
        e.ponerBusqueda(QStringLiteral("Mapas"));
        // The search now shows only Mapas, which is not marked, so all four marks are out of view.
        // They still weigh 1'500 + 50 + 300 + 200 MB = 2'050'000'000 bytes, written as 2,05 GB
        // with decimal units.
        QCOMPARE(e.marcadas().size(), 4);
        QCOMPARE(e.pesoMarcado(), 2'050'000'000);
        QCOMPARE(e.textoMarcadas(), QStringLiteral("4 marcadas · 2,05 GB"));
        QCOMPARE(e.tituloConfirmacion(), QStringLiteral("¿Desinstalar 4 apps del iPhone?"));
        QCOMPARE(e.mensajeConfirmacion(),
                 QStringLiteral("Se borran del iPhone esas 4 apps y TODO lo que tengan dentro. Recuperarás 2,05 GB.\n\n"
                                "Se pueden volver a instalar desde la App Store, pero sus datos no vuelven."));
        QCOMPARE(e.textoSinDato(), QStringLiteral("De 2 apps no hay registro: puede que las uses a diario"));
        e.ninguna();
        QVERIFY(e.marcadas().isEmpty());

        // Without sizes nothing about space is said.
        EstadoDormidas sin({dormida("A", 0, 300), dormida("B", 0, 400)}, false, 0, kA);
        // Both apps are past the limit, so the filter that is on from the start leaves them
        // visible and markable.
        sin.marcarTodas();
        QCOMPARE(sin.textoMarcadas(), QStringLiteral("2 marcadas"));
        QCOMPARE(sin.mensajeConfirmacion(),
                 QStringLiteral("Se borran del iPhone esas 2 apps y TODO lo que tengan dentro.\n\n"
                                "Se pueden volver a instalar desde la App Store, pero sus datos no vuelven."));
        QVERIFY(sin.textoSinDato().isEmpty());
    }

    void textosParaUna_data()
    {
        QTest::addColumn<int>("marcadas");
        QTest::addColumn<int>("sinDato");
        QTest::addColumn<QString>("pie");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("sinRegistro");
        QTest::addColumn<QString>("si");
        QTest::addColumn<QString>("no");
        QTest::newRow("una") << 1 << 1 << "1 marcada"
                             << "¿Desinstalar 1 app del iPhone?"
                             << "Se borra del iPhone esa app y TODO lo que tenga dentro."
                             << "De 1 app no hay registro: puede que la uses a diario"
                             << "Desinstalarla"
                             << "Dejarla";
        QTest::newRow("dos") << 2 << 2 << "2 marcadas"
                             << "¿Desinstalar 2 apps del iPhone?"
                             << "Se borran del iPhone esas 2 apps y TODO lo que tengan dentro."
                             << "De 2 apps no hay registro: puede que las uses a diario"
                             << "Desinstalarlas"
                             << "Dejarlas";
        // With no app lacking a record the line is empty, not "De 0 apps".
        QTest::newRow("doce") << 12 << 0 << "12 marcadas"
                              << "¿Desinstalar 12 apps del iPhone?"
                              << "Se borran del iPhone esas 12 apps y TODO lo que tengan dentro."
                              << ""
                              << "Desinstalarlas"
                              << "Dejarlas";
    }

    // One app is spoken of in the singular, in every text that counts them.
    void textosParaUna()
    {
        QFETCH(int, marcadas);
        QFETCH(int, sinDato);
        QList<AppDormida> apps;
        // The number in the name keeps the ids apart; equal ids would merge in the set of marks
        // and twelve apps would count as one. At 300 days they pass the opening filter.
        for (int i = 0; i < marcadas; ++i)
            apps << dormida(QStringLiteral("App %1").arg(i), 0, 300);
        EstadoDormidas e(apps, false, sinDato, kA);
        e.marcarTodas();
        QTEST(e.textoMarcadas(), "pie");
        QTEST(e.tituloConfirmacion(), "titulo");
        // Only the first paragraph changes with the count, so the text is cut at the first blank
        // line. The part about reinstalling is checked in marcas().
        QTEST(e.mensajeConfirmacion().section(QStringLiteral("\n\n"), 0, 0), "mensaje");
        QTEST(e.textoSinDato(), "sinRegistro");
        QTEST(e.botonDesinstalar(), "si");
        QTEST(e.botonDejar(), "no");
    }

    void vacio_data()
    {
        QTest::addColumn<bool>("solo");
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QString>("texto");
        QTest::newRow("filtro sin dormidas") << true << "" << "Ninguna app lleva meses sin abrirse";
        QTest::newRow("sin filtro, búsqueda vacía de resultados") << false << "zz" << "Nada que mostrar";
        // When both hide the rows, the filter's text wins over the search's.
        QTest::newRow("filtro y búsqueda sin resultados") << true << "zz" << "Ninguna app lleva meses sin abrirse";
    }

    void vacio()
    {
        QFETCH(bool, solo);
        QFETCH(QString, busqueda);
        QFETCH(QString, texto);
        // One app, opened 3 days ago: the filter alone empties the list, while without the filter
        // it takes a search that matches nothing.
        EstadoDormidas e({dormida("Mapas", 0, 3)}, false, 0, kA);
        e.ponerSoloDormidas(solo);
        e.ponerBusqueda(busqueda);
        QVERIFY(e.visibles().isEmpty());
        QCOMPARE(e.textoVacio(), texto);
    }

    void resumen_data()
    {
        QTest::addColumn<int>("hechas");
        QTest::addColumn<QStringList>("fallidas");
        QTest::addColumn<QString>("texto");
        QTest::newRow("todas") << 3 << QStringList{} << "Desinstaladas 3 apps del iPhone.";
        // Zero takes the plural; only exactly one takes the singular.
        QTest::newRow("ninguna que quitar") << 0 << QStringList{} << "Desinstaladas 0 apps del iPhone.";
        QTest::newRow("una") << 1 << QStringList{} << "Desinstalada 1 app del iPhone.";
        // Once something fails the sentence gets shorter: the number alone, without "apps del
        // iPhone", then the names that failed, joined by commas.
        QTest::newRow("una falla") << 1 << QStringList{"Revista"} << "Desinstalada 1. No pude con: Revista.";
        QTest::newRow("todas fallan") << 0 << QStringList{"Juegos", "Tienda"} << "Desinstaladas 0. No pude con: Juegos, Tienda.";
    }

    void resumen()
    {
        QFETCH(int, hechas);
        QFETCH(QStringList, fallidas);
        QFETCH(QString, texto);
        QCOMPARE(EstadoDormidas::resumen(hechas, fallidas), texto);
    }

    // The marked apps go one after the other from the iPhone the list was
    // read from, hidden ones included; a failure does not stop the run.
    void desinstalarMarcadas_data()
    {
        QTest::addColumn<QString>("fallida");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QStringList>("quedan");   // marks left
        QTest::addColumn<QString>("dormidas");     // the first card after the run
        QTest::newRow("todas") << "" << "Desinstaladas 3 apps del iPhone." << QStringList{}
                               << "Dormidas (+6 meses): 0";
        // Revista is the middle one of three, so this row also proves that Tienda is still tried
        // after the failure. The count is 2, and the app that failed keeps its mark and its row.
        QTest::newRow("la segunda falla") << "es.revista" << "Desinstaladas 2. No pude con: Revista."
                                          << QStringList{"es.revista"} << "Dormidas (+6 meses): 1";
    }

    void desinstalarMarcadas()
    {
        QFETCH(QString, fallida);
        QFETCH(QString, mensaje);
        QFETCH(QStringList, quedan);
        QFETCH(QString, dormidas);
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario(fallida));
        // Gives the model a list of apps to lose: the last check of this test sees it emptied by
        // the run.
        m->ponerApps({AppIPhone{QStringLiteral("es.x"), QStringLiteral("X"), {}, {}}});
        auto *e = new EstadoDormidas(lista(), true, 1, kA);
        VistaAppsDormidas v(*m, *cerradura, e, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        // Nothing is marked yet, so there is nothing to uninstall.
        QVERIFY(!v.puedeDesinstalar());
        e->marcarTodas();
        // Hidden by the search, still chosen.
        e->ponerBusqueda(QStringLiteral("Juegos"));
        QCOMPARE(v.lista().rowCount(), 1);
        QVERIFY(v.puedeDesinstalar());
        v.pedirDesinstalar();
        // The question says 3 although one row is showing, since it counts marks and not rows.
        QCOMPARE(v.pregunta()->text(), QStringLiteral("¿Desinstalar 3 apps del iPhone?"));
        boton(v.pregunta(), QStringLiteral("Desinstalarlas"))->click();
        // The run goes on in the event loop after the click; its closing message is the sign that
        // it has ended.
        QTRY_VERIFY_WITH_TIMEOUT(e->mensaje().has_value(), 15000);
        QCOMPARE(*e->mensaje(), mensaje);
        QTRY_VERIFY(v.alerta());
        QCOMPARE(v.alerta()->text(), mensaje);
        // One prompt covers the whole run, not one for each app.
        QCOMPARE(motivos, QStringList{QStringLiteral("desinstalar 3 apps de tu iPhone")});
        QCOMPARE(quitadas(), (QStringList{"es.juegos@" + kA, "es.revista@" + kA, "es.tienda@" + kA}));
        QStringList marcas = e->marcadas().values();
        // A QSet has no fixed order, so the ids are sorted before comparing.
        marcas.sort();
        QCOMPARE(marcas, quedan);
        e->ponerBusqueda(QString());
        QStringList filas;
        for (const AppDormida &a : e->visibles())
            filas << a.id;
        // With the search cleared and the filter still on, the rows left are the sleeping apps
        // that were not removed, the same ids that kept their marks.
        QCOMPARE(filas, quedan);
        // The cards count what is left on the iPhone, as the list does.
        QCOMPARE(v.tarjetas().first(), dormidas);
        QVERIFY(m->apps().isEmpty());
    }

    // Cancelling the owner's prompt removes nothing and says nothing.
    void sinContrasena()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario());
        // Set after arrancar(), in time for the prompt, which reads it when asked.
        respuesta = std::nullopt;
        EstadoDormidas e(lista(), true, 0, kA);
        e.marcar(QStringLiteral("es.juegos"), true);
        e.desinstalar(*m, *cerradura);
        QTRY_COMPARE(motivos.size(), 1);
        // There is no event to wait for when nothing should happen, so a run that went ahead by
        // mistake is given time to show itself.
        QTest::qWait(300);
        QVERIFY(!e.mensaje());
        QCOMPARE(e.marcadas().size(), 1);
        QVERIFY(e.quitadas().isEmpty());
        QVERIFY(quitadas().isEmpty());
    }

    // A list read from one iPhone is never uninstalled from another: with the
    // selection moved, the run is refused before the owner is asked.
    void otroIPhone()
    {
        arrancar({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))}, escenario());
        m->elegir(kB);
        // Choosing another iPhone can set off work of its own. It has to finish before the calls
        // are forgotten, or late ones would be mixed with those of the test.
        QVERIFY(EsperaDelModelo::enCalma(*m));
        banco->olvidarLlamadas();
        EstadoDormidas e(lista(), true, 0, kA);
        e.marcar(QStringLiteral("es.juegos"), true);
        e.desinstalar(*m, *cerradura);
        // Compared without waiting: the refusal is already there when desinstalar() returns.
        QCOMPARE(e.mensaje(), std::optional<QString>(Modelo::kOtroIPhone));
        QVERIFY(motivos.isEmpty());
        QVERIFY(quitadas().isEmpty());
    }

    // During a run the sheet says which app goes, and neither its button nor
    // a second request starts the removals again.
    void unaSolaCorrida()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenarioLento());
        auto *e = new EstadoDormidas(lista(), true, 0, kA);
        auto hoja = hojaMostrada(e);
        VistaAppsDormidas &v = *hoja;
        auto *quitar = v.findChild<QPushButton *>(QStringLiteral("desinstalar"));
        auto *progreso = v.findChild<QLabel *>(QStringLiteral("progreso"));
        QVERIFY(progreso->isHidden());
        e->marcarTodas();
        QVERIFY(quitar->isEnabled());
        v.pedirDesinstalar();
        boton(v.pregunta(), QStringLiteral("Desinstalarlas"))->click();
        // Also proves the run is under way, which the checks on the button and on the second
        // request need.
        QTRY_COMPARE(progreso->text(), QStringLiteral("Desinstalando 1 de 3…"));
        QVERIFY(progreso->isVisible());
        QVERIFY(!quitar->isEnabled());
        QVERIFY(!v.puedeDesinstalar());
        // Neither the button's path nor the state's own starts another run.
        v.pedirDesinstalar();
        e->desinstalar(*m, *cerradura);
        QTRY_COMPARE_WITH_TIMEOUT(progreso->text(), QStringLiteral("Desinstalando 2 de 3…"), 10000);
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("vista-dormidas-desinstalando.png"))));
        QTRY_VERIFY_WITH_TIMEOUT(e->mensaje().has_value(), 15000);
        QCOMPARE(*e->mensaje(), QStringLiteral("Desinstaladas 3 apps del iPhone."));
        QVERIFY(progreso->isHidden());
        QCOMPARE(motivos.size(), 1);
        // Leaves time for a second run to make its calls; six entries instead of three would give
        // it away.
        QTest::qWait(300);
        QCOMPARE(quitadas(), (QStringList{"es.juegos@" + kA, "es.revista@" + kA, "es.tienda@" + kA}));
    }

    // The selection moves to another iPhone mid-run: the run stops there and
    // says why; what was not tried keeps its mark.
    void otroIPhoneAMedias()
    {
        arrancar({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))}, escenarioLento());
        QCOMPARE(m->seleccionado()->id, kA);
        EstadoDormidas e(lista(), true, 0, kA);
        e.marcarTodas();
        e.desinstalar(*m, *cerradura);
        // Waits for the first call to be recorded, so the selection moves while Juegos is being
        // removed. That removal still counts as done; Revista and Tienda must never be called.
        QTRY_COMPARE_WITH_TIMEOUT(quitadas().size(), 1, 10000);
        m->elegir(kB);
        QTRY_VERIFY_WITH_TIMEOUT(e.mensaje().has_value(), 15000);
        QCOMPARE(*e.mensaje(), EstadoDormidas::resumenOtroIPhone(1, {}));
        // The line above compares with the function that makes the text, so the wording itself is
        // checked here.
        QVERIFY(e.mensaje()->startsWith(QStringLiteral("Desinstalada 1 app del iPhone. Paré ahí: esta lista es de otro iPhone")));
        QCOMPARE(quitadas(), QStringList{"es.juegos@" + kA});
        QStringList marcas = e.marcadas().values();
        marcas.sort();
        QCOMPARE(marcas, (QStringList{"es.revista", "es.tienda"}));
        QVERIFY(!e.enCurso());
        // With nothing removed, stopping midway reads the same as being refused at the start.
        QCOMPARE(EstadoDormidas::resumenOtroIPhone(0, {}), Modelo::kOtroIPhone);
    }

    // The red of "Desinstalar las marcadas" is for a button that can act.
    void botonRojoSoloActivo()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario());
        auto *e = new EstadoDormidas(lista(), true, 0, kA);
        auto hoja = hojaMostrada(e);
        VistaAppsDormidas &v = *hoja;
        auto *quitar = v.findChild<QPushButton *>(QStringLiteral("desinstalar"));
        // Counts reddish pixels in the button as drawn: strong red with little green and blue. A
        // pixel of (200, 50, 50) counts; white does not, because its green and blue are high too.
        // The palette checks tell what was set, this tells what is seen.
        auto rojizos = [quitar] {
            const QImage i = quitar->grab().toImage();
            int n = 0;
            for (int y = 0; y < i.height(); ++y)
                for (int x = 0; x < i.width(); ++x) {
                    const QColor c = i.pixelColor(x, y);
                    n += c.red() > 150 && c.green() < 110 && c.blue() < 110;
                }
            return n;
        };
        QVERIFY(!quitar->isEnabled());
        QVERIFY(quitar->palette().color(QPalette::Disabled, QPalette::ButtonText) != Colores::rojo());
        QCOMPARE(rojizos(), 0);
        // One mark is enough to enable the button, and the red must come with it.
        e->marcar(QStringLiteral("es.juegos"), true);
        QVERIFY(quitar->isEnabled());
        QCOMPARE(quitar->palette().color(QPalette::Active, QPalette::ButtonText), Colores::rojo());
        QVERIFY(rojizos() > 0);
    }

    // From the keyboard: Space marks and unmarks the current row.
    void espacioMarca()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario());
        auto *e = new EstadoDormidas(lista(), true, 0, kA);
        auto hoja = hojaMostrada(e);
        VistaAppsDormidas &v = *hoja;
        auto *vista = v.findChild<QListView *>(QStringLiteral("lista"));
        vista->setFocus();
        // Row 2 of the filtered list, not of lista(): with Juegos, Revista and Tienda showing,
        // index 2 is Tienda.
        vista->setCurrentIndex(v.lista().index(2));
        QTest::keyClick(vista, Qt::Key_Space);
        QCOMPARE(e->marcadas(), QSet<QString>{QStringLiteral("es.tienda")});
        QTest::keyClick(vista, Qt::Key_Space);
        QVERIFY(e->marcadas().isEmpty());
    }

    // Closing the sheet does not stop the run.
    void sobreviveALaHoja()
    {
        QJsonArray casos = escenario();
        // The pause leaves time to delete the sheet while removals are still pending.
        casos.replace(1, QJsonObject{{"prefijo", QJsonArray{"apps", "uninstall"}},
                                     {"pasos", QJsonArray{QJsonObject{{"dormir", 0.3}}, crudo("ok\n")}}});
        arrancar({iphone(kA, QStringLiteral("Ana"))}, casos);
        m->ponerApps({AppIPhone{QStringLiteral("es.x"), QStringLiteral("X"), {}, {}}});
        auto *e = new EstadoDormidas(lista(), true, 0, kA);
        auto *v = new VistaAppsDormidas(*m, *cerradura, e, {});
        e->marcarTodas();
        e->desinstalar(*m, *cerradura);
        // The first removal has begun and two remain, so deleting the sheet falls in the middle of
        // the run.
        QTRY_COMPARE_WITH_TIMEOUT(quitadas().size(), 1, 10000);
        delete v;
        // From here on the state is not touched; the run is followed through the recorded calls
        // and through the model, whose apps are emptied by it.
        QTRY_COMPARE_WITH_TIMEOUT(quitadas().size(), 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m->apps().isEmpty(), 10000);
    }

    // Every figure of the sheet follows the removals: the cards and the
    // footer's line about apps without a record, as the list does.
    void cifrasTrasQuitar_data()
    {
        QTest::addColumn<QStringList>("idas");
        QTest::addColumn<QStringList>("tarjetas");
        QTest::addColumn<QString>("sinDato");
        QTest::newRow("ninguna")
            << QStringList{}
            << QStringList{"Dormidas (+6 meses): 3", "Apps en total: 6", "Ocupan las dormidas: 1,85 GB", "Sin registro de uso: 1"}
            << "De 1 app no hay registro: puede que la uses a diario";
        // Without Juegos, 50 + 300 MB are left, written as 350 MB; below a gigabyte the unit
        // changes.
        QTest::newRow("una dormida")
            << QStringList{"es.juegos"}
            << QStringList{"Dormidas (+6 meses): 2", "Apps en total: 5", "Ocupan las dormidas: 350 MB", "Sin registro de uso: 1"}
            << "De 1 app no hay registro: puede que la uses a diario";
        // Notas was the only app without a record, so its card disappears and the footer line goes
        // empty. It was not asleep, so the other sleeping figures do not move.
        QTest::newRow("la que no tiene registro")
            << QStringList{"es.notas"}
            << QStringList{"Dormidas (+6 meses): 3", "Apps en total: 5", "Ocupan las dormidas: 1,85 GB"} << "";
        // The space card stays and reads 0 MB: it depends on sizes being known, not on there being
        // anything to add up.
        QTest::newRow("las tres dormidas")
            << QStringList{"es.juegos", "es.revista", "es.tienda"}
            << QStringList{"Dormidas (+6 meses): 0", "Apps en total: 3", "Ocupan las dormidas: 0 MB", "Sin registro de uso: 1"}
            << "De 1 app no hay registro: puede que la uses a diario";
    }

    void cifrasTrasQuitar()
    {
        QFETCH(QStringList, idas);
        QFETCH(QStringList, tarjetas);
        QFETCH(QString, sinDato);
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario());
        auto *e = new EstadoDormidas(lista(), true, 1, kA);
        VistaAppsDormidas v(*m, *cerradura, e, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        // Reports the removals straight to the state, with no run and no password, to test only
        // how the figures follow.
        for (const QString &id : idas)
            e->quitada(id);
        QCOMPARE(v.tarjetas(), tarjetas);
        for (const TarjetaInforme *t : v.findChildren<TarjetaInforme *>(QStringLiteral("tarjeta")))
            QVERIFY(t->isVisible());
        auto *linea = v.findChild<QLabel *>(QStringLiteral("sinDato"));
        QCOMPARE(linea->text(), sinDato);
        QCOMPARE(linea->isVisible(), !sinDato.isEmpty());
        // To look at, when asked for.
        if (const QString carpeta = qEnvironmentVariable("BREZAL_CAPTURAS"); !carpeta.isEmpty()) {
            // With the filter off, the captures show awake apps and those without a record as
            // well.
            e->ponerSoloDormidas(false);
            for (const QSize t : {QSize(940, 700), QSize(1400, 1000)}) {
                v.resize(t);
                QTRY_COMPARE(v.size(), t);
                // The first arg fills %1 and %2 together and the second fills %3, so the row "una
                // dormida" at 940 wide gives "dormidas-una dormida-940.png". The tag keeps the
                // rows from overwriting each other.
                QVERIFY(v.grab().save(QStringLiteral("%1/dormidas-%2-%3.png").arg(carpeta, QTest::currentDataTag()).arg(t.width())));
            }
        }
    }

    void hoja()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))}, escenario());
        auto *e = new EstadoDormidas(lista(), true, 1, kA);
        VistaAppsDormidas v(*m, *cerradura, e, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        QCOMPARE(v.tarjetas(), (QStringList{"Dormidas (+6 meses): 3", "Apps en total: 6", "Ocupan las dormidas: 1,85 GB",
                                            "Sin registro de uso: 1"}));
        QCOMPARE(v.lista().rowCount(), 3);
        // A click on a row ticks it.
        auto *lista = v.findChild<QListView *>(QStringLiteral("lista"));
        // Index 1 among the filtered rows is Revista, with 50'000'000 bytes, hence the "50 MB" in
        // the footer. `lista` here is the widget and hides the function of the same name for the
        // rest of the test.
        const QRect fila = lista->visualRect(v.lista().index(1));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, fila.center());
        QCOMPARE(e->marcadas(), QSet<QString>{QStringLiteral("es.revista")});
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("marcadas"))->text(), QStringLiteral("1 marcada · 50 MB"));
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("vista-dormidas.png"))));
        for (const QSize t : {QSize(940, 700), QSize(1400, 1000)}) {
            v.resize(t);
            // A resize may take effect only after events are handled, so the size is waited for
            // before the capture.
            QTRY_COMPARE(v.size(), t);
            QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("vista-dormidas-%1.png").arg(t.width()))));
        }

        // Without sizes and with a record for every app: two cards.
        VistaAppsDormidas sin(*m, *cerradura, new EstadoDormidas({dormida("A", 0, 10)}, false, 0, kA), {});
        QCOMPARE(sin.tarjetas(), (QStringList{"Dormidas (+6 meses): 0", "Apps en total: 1"}));
        // isHidden() and not isVisible(), because the sheet has not been shown yet and no child of
        // an unshown window is visible.
        QVERIFY(sin.findChild<QLabel *>(QStringLiteral("sinDato"))->isHidden());
        sin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sin, kEsperaMaxima));
        QCOMPARE(sin.findChild<QLabel *>(QStringLiteral("vacio"))->text(), QStringLiteral("Ninguna app lleva meses sin abrirse"));
        QVERIFY(sin.grab().save(Capturas::ruta(QStringLiteral("vista-dormidas-vacia.png"))));
    }
};

// Builds the QApplication that initTestCase() uses and runs the slots. The class is declared in a
// .cpp, so its moc output has to be included at the end.
QTEST_MAIN(PruebaDormidas)
#include "tst_dormidas.moc"
