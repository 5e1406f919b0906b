/*
 * Checks how installed apps are listed and removed through pymobiledevice3, with a scripted fake
 * in place of the tool. A test hands Banco a list of cases, each with output steps and an exit
 * status, runs the code, and then compares both the result and the arguments the fake was called
 * with. The first half calls Aplicaciones directly; the second goes through Modelo, where loading
 * is asynchronous and depends on the selected iPhone and on the device turn shared through
 * Detector. Model tests must let the first search finish before they ask for anything.
 */
#include "Banco.h"
#include "EsperaDelModelo.h"

#include "core/Aplicaciones.h"
#include "core/Detector.h"
#include "core/Modelo.h"
#include "tasks/Diario.h"

#include <QJsonArray>
#include <QSemaphoreReleaser>
#include <QtTest>

#include <memory>

namespace {

// Both have a form that the identifier check lets through, unlike the ones tried in
// identificadoresQueNoLleganAlComando(). Having two makes it possible to change the selection
// while a reading is running.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-000B2C3D4E5F6071");

// Steps of a fake run. The first is text the tool prints as its answer; the one below goes to
// standard error, which is read separately for failures.
QJsonObject crudo(const QString &t) { return {{"crudo", t}}; }
QJsonObject error(const QString &t) { return {{"error", t}}; }

// A record of pymobiledevice3's log on standard error, as coloredlogs writes it.
QJsonObject registro(const QString &nivel, const QString &mensaje)
{
    return error(QStringLiteral("2026-12-15 13:20:01 portatil pymobiledevice3.__main__[4242] ") + nivel
                 + QLatin1Char(' ') + mensaje + QLatin1Char('\n'));
}
// A pause in seconds, fractions allowed. Placed before a crudo() step, it holds the answer back
// while the test does something else.
QJsonObject dormir(double s) { return {{"dormir", s}}; }

// Sets no condition on the arguments, unlike the cases with "prefijo" or "contiene", so it can
// answer whatever call has no case of its own.
QJsonObject caso(const QJsonArray &pasos, int estado = 0)
{
    return {{"pasos", pasos}, {"estado", estado}};
}

// The model checks after each search that the iPhone lets this computer into its
// photo folder: here it does, at once, whatever the other cases answer.
QJsonArray conAcceso(const QJsonArray &casos)
{
    // Tied to calls that begin with afc. Without it the access check would have only the listing
    // cases to draw on, and would get an app list or its delay as an answer.
    QJsonArray todos{QJsonObject{{"prefijo", QJsonArray{"afc"}}, {"pasos", QJsonArray{crudo("/DCIM/100APPLE\n")}}}};
    for (const QJsonValue &c : casos)
        todos.append(c);
    return todos;
}

// One line per app, id|name|version|bytes, so that a failed comparison can be read. A dash means
// that the size is unknown, which is not the same as 0: "es.b|B||150" has no version and 150
// bytes.
QStringList comoTexto(const QList<AppIPhone> &apps)
{
    QStringList lista;
    for (const AppIPhone &a : apps)
        lista << QStringLiteral("%1|%2|%3|%4").arg(a.id, a.nombre, a.version,
                                                   a.bytes ? QString::number(*a.bytes) : QStringLiteral("-"));
    return lista;
}

IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

// The two lists share no app and differ in length, so the published result tells which reading it
// came from.
const QString kListaA = QStringLiteral(R"({"es.a": {"CFBundleName": "Agenda"}})");
const QString kListaB = QStringLiteral(R"({"es.b": {"CFBundleName": "Bloc"}, "es.c": {"CFBundleName": "Cine"}})");

} // namespace

// Each test function, and each row of data, gets a new Banco in init(), so the counts and
// positions of recorded calls start from zero.
class PruebaAplicaciones : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    static QStringList argvDe(const QJsonObject &llamada)
    {
        QStringList argv;
        for (const QJsonValue &v : llamada.value("argv").toArray())
            argv << v.toString();
        return argv;
    }

    // The position counts all runs of the tool, access checks included. It suits the tests that
    // call Aplicaciones directly; those with a Modelo take theirs from deApps().
    QStringList argvDe(int i) const { return argvDe(banco->llamadas(QStringLiteral("pymobiledevice3")).at(i)); }

    int llamadas() const { return int(banco->llamadas(QStringLiteral("pymobiledevice3")).size()); }

    // The runs of the "apps" sub-command only (listings and uninstalls), not
    // the access checks the model makes after each search.
    QList<QJsonObject> deApps() const { return banco->llamadasA(QStringLiteral("pymobiledevice3"), QStringLiteral("apps")); }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("pymobiledevice3")});
        // The last reason is static and would otherwise survive from one test to the next.
        Aplicaciones::ponerUltimoMotivo(std::nullopt);
    }

    void cleanup() { banco.reset(); }

    void leer_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<bool>("conTamanos");
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<QString>("motivo");   // empty: none

        // Longer than the 180 characters that the message for an unexpected answer quotes.
        const QString trescientos = QString(300, QLatin1Char('x'));
        // The answer arrives in two steps and the text before the first brace is skipped.
        // CFBundleDisplayName wins over CFBundleName, so the app is Agenda and not Ag.
        QTest::newRow("texto antes del objeto")
            << QJsonArray{crudo("Conectando con el iPhone...\n"), crudo(R"({"es.a": {"CFBundleDisplayName": "Agenda", )"
                                                                       R"("CFBundleName": "Ag", "CFBundleShortVersionString": "2.1"}})")}
            << false << QStringList{"es.a|Agenda|2.1|-"} << QString();
        // A name that is not text counts as missing and the identifier stands in for it. An entry
        // that is not an object, such as the 5, is left out.
        QTest::newRow("sin nombres, por su identificador")
            << QJsonArray{crudo(R"({"es.sin.nombre": {"CFBundleName": 7}, "es.num": 5})")} << false
            << QStringList{"es.sin.nombre|es.sin.nombre||-"} << QString();
        // The size is the sum of the static and dynamic parts: 100 + 50 = 150 for es.b, and 100
        // alone for es.a. For es.c no part is a number, so it has no size and goes last.
        QTest::newRow("tamaños")
            << QJsonArray{crudo(R"({"es.a": {"CFBundleName": "A", "StaticDiskUsage": 100},)"
                                R"( "es.b": {"CFBundleName": "B", "StaticDiskUsage": 100, "DynamicDiskUsage": 50},)"
                                R"( "es.c": {"CFBundleName": "C", "DynamicDiskUsage": "mucho"}})")}
            << true << QStringList{"es.b|B||150", "es.a|A||100", "es.c|C||-"} << QString();
        // The larger size goes first and equal sizes go by name: 2000 leads, then Alfa before zeta
        // at 1000, the reverse of the order in the answer.
        QTest::newRow("iguales por nombre, mayor primero")
            << QJsonArray{crudo(R"({"es.z": {"CFBundleName": "zeta", "StaticDiskUsage": 1000},)"
                                R"( "es.y": {"CFBundleName": "Alfa", "StaticDiskUsage": 1000},)"
                                R"( "es.x": {"CFBundleName": "Grande", "StaticDiskUsage": 2000}})")}
            << true << QStringList{"es.x|Grande||2000", "es.y|Alfa||1000", "es.z|zeta||1000"} << QString();
        // Names are ordered without regard to case. By character code, Zoom would come before
        // mapas.
        QTest::newRow("sin tamaños, por nombre")
            << QJsonArray{crudo(R"({"es.1": {"CFBundleName": "mapas"}, "es.2": {"CFBundleName": "Banco"}, "es.3": {"CFBundleName": "Zoom"}})")}
            << false << QStringList{"es.2|Banco||-", "es.1|mapas||-", "es.3|Zoom||-"} << QString();
        // An empty object is a proper answer from an iPhone with no apps, so there is no reason to
        // give. The two rows after it, with a blank line or no output, are failures.
        QTest::newRow("sin apps") << QJsonArray{crudo("{}")} << false << QStringList{} << QString();
        QTest::newRow("vacía") << QJsonArray{crudo("\n")} << false << QStringList{}
                               << "El iPhone no contestó (respuesta vacía). ¿Sigue conectado y desbloqueado?";
        QTest::newRow("nada") << QJsonArray{} << true << QStringList{}
                              << "El iPhone no contestó (respuesta vacía). ¿Sigue conectado y desbloqueado?";
        QTest::newRow("inesperada") << QJsonArray{crudo(trescientos)} << false << QStringList{}
                                    << "Respuesta inesperada: " + trescientos.left(180);
        // "é" is one character of two code units: the cut keeps it whole.
        QTest::newRow("inesperada, sin partir letras")
            << QJsonArray{crudo(QString(179, QLatin1Char('a')) + QStringLiteral("e\u0301zzz"))} << false << QStringList{}
            << "Respuesta inesperada: " + QString(179, QLatin1Char('a')) + QStringLiteral("e\u0301");
        // The count starts at the first brace and is in bytes: without "Listo " there are 34
        // characters, and the á takes two bytes, which makes 35.
        QTest::newRow("cortada, en bytes")
            << QJsonArray{crudo(R"(Listo {"es.a": {"CFBundleName": "Cámara")")} << false << QStringList{}
            << "La respuesta llegó cortada (35 caracteres).";
        // The text is 14 characters long, but reading starts at the brace, which leaves 13. The
        // closing bracket left at the end keeps them from being a valid object.
        QTest::newRow("no es un objeto")
            << QJsonArray{crudo(R"([{"es.a": {}}])")} << false << QStringList{} << "La respuesta llegó cortada (13 caracteres).";
        // What pymobiledevice3 handles it logs on standard error, and exits 0.
        QTest::newRow("bloqueado")
            << QJsonArray{registro("ERROR", "Device is password protected. Please unlock and retry")} << false
            << QStringList{} << "El iPhone está bloqueado. Desbloquéalo y vuelve a intentarlo.";
        QTest::newRow("Confiar pendiente") << QJsonArray{registro("ERROR", "Waiting for user dialog approval")} << false
                                           << QStringList{}
                                           << "El iPhone está preguntando si confía en este ordenador: toca «Confiar» en él "
                                              "y vuelve a intentarlo.";
        // The tool's message carries the UDID after the colon, so it has to be recognised by its
        // beginning and not as a whole.
        QTest::newRow("desenchufado") << QJsonArray{registro("ERROR", "Device not found: " + kA)} << true << QStringList{}
                                      << "No encuentro el iPhone. Comprueba el cable.";
        QTest::newRow("error que no conocemos") << QJsonArray{registro("ERROR", "lockdownd denied the access")} << false
                                                << QStringList{} << "pymobiledevice3 dijo: «lockdownd denied the access»";
    }

    void leer()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(bool, conTamanos);
        QFETCH(QStringList, apps);
        QFETCH(QString, motivo);
        banco->escenario(QStringLiteral("pymobiledevice3"), QJsonArray{caso(pasos)});
        // An old reason is planted so that the rows with none prove that a good reading clears it.
        Aplicaciones::ponerUltimoMotivo(QStringLiteral("de antes"));

        QCOMPARE(comoTexto(Aplicaciones::leer(kA, conTamanos)), apps);
        QCOMPARE(Aplicaciones::ultimoMotivo(), motivo.isEmpty() ? std::nullopt : std::optional<QString>(motivo));
        QStringList argv{"apps", "list", "--type", "User", "--udid", kA};
        // Sizes are asked of the tool only when wanted, and the option goes last. The comparison
        // below fixes the whole argument list and its order.
        if (conTamanos)
            argv << QStringLiteral("--calculate-sizes");
        QCOMPARE(argvDe(0), argv);
    }

    // With the tool gone, the empty list alone would look like an iPhone without apps; the reason
    // is what tells the two apart.
    void leerSinHerramienta()
    {
        banco->quitarFalso(QStringLiteral("pymobiledevice3"));
        QVERIFY(Aplicaciones::leer(kA, false).isEmpty());
        QCOMPARE(Aplicaciones::ultimoMotivo(), std::optional<QString>(QStringLiteral("No encuentro pymobiledevice3 en el ordenador.")));
    }

    // Passed on, this value would be taken by the tool as an option. It is refused before a
    // process starts, which the count of 0 calls shows.
    void leerConUdidQueSeriaUnaOpcion()
    {
        QVERIFY(Aplicaciones::leer(QStringLiteral("--help"), false).isEmpty());
        QVERIFY(Aplicaciones::ultimoMotivo());
        QCOMPARE(llamadas(), 0);
    }

    void desinstalar_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("resultado");   // empty: none, the app is gone
        // Only the hanging tool is cut short; the others get time enough to
        // start on a loaded machine.
        QTest::addColumn<double>("segundos");

        // Silence with status 0 is the only sign of success the tool gives, so it must end in no
        // result at all.
        QTest::newRow("sin salida") << QJsonArray{} << 0 << QString() << 60.0;
        // An information record is no failure.
        QTest::newRow("bien") << QJsonArray{registro("INFO", "Device connected")} << 0 << QString() << 60.0;
        // The failures it handles: a log record on standard error, status 0,
        // said without the record's time, host and logger.
        QTest::newRow("no conectado") << QJsonArray{registro("ERROR", "Device is not connected")} << 0
                                      << "El iPhone no está conectado. Comprueba el cable." << 60.0;
        QTest::newRow("bloqueado") << QJsonArray{registro("ERROR", "Device is password protected. Please unlock and retry")}
                                   << 0 << "El iPhone está bloqueado. Desbloquéalo y vuelve a intentarlo." << 60.0;
        QTest::newRow("error que no conocemos") << QJsonArray{registro("ERROR", "lockdownd denied the access")} << 0
                                                << "pymobiledevice3 dijo: «lockdownd denied the access»" << 60.0;
        // One it does not handle ends in a traceback and status 1.
        QTest::newRow("traceback por la salida de errores")
            << QJsonArray{error("Traceback (most recent call last):\n"
                                "  File \"/v/lib/python3.11/site-packages/pymobiledevice3/services/installation_proxy.py\", "
                                "line 109, in _watch_completion\n"
                                "    raise AppInstallError()\n"
                                "pymobiledevice3.exceptions.AppInstallError\n")}
            << 1 << "pymobiledevice3 falló: pymobiledevice3.exceptions.AppInstallError" << 60.0;
        // With no text to quote, the exit status is all there is to tell, so the message carries
        // the 2.
        QTest::newRow("código distinto de 0, callado")
            << QJsonArray{} << 2 << "No se pudo quitar la app (pymobiledevice3 terminó con el código 2)." << 60.0;
        // Status 3 makes this a failure although the record is only a warning. Time, host and
        // logger are cut off, while the level stays in front of the text.
        QTest::newRow("código distinto de 0, con un aviso")
            << QJsonArray{registro("WARNING", "Trying again over a no-root userspace tunnel since RSD is required for "
                                              "this command (pass --tunnel to use tunneld)")}
            << 3
            << "WARNING Trying again over a no-root userspace tunnel since RSD is required for this command (pass --tunnel "
               "to use tunneld)"
            << 60.0;
        // Nobody knows whether the removal went through before the 2 seconds ran out, so the
        // message leaves that open.
        QTest::newRow("se queda colgado") << QJsonArray{QJsonObject{{"colgar", true}}} << 0
                                          << "El iPhone no contestó a tiempo; puede que la app siga instalada." << 2.0;
    }

    void desinstalar()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QString, resultado);
        QFETCH(double, segundos);
        banco->escenario(QStringLiteral("pymobiledevice3"), QJsonArray{caso(pasos, estado)});
        QCOMPARE(Aplicaciones::desinstalar(kA, QStringLiteral("es.a"), segundos),
                 resultado.isEmpty() ? std::nullopt : std::optional<QString>(resultado));
        // The app identifier stands before --udid as a bare argument, where one starting with a
        // dash would be read as an option.
        QCOMPARE(argvDe(0), (QStringList{"apps", "uninstall", "es.a", "--udid", kA}));
    }

    void identificadoresQueNoLleganAlComando_data()
    {
        QTest::addColumn<QString>("udid");
        QTest::addColumn<QString>("identificador");
        QTest::newRow("opción") << kA << "--udid";
        QTest::newRow("guion") << kA << "-h";
        QTest::newRow("espacio") << kA << "es.a b";
        QTest::newRow("barra") << kA << "../es.a";
        QTest::newRow("vacío") << kA << "";
        QTest::newRow("salto de línea") << kA << "es.a\nes.b";
        // Kept apart from the row above because in a regular expression $ also matches just before
        // a final line break: a check ending in $ would let "es.a\n" through.
        QTest::newRow("salto de línea al final") << kA << "es.a\n";
        QTest::newRow("UDID con salto de línea al final") << kA + QStringLiteral("\n") << "es.a";
        QTest::newRow("UDID como opción") << "--help" << "es.a";
    }

    void identificadoresQueNoLleganAlComando()
    {
        QFETCH(QString, udid);
        QFETCH(QString, identificador);
        const auto r = Aplicaciones::desinstalar(udid, identificador);
        // A value means failure, so a refusal needs one, and with text in it for the person to
        // read. The tool must not have run either.
        QVERIFY(r);
        QVERIFY(!r->isEmpty());
        QCOMPARE(llamadas(), 0);
    }

    void desinstalarSinHerramienta()
    {
        banco->quitarFalso(QStringLiteral("pymobiledevice3"));
        QCOMPARE(Aplicaciones::desinstalar(kA, QStringLiteral("es.a")), std::optional<QString>(QStringLiteral("Falta pymobiledevice3")));
    }

    void cargarEnElModelo_data()
    {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("con apps") << kListaB << QStringList{"es.b|Bloc||-", "es.c|Cine||-"} << QString();
        // Aplicaciones::leer() gives no reason for an empty object, as the row "sin apps" shows.
        // The model fills that gap, so an empty list does not appear without an explanation.
        QTest::newRow("ninguna") << "{}" << QStringList{} << "Motivo desconocido.";
        QTest::newRow("sin respuesta") << "" << QStringList{}
                                       << "El iPhone no contestó (respuesta vacía). ¿Sigue conectado y desbloqueado?";
    }

    void cargarEnElModelo()
    {
        QFETCH(QString, respuesta);
        QFETCH(QStringList, apps);
        QFETCH(QString, motivo);
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        banco->escenario(QStringLiteral("pymobiledevice3"), conAcceso({caso({crudo(respuesta)})}));
        // Made after the fakes and their cases are in place, because its search and the access
        // check that follows already run them.
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        m.ponerMotivoApps(QStringLiteral("de antes"));

        m.cargarApps(true);
        // Checked before the event loop runs: the loading state, the sizes flag and the cleared
        // reason must change within the call, not when the answer comes.
        QVERIFY(m.cargandoApps());
        QVERIFY(m.appsConTamano());
        QCOMPARE(m.motivoApps(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!m.cargandoApps(), 10000);
        QCOMPARE(comoTexto(m.apps()), apps);
        QCOMPARE(m.motivoApps(), motivo.isEmpty() ? std::nullopt : std::optional<QString>(motivo));
        QCOMPARE(deApps().size(), 1);
        QCOMPARE(argvDe(deApps().at(0)).last(), QStringLiteral("--calculate-sizes"));
    }

    void cargarSinIPhone()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        m.cargarApps(false);
        QCOMPARE(m.motivoApps(), std::optional<QString>(QStringLiteral("No hay ningún iPhone seleccionado.")));
        QVERIFY(!m.cargandoApps());
        // Time for a process started by mistake to show up in the record before the calls are
        // counted.
        QTest::qWait(200);
        QCOMPARE(llamadas(), 0);
    }

    // The first load, with sizes, would publish Agenda after 1 s. The second is asked for
    // meanwhile and takes 1.5 s to bring Bloc and Cine. When the old answer arrives it must be
    // dropped, and the model must go on loading.
    void unaCargaViejaNoPisaLaNueva()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        banco->escenario(QStringLiteral("pymobiledevice3"),
                         conAcceso({QJsonObject{{"contiene", QJsonArray{"--calculate-sizes"}}, {"pasos", QJsonArray{dormir(1), crudo(kListaA)}}},
                                    caso({dormir(1.5), crudo(kListaB)})}));
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        m.cargarApps(true);
        // Makes sure that the first listing is really running. Otherwise the second request could
        // overtake it before it had started, and there would be no old answer to drop.
        QTRY_COMPARE_WITH_TIMEOUT(deApps().size(), 1, 10000);
        m.cargarApps(false);
        // The first listing has ended and handed its answer back; the second
        // one now holds the device turn.
        QTRY_COMPARE_WITH_TIMEOUT(deApps().size(), 2, 10000);
        // Long enough for the old answer to be published if it were going to be, and well short of
        // the 1.5 s that the second listing sleeps.
        QTest::qWait(400);
        QVERIFY(m.apps().isEmpty());
        QVERIFY(m.cargandoApps());
        // Follows the latest request, which asked for no sizes, and not the one that has just
        // answered.
        QVERIFY(!m.appsConTamano());

        QTRY_VERIFY_WITH_TIMEOUT(!m.cargandoApps(), 10000);
        QCOMPARE(comoTexto(m.apps()), (QStringList{"es.b|Bloc||-", "es.c|Cine||-"}));
    }

    // Choosing another iPhone drops the reading in progress: loading ends at once, and the late
    // answer for the first one leaves neither apps nor a reason behind.
    void laListaDeOtroIPhoneNoSePublica()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        banco->escenario(QStringLiteral("pymobiledevice3"), conAcceso({caso({dormir(1), crudo(kListaA)})}));
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        QCOMPARE(m.seleccionado()->id, kA);
        m.cargarApps(false);
        QTRY_COMPARE_WITH_TIMEOUT(deApps().size(), 1, 10000);
        m.elegir(kB);
        QVERIFY(!m.cargandoApps());
        // Outlasts the 1 s pause of the fake, so the answer has had time to arrive and be
        // discarded.
        QTest::qWait(1500);
        QVERIFY(m.apps().isEmpty());
        QVERIFY(!m.cargandoApps());
        QCOMPARE(m.motivoApps(), std::nullopt);
    }

    // Readings share one device turn. With the turn held here, the listing is requested but its
    // process must not start, even after 500 ms.
    void laLecturaEsperaSuTurno()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        banco->escenario(QStringLiteral("pymobiledevice3"), conAcceso({caso({crudo(kListaA)})}));
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        {
            Detector::turno().acquire();
            // Given back however this block is left: a check failing here
            // must not leave every later reading of this program waiting.
            const QSemaphoreReleaser suelta(Detector::turno());
            m.cargarApps(false);
            QTest::qWait(500);
            QCOMPARE(deApps().size(), 0);
        }
        // The model was created outside the block, so the waiting request is still alive and goes
        // ahead once the turn is given back.
        QTRY_VERIFY_WITH_TIMEOUT(!m.cargandoApps(), 10000);
        QCOMPARE(comoTexto(m.apps()), QStringList{"es.a|Agenda||-"});
    }

    void desinstalarDesdeElModelo()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        // Text printed with status 0 still counts as a failure. Its final line break is trimmed,
        // so the result below is "Error: locked".
        banco->escenario(QStringLiteral("pymobiledevice3"), conAcceso({caso({crudo("Error: locked\n")})}));
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        QFuture<std::optional<QString>> respuesta = m.desinstalarApp(kA, QStringLiteral("es.a"));
        QTRY_VERIFY_WITH_TIMEOUT(respuesta.isFinished(), 10000);
        QCOMPARE(respuesta.result(), std::optional<QString>(QStringLiteral("Error: locked")));
        // An app of another iPhone than the selected one is not even tried.
        QFuture<std::optional<QString>> otro = m.desinstalarApp(kB, QStringLiteral("es.a"));
        // Finished on return, with no wait: the refusal is decided before any work is queued, and
        // the count below stays at the one earlier uninstall.
        QVERIFY(otro.isFinished());
        QCOMPARE(otro.result(), std::optional<QString>(Modelo::kOtroIPhone));
        QCOMPARE(deApps().size(), 1);
        QCOMPARE(argvDe(deApps().at(0)), (QStringList{"apps", "uninstall", "es.a", "--udid", kA}));
    }
};

// No widgets are used, so a QCoreApplication is enough and no display is needed. Its event loop is
// still required for the waits and for the model's answers to arrive.
QTEST_GUILESS_MAIN(PruebaAplicaciones)
#include "tst_aplicaciones.moc"
