/*
 * Checks a backup request from Modelo::pedirCopia to its end: when it is refused, when it asks for
 * a password, what it runs and what the Telegram bot is told. init() gives each test a new bench,
 * a keyring in memory and a fast watcher, and the scenario set on the fake tool decides how a
 * backup ends. The model works in the background, so tests wait for a state and then read the
 * outcome from the task, the diary, the recorded tool calls and a local HTTP server playing the
 * bot. A scenario or stored password must be in place before the request that uses it.
 */
#include "AlmacenEnMemoria.h"
#include "Banco.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "tasks/Telegram.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
// Together with the iPhone's identifier this locates a password in the keyring: tests plant and
// read it under (kServicio, kA).
const QString kServicio = QStringLiteral("es.brezal.copia");
const QString kClave = QStringLiteral("Secreta-99");
const QString kHerramienta = QStringLiteral("idevicebackup2");
// This and the next two are compared whole with what the bot received, so a change of wording in
// the application has to be made here too.
const QString kTerminada = QStringLiteral("La copia de seguridad de tu iPhone ha terminado.");
const QString kCifrada = QStringLiteral("La copia de seguridad cifrada de tu iPhone ha terminado.");
const QString kNoSeCompleto = QStringLiteral("Brezal: la copia NO se completó. Mira la app.");
// The refusal adds these three lines to the task's log in this order; tests compare them with the
// tail of the log.
const QStringList kOtraCopia{QStringLiteral("Hay otra copia de seguridad de este iPhone haciéndose ahora mismo."),
                             QStringLiteral("El iPhone solo puede con una a la vez: si empiezo otra, fallan las dos."),
                             QStringLiteral("Espera a que acabe y vuelve a darle.")};

// Builds one case of a fake tool's scenario: the steps it plays and the status it exits with. The
// prefix ties the case to certain arguments, and the key is left out altogether when there is
// none.
QJsonObject caso(const QJsonArray &pasos, int estado = 0, const QStringList &prefijo = {})
{
    QJsonObject c{{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), estado}};
    if (!prefijo.isEmpty())
        c.insert(QStringLiteral("prefijo"), QJsonArray::fromStringList(prefijo));
    return c;
}
QJsonObject linea(const QString &t) { return {{QStringLiteral("linea"), t}}; }
QJsonObject dormir(double s) { return {{QStringLiteral("dormir"), s}}; }
// Input the fake tool waits for. Two is the usual number here because turning encryption on sends
// the password and its repetition as two lines.
QJsonObject leer(int n) { return {{QStringLiteral("leer"), n}}; }

// Only the identifier and the name are set; cifradaEnOtroSitio adds what the phone says of its
// encryption.
IPhoneFalso ana()
{
    IPhoneFalso i;
    i.udid = kA;
    i.nombre = QStringLiteral("Ana");
    return i;
}

} // namespace

// Holds the bench and the keyring shared by the slots, plus helpers that are not slots and so are
// not run as tests. The static settings made in init() are process-wide, which is why cleanup()
// has to undo them.
class PruebaPedirCopia : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with Llavero: the application reads and writes it as its keyring, while the test
    // keeps this pointer to plant passwords, make saving fail and see what was stored.
    std::shared_ptr<AlmacenEnMemoria> almacen;

    // The bot's side: every message that reached it.
    struct Bot
    {
        // With no routes registered, any request ends in the handler for missing ones, so the path
        // the application posts to does not matter.
        QHttpServer http;
        QStringList mensajes;
        // The handler keeps a pointer to this object, so a Bot must not move once built;
        // botEnMarcha() holds it through a unique_ptr for that reason.
        Bot()
        {
            http.setMissingHandler([this](const QHttpServerRequest &p, QHttpServerResponder &&r) {
                // A body that is not JSON, or has no "text", adds an empty string, so a malformed
                // message still shows up in the comparisons.
                mensajes << QJsonDocument::fromJson(p.body()).object().value(QStringLiteral("text")).toString();
                r.write(QByteArray("{\"ok\":true}"), "application/json");
            });
        }
    };

    // The phones are connected before the model exists, so its first search already sees them, and
    // the function returns once that search has ended.
    std::unique_ptr<Modelo> modeloCon(const QList<IPhoneFalso> &iphones)
    {
        banco->conectarIPhones(iphones);
        auto m = std::make_unique<Modelo>();
        // Attached before the event loop turns again, so the end of the search can't slip past
        // between creating the model and waiting.
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        // QVERIFY leaves with a bare return, which this function can't use because it returns a
        // value. Inside the lambda a failure is recorded and the model is still returned.
        [&] { QVERIFY(esperar(espia)); }();
        return m;
    }

    // A bot configured, the notice switched on and a watcher that looks often.
    std::unique_ptr<Bot> botEnMarcha()
    {
        auto bot = std::make_unique<Bot>();
        // Without a port given the system picks a free one, so runs side by side don't clash; the
        // number goes into the address the application will use.
        const quint16 puerto = bot->http.listen(QHostAddress::LocalHost);
        QSettings().setValue(QStringLiteral("direccionTelegram"), QStringLiteral("http://127.0.0.1:%1").arg(puerto));
        QSettings().setValue(QStringLiteral("avisarTelegram"), true);
        [&] { QVERIFY(Telegram::guardar(QStringLiteral("123:abc"), QStringLiteral("42"))); }();
        return bot;
    }

    QList<QJsonObject> copias() const
    {
        QList<QJsonObject> r;
        // Contains compares whole arguments, so only the word "backup" counts. Calls with
        // "encryption" or "changepw" are left out, and so is the tool's own name.
        for (const QJsonObject &l : banco->llamadas(kHerramienta))
            if (textos(l.value("argv").toArray()).contains(QStringLiteral("backup")))
                r << l;
        return r;
    }

private Q_SLOTS:
    // Runs before each row as well as each test. The bench comes first because the steps below
    // install tools and scenarios on it.
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        // A hundred milliseconds between looks, so a backup's end is noticed well within the waits
        // used below.
        Modelo::ponerIntervaloDelVigia(100);
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), kHerramienta});
        // One case serves the encryption switch and the backup alike: it takes up to two lines of
        // input, leaves a finished snapshot and reports success. Tests that need another ending
        // replace it.
        banco->escenario(kHerramienta, QJsonArray{caso({leer(2), QJsonObject{{"instantanea", "finished"}}, linea(QStringLiteral("Backup Successful."))})});
    }

    void cleanup()
    {
        // Llavero lets go of the store first, so the next test can't read a password left by this
        // one.
        Llavero::ponerAlmacen(nullptr);
        Modelo::ponerIntervaloDelVigia(-1);
        Diario::reiniciarParaPruebas();
        // The bench goes last, after the static state set up on top of it has been undone.
        banco.reset();
    }

    // --- Another backup on the machine ---------------------------------------

    void otraCopiaEnLaLista_data()
    {
        QTest::addColumn<QStringList>("orden");
        QTest::addColumn<bool>("hay");
        QTest::newRow("nada") << QStringList{} << false;
        // The tool is a script, so its name is the interpreter's argument and not the first word
        // of the command.
        QTest::newRow("idevicebackup2 por python") << QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("/x/bin/idevicebackup2"),
                                                                  QStringLiteral("-u"), kA, QStringLiteral("backup")} << true;
        // The name sits inside one longer argument, and no iPhone is named. A backup whose iPhone
        // is unknown counts as one of this iPhone.
        QTest::newRow("dentro de una orden de shell") << QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                                     QStringLiteral("idevicebackup2 backup --full /copias")} << true;
        // The name without the final 2 is another tool: a search for the beginning of the name
        // would wrongly stop the backup.
        QTest::newRow("parecido") << QStringList{QStringLiteral("/usr/bin/idevicebackup"), QStringLiteral("backup")} << false;
        QTest::newRow("otra herramienta") << QStringList{QStringLiteral("/usr/bin/ideviceinfo"), QStringLiteral("-u"), kA} << false;
        // The iPhone serves one backup at a time, but two iPhones back up side by side.
        QTest::newRow("de otro iPhone") << QStringList{QStringLiteral("/usr/bin/idevicebackup2"), QStringLiteral("-u"),
                                                       QStringLiteral("00008030-0011223344556677"), QStringLiteral("backup"),
                                                       QStringLiteral("/copias")} << false;
        QTest::newRow("de otro iPhone, --udid")
            << QStringList{QStringLiteral("/usr/bin/idevicebackup2"), QStringLiteral("--udid"),
                           QStringLiteral("00008030-0011223344556677"), QStringLiteral("backup"), QStringLiteral("/copias")}
            << false;
        // The long option is read like "-u": the same identifier counts and, in the row above, a
        // different one does not.
        QTest::newRow("de este iPhone, --udid") << QStringList{QStringLiteral("/usr/bin/idevicebackup2"), QStringLiteral("--udid"),
                                                               kA, QStringLiteral("backup"), QStringLiteral("/copias")} << true;
    }

    void otraCopiaEnLaLista()
    {
        QFETCH(QStringList, orden);
        QFETCH(bool, hay);
        // An unrelated process is present in each row, so "nada" checks that a process is told
        // apart and not just that the list is empty.
        banco->simularProceso({QStringLiteral("/usr/bin/bash")});
        if (!orden.isEmpty())
            banco->simularProceso(orden);
        // Folders that are not processes, and the application itself, do not count.
        banco->escribirFichero(banco->procesos() + QStringLiteral("/self/cmdline"), QByteArray("idevicebackup2\0", 15));
        // The application is left out by its process number, as its command line here contains the
        // tool's name. The explicit lengths keep the zero byte that ends an argument: 14 letters
        // and the zero make 15 above, and 24 characters and the zero make 25 here.
        banco->escribirFichero(banco->procesos() + QStringLiteral("/%1/cmdline").arg(QCoreApplication::applicationPid()),
                               QByteArray("tst --run idevicebackup2\0", 25));
        QCOMPARE(Modelo::hayOtraCopiaEnMarcha(kA), hay);
    }

    // The same question put to the system's real process list, with a fake tool actually running,
    // so the simulated entries are not the only proof.
    void otraCopiaDeVerdad()
    {
        // Thirty seconds is far longer than the checks take, so the process is still alive when
        // the list is read.
        banco->escenario(kHerramienta, QJsonArray{caso({dormir(30)})});
        QProcess otra;
        otra.start(banco->bin() + QStringLiteral("/idevicebackup2"), {QStringLiteral("-u"), kA, QStringLiteral("backup")});
        QVERIFY(otra.waitForStarted());
        banco->procesosDeVerdad();
        QVERIFY(Modelo::hayOtraCopiaEnMarcha(kA));
        QVERIFY(!Modelo::hayOtraCopiaEnMarcha(QStringLiteral("00008030-0011223344556677")));
        // Ended by hand and waited for, so the sleeping tool doesn't outlast the test or show up
        // in a later look at the real list.
        otra.kill();
        otra.waitForFinished();
    }

    // --- The request -----------------------------------------------------------

    void pedirCopia_data()
    {
        // The four flags are the state before the request, and "resultado" is a keyword the test
        // branches on.
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<bool>("conClave");
        QTest::addColumn<bool>("tareaEnMarcha");
        QTest::addColumn<bool>("otraCopia");
        QTest::addColumn<QString>("resultado");
        QTest::newRow("sin iPhone") << false << true << false << false << "nada";
        QTest::newRow("sin clave guardada") << true << false << false << false << "pide clave";
        QTest::newRow("con clave guardada") << true << true << false << false << "copia";
        QTest::newRow("tarea en marcha") << true << true << true << false << "ya hay algo";
        // Both obstacles at once: the running task wins, so the person is told about the
        // application's own work.
        QTest::newRow("tarea y otra copia") << true << false << true << true << "ya hay algo";
        // No password is stored here and yet none is asked for: the other backup is found before
        // the sheet would open.
        QTest::newRow("otra copia en la maquina") << true << false << false << true << "otra copia";
    }

    // Prepares the state, marks the task, makes the request and waits for its particular outcome.
    // After that it waits a little more, so a second, unwanted outcome would have time to appear.
    void pedirCopia()
    {
        QFETCH(bool, conIPhone);
        QFETCH(bool, conClave);
        QFETCH(bool, tareaEnMarcha);
        QFETCH(bool, otraCopia);
        QFETCH(QString, resultado);
        if (conClave)
            almacen->poner(kServicio, kA, kClave.toUtf8());
        auto m = modeloCon(conIPhone ? QList<IPhoneFalso>{ana()} : QList<IPhoneFalso>{});
        Tarea &t = m->tarea();
        if (tareaEnMarcha) {
            // The task is kept busy by a fake engine that sleeps for thirty seconds, so it is
            // still running when the request comes.
            banco->instalarFalsos({QStringLiteral("motor")});
            banco->escenario(QStringLiteral("motor"), QJsonArray{caso({dormir(30)})});
            QVERIFY(t.lanzarMotorPublico({QStringLiteral("otra")}, QStringLiteral("Otra cosa"), false, nullptr, t.cierreComun()));
        }
        if (otraCopia)
            banco->simularProceso({QStringLiteral("idevicebackup2"), QStringLiteral("backup")});
        // A backup is given nothing on its standard input: the fake one
        // takes a moment and succeeds.
        if (resultado == QLatin1String("copia"))
            banco->escenario(kHerramienta, QJsonArray{caso({dormir(3), QJsonObject{{"instantanea", "finished"}}, linea(QStringLiteral("Backup Successful."))})});
        // A marker in the log: finding it afterwards shows that a refused request cleared nothing.
        t.apunta(QStringLiteral("antes"));
        // Hidden on purpose, because a refusal for another backup has to bring the task back into
        // view.
        t.ponerOculta(true);
        const QString tituloAntes = t.titulo();
        // Counted after the busy task has been launched, so only an entry made by the request
        // itself would change the number.
        const qsizetype entradas = Diario::compartido().lista().size();
        // Drops calls made while the model was starting, so the log holds only what the request
        // causes.
        banco->olvidarLlamadas();

        m->pedirCopia();

        // The checks run on workers: the outcome shows a moment later.
        if (resultado == QLatin1String("pide clave"))
            QTRY_VERIFY_WITH_TIMEOUT(m->pidiendoClave(), 10000);
        else if (resultado == QLatin1String("copia"))
            QTRY_VERIFY_WITH_TIMEOUT(t.enMarcha(), 10000);
        else if (resultado == QLatin1String("otra copia"))
            QTRY_COMPARE_WITH_TIMEOUT(t.detalle(), QStringLiteral("Ya hay una copia en marcha"), 10000);
        QTest::qWait(300);
        QCOMPARE(m->pidiendoClave(), resultado == QLatin1String("pide clave"));
        QVERIFY(!m->claveAnterior());
        if (resultado != QLatin1String("copia")) {
            // A refusal is proved by an absence, so the tool gets a second pause to appear before
            // the log is found empty.
            QTest::qWait(300);
            QVERIFY(banco->llamadas(kHerramienta).isEmpty());
        }
        if (resultado == QLatin1String("copia")) {
            QVERIFY(t.enMarcha());
            QCOMPARE(t.titulo(), QStringLiteral("Copia de seguridad completa"));
            // The task counts as running a moment before the tool has written its call, so the log
            // is polled and not read once.
            QTRY_COMPARE_WITH_TIMEOUT(banco->llamadas(kHerramienta).size(), 1, 10000);
            const QStringList argv = textos(banco->llamadas(kHerramienta)[0].value("argv").toArray());
            QCOMPARE(argv.last(), m->carpetaCopias());
            QTRY_COMPARE_WITH_TIMEOUT(t.terminadaBien(), std::optional<bool>(true), 10000);
        } else if (resultado == QLatin1String("ya hay algo")) {
            QCOMPARE(t.registro().last(), Tarea::kYaHayAlgo);
            QCOMPARE(t.titulo(), QStringLiteral("Otra cosa"));
            QVERIFY(t.enMarcha());
            // Ends the sleeping engine, which would otherwise run on after the test.
            t.cancelar();
        } else if (resultado == QLatin1String("otra copia")) {
            QCOMPARE(t.titulo(), QStringLiteral("Copia de seguridad"));
            QCOMPARE(t.detalle(), QStringLiteral("Ya hay una copia en marcha"));
            QVERIFY(!t.oculta());
            QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
            QVERIFY(!t.enMarcha());
            // Added after what the task held; nothing is cleared.
            QCOMPARE(t.registro().mid(t.registro().size() - 4), QStringList{QStringLiteral("antes")} + kOtraCopia);
            // A refused request is not a run and leaves no entry in the diary.
            QCOMPARE(Diario::compartido().lista().size(), entradas);
        } else {
            // The remaining outcomes, no iPhone and a password being asked for, leave the title
            // and the log as they were.
            QCOMPARE(t.titulo(), tituloAntes);
            QCOMPARE(t.registro().last(), QStringLiteral("antes"));
        }
    }

    // --- The password sheet's answer -------------------------------------------

    void resolverClave_data()
    {
        QTest::addColumn<bool>("aceptada");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("llaveroRechaza");
        QTest::addColumn<bool>("otraCopia");
        // "cifrados" and "copiasHechas" count the calls expected of the tool: encryption switches
        // and backups. They are apart because some rows get through the first and stop before the
        // second.
        QTest::addColumn<int>("cifrados");
        QTest::addColumn<int>("copiasHechas");
        QTest::newRow("cancelada") << false << kClave << false << false << 0 << 0;
        // Accepting an empty password starts nothing, just as cancelling does.
        QTest::newRow("aceptada vacia") << true << QString() << false << false << 0 << 0;
        QTest::newRow("aceptada") << true << kClave << false << false << 1 << 1;
        // The iPhone is already encrypting by the time the keyring refuses, hence one switch and
        // no backup.
        QTest::newRow("el llavero no la guarda") << true << kClave << true << false << 1 << 0;
        QTest::newRow("otra copia al ir a empezar") << true << kClave << false << true << 1 << 0;
    }

    // Opens the sheet, answers it and counts what the tool was asked to do. No password is planted
    // beforehand, since a stored one would skip the sheet.
    void resolverClave()
    {
        QFETCH(bool, aceptada);
        QFETCH(QString, clave);
        QFETCH(bool, llaveroRechaza);
        QFETCH(bool, otraCopia);
        QFETCH(int, cifrados);
        QFETCH(int, copiasHechas);
        auto m = modeloCon({ana()});
        // Set before the answer, which is what leads to the saving; opening the sheet writes
        // nothing to the keyring.
        almacen->rechazaGuardar = llaveroRechaza;
        const QString destino = m->carpetaCopias();
        m->pedirCopia();
        QTRY_VERIFY_WITH_TIMEOUT(m->pidiendoClave(), 10000);
        m->ponerClave(clave);
        m->ponerClaveRepetida(clave);
        // The other backup appears once the sheet is open. The request's own check has then
        // passed, and the refusal has to come from the check made just before the backup.
        if (otraCopia)
            banco->simularProceso({QStringLiteral("idevicebackup2")});
        banco->olvidarLlamadas();

        m->resolverClave(aceptada);
        // Checked without waiting: the sheet closes and both fields are emptied within the call,
        // whatever the answer was.
        QVERIFY(!m->pidiendoClave());
        QVERIFY(m->clave().isEmpty());
        QVERIFY(m->claveRepetida().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
        // Between the encryption run and the backup there is a moment with nothing running. The
        // first wait may end there, so a pause lets the backup start and the next wait covers it.
        QTest::qWait(200);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);

        const auto llamadas = banco->llamadas(kHerramienta);
        int vistosCifrados = 0;
        for (const QJsonObject &l : llamadas) {
            const QStringList argv = textos(l.value("argv").toArray());
            // A password among the arguments would show in the system's process list. The row with
            // an empty password has none to look for.
            QVERIFY(!argv.contains(clave) || clave.isEmpty());
            if (argv.contains(QStringLiteral("encryption"))) {
                ++vistosCifrados;
                // The password travels by standard input, written twice because the tool asks for
                // it and for its repetition.
                QCOMPARE(textos(l.value("entrada").toArray()), (QStringList{clave, clave}));
            }
        }
        QCOMPARE(vistosCifrados, cifrados);
        QCOMPARE(copias().size(), copiasHechas);
        if (copiasHechas > 0) {
            QCOMPARE(textos(copias()[0].value("argv").toArray()).last(), destino);
            QCOMPARE(m->tarea().terminadaBien(), std::optional<bool>(true));
            QCOMPARE(almacen->valor(kServicio, kA), kClave.toUtf8());
            // Two runs, two entries: the switch, then the backup.
            const auto &lista = Diario::compartido().lista();
            // The diary keeps the newest entry first, so the backup is at 0 and the encryption
            // that came before it at 1.
            QCOMPARE(lista[0].titulo, QStringLiteral("Copia de seguridad completa"));
            QCOMPARE(lista[1].titulo, QStringLiteral("Activando el cifrado de las copias"));
        }
        if (llaveroRechaza) {
            // The person sees the failure; no backup runs with a password no one kept.
            QCOMPARE(m->tarea().terminadaBien(), std::optional<bool>(false));
            QCOMPARE(m->tarea().detalle(), QStringLiteral("Cifrado activado, pero la contraseña no se guardó"));
        }
        // Here encryption ended well, and the task finally shows the refusal of the backup that
        // should have followed.
        if (otraCopia) {
            QCOMPARE(m->tarea().detalle(), QStringLiteral("Ya hay una copia en marcha"));
            QCOMPARE(m->tarea().registro().mid(m->tarea().registro().size() - 3), kOtraCopia);
        }
    }

    // --- An iPhone whose backups are encrypted already, from elsewhere ----------

    void cifradaEnOtroSitio_data()
    {
        QTest::addColumn<QString>("cifra");        // what the iPhone says of WillEncrypt; empty: nothing
        QTest::addColumn<bool>("yaActivadaAlActivar");
        QTest::addColumn<QString>("escrita");      // the password typed in the sheet
        QTest::addColumn<bool>("guardada");
        // These rows differ in where the news of an earlier password comes from: the iPhone
        // itself, the tool when encryption is switched on, or nowhere. "guardada" says whether the
        // password typed last ends up in the keyring.
        QTest::newRow("cifrada, la buena") << QStringLiteral("true") << false << kClave << true;
        QTest::newRow("cifrada, otra") << QStringLiteral("true") << false << QStringLiteral("no-es-esa") << false;
        QTest::newRow("sin decirlo, ya activada al activar") << QString() << true << kClave << true;
        QTest::newRow("sin cifrar") << QStringLiteral("false") << false << kClave << true;
    }

    void cifradaEnOtroSitio()
    {
        QFETCH(QString, cifra);
        QFETCH(bool, yaActivadaAlActivar);
        QFETCH(QString, escrita);
        QFETCH(bool, guardada);
        // True when the iPhone already has a password set elsewhere. What is typed must then be
        // checked against it, and not set as a new one.
        const bool anterior = cifra == QLatin1String("true") || yaActivadaAlActivar;
        IPhoneFalso i = ana();
        i.cifra = cifra;
        // The iPhone's password is kClave: a change from it to itself is taken,
        // any other old password is refused.
        const QJsonObject cambio{
            {QStringLiteral("contiene"), QJsonArray{QStringLiteral("changepw")}},
            {QStringLiteral("pasos"),
             QJsonArray{QJsonObject{{QStringLiteral("exigir"), QJsonArray{kClave, kClave, kClave}},
                                    {QStringLiteral("si_no"),
                                     QJsonObject{{QStringLiteral("pasos"),
                                                  QJsonArray{linea(QStringLiteral("Could not change backup encryption password."))}},
                                                 {QStringLiteral("estado"), 255}}}},
                        linea(QStringLiteral("Backup encryption password has been changed successfully."))}}};
        // For a phone that is already encrypted the fake tool refuses and exits with 255;
        // otherwise it reads the two lines and accepts. The message and the status go together in
        // both cases.
        const QJsonObject activar{
            {QStringLiteral("contiene"), QJsonArray{QStringLiteral("on")}},
            {QStringLiteral("pasos"),
             yaActivadaAlActivar ? QJsonArray{linea(QStringLiteral("ERROR: Backup encryption is already enabled. Aborting."))}
                                 : QJsonArray{leer(2), linea(QStringLiteral("Backup encryption has been enabled successfully."))}},
            {QStringLiteral("estado"), yaActivadaAlActivar ? 255 : 0}};
        // The case without a condition comes after the two tied to "changepw" and "on", so it is
        // left for the backup. Its half second keeps the backup running while the sheet is
        // answered.
        banco->escenario(kHerramienta, QJsonArray{cambio, activar, caso({dormir(0.5), QJsonObject{{"instantanea", "finished"}}, linea(QStringLiteral("Backup Successful."))})});
        auto m = modeloCon({i});
        Tarea &t = m->tarea();

        m->pedirCopia();
        // The sheet and the backup start in either order, so whichever shows first ends this wait.
        QTRY_VERIFY_WITH_TIMEOUT(m->pidiendoClave() || t.enMarcha(), 10000);
        if (!yaActivadaAlActivar) {
            // An iPhone that encrypts already is backed up at once; the sheet
            // asks for the password set earlier beside it.
            QCOMPARE(copias().size() == 1 || t.enMarcha(), anterior);
            QTRY_VERIFY_WITH_TIMEOUT(m->pidiendoClave(), 10000);
            QCOMPARE(m->claveAnterior(), anterior);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m->pidiendoClave(), 10000);
            // The first sheet asks for a new password, as nothing yet says that there is an
            // earlier one.
            QVERIFY(!m->claveAnterior());
            m->ponerClave(kClave);
            m->ponerClaveRepetida(kClave);
            m->resolverClave(true);
            // The tool says encryption was on already: nothing typed is kept,
            // the backup goes on and the earlier password is asked for.
            QTRY_VERIFY_WITH_TIMEOUT(m->pidiendoClave(), 10000);
            QVERIFY(m->claveAnterior());
            QVERIFY(!almacen->tiene(kServicio, kA));
            // The backup gets going with the second sheet still unanswered: it does not depend on
            // the password being known.
            QTRY_COMPARE_WITH_TIMEOUT(copias().size(), 1, 10000);
        }

        // The answer under test, common to all the rows. Where encryption turned out to be on
        // already, this is the second sheet.
        m->ponerClave(escrita);
        m->ponerClaveRepetida(escrita);
        m->resolverClave(true);
        QVERIFY(!m->pidiendoClave());
        QVERIFY(!m->claveAnterior());
        QVERIFY(m->clave().isEmpty());

        // Reads the tool's log again at each call, so the polling checks below see new entries; a
        // list taken once would stay at its first size.
        auto cambios = [&] {
            QList<QJsonObject> r;
            for (const QJsonObject &l : banco->llamadas(kHerramienta))
                if (textos(l.value("argv").toArray()).contains(QStringLiteral("changepw")))
                    r << l;
            return r;
        };
        if (anterior) {
            QTRY_COMPARE_WITH_TIMEOUT(cambios().size(), 1, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
            // The arguments are compared whole, which also shows that the password is not among
            // them: it is given as input in the tool's interactive mode.
            QCOMPARE(textos(cambios()[0].value("argv").toArray()),
                     (QStringList{QStringLiteral("-u"), kA, QStringLiteral("-i"), QStringLiteral("changepw")}));
            // The check waited for the backup's end: two runs, the backup first.
            const auto &lista = Diario::compartido().lista();
            QCOMPARE(lista[0].titulo, QStringLiteral("Comprobando la contraseña de las copias"));
            QCOMPARE(lista[1].titulo, QStringLiteral("Copia de seguridad completa"));
            // The task ends with the result of the check, so a wrong password shows as a failure
            // even though the backup before it went well.
            QCOMPARE(t.terminadaBien(), std::optional<bool>(guardada));
            if (!guardada)
                QCOMPARE(t.detalle(), QStringLiteral("La contraseña no es la de las copias"));
            // Checking the password does not start another backup, right or wrong.
            QCOMPARE(copias().size(), 1);
        } else {
            // Off: the usual switch, then the backup.
            QTRY_COMPARE_WITH_TIMEOUT(copias().size(), 1, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
            QVERIFY(cambios().isEmpty());
        }
        // The keyring ends up with a password only if the tool accepted it; a rejected one leaves
        // no trace.
        QCOMPARE(almacen->tiene(kServicio, kA), guardada);
        if (guardada)
            QCOMPARE(almacen->valor(kServicio, kA), kClave.toUtf8());
        // What was typed must not reach the log the person sees, including the rejected password.
        for (const QString &l : t.registro())
            QVERIFY2(!l.contains(escrita), qPrintable(l));
    }

    // --- The Telegram notice -----------------------------------------------------

    void avisoAlTerminar_data()
    {
        // "estado" is the fake tool's exit status and "mensajes" all the bot may receive, so an
        // empty list demands silence.
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("avisar");
        QTest::addColumn<QStringList>("mensajes");
        QTest::newRow("bien") << 0 << true << QStringList{kTerminada};
        QTest::newRow("mal") << 1 << true << QStringList{kNoSeCompleto};
        QTest::newRow("aviso apagado") << 0 << false << QStringList{};
    }

    void avisoAlTerminar()
    {
        QFETCH(int, estado);
        QFETCH(bool, avisar);
        QFETCH(QStringList, mensajes);
        auto bot = botEnMarcha();
        // Overrides the setting that botEnMarcha() has just switched on, before the model is
        // created.
        QSettings().setValue(QStringLiteral("avisarTelegram"), avisar);
        // With a password stored the request goes straight to the backup and no sheet gets in the
        // way.
        almacen->poner(kServicio, kA, kClave.toUtf8());
        // As the tool ends: a whole backup leaves the iPhone's finished Status.plist.
        banco->escenario(kHerramienta,
                         QJsonArray{caso(estado == 0 ? QJsonArray{dormir(0.3), QJsonObject{{"instantanea", "finished"}},
                                                                  linea(QStringLiteral("Backup Successful."))}
                                                     : QJsonArray{dormir(0.3)},
                                         estado)});
        auto m = modeloCon({ana()});
        m->pedirCopia();
        // The task is idle before the request too, so its start is awaited first; waiting only for
        // idle could pass before anything ran. The tool's 0.3 seconds leave time to see it
        // running.
        QTRY_VERIFY_WITH_TIMEOUT(m->tarea().enMarcha(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
        if (!mensajes.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(bot->mensajes, mensajes, 10000);
        // Five more looks of the watcher at a hundred milliseconds. They would bring out a
        // repeated message, or one sent with the notice switched off.
        QTest::qWait(500);
        QCOMPARE(bot->mensajes, mensajes);
    }

    // Follows a backup that had to switch encryption on first. One message has to cover both runs,
    // and its text is the one that speaks of an encrypted backup.
    void avisoCifradaTrasElCifrado()
    {
        auto bot = botEnMarcha();
        auto m = modeloCon({ana()});
        m->pedirCopia();
        QTRY_VERIFY_WITH_TIMEOUT(m->pidiendoClave(), 10000);
        m->ponerClave(kClave);
        m->resolverClave(true);
        // The whole list is compared, so a separate message for the encryption run would fail. The
        // wait is longer because two runs go by.
        QTRY_COMPARE_WITH_TIMEOUT(bot->mensajes, QStringList{kCifrada}, 15000);
        QCOMPARE(copias().size(), 1);
    }

    // The backup fails and another run takes over the task before the watcher looks again. The bot
    // must hear of the failure, not of the good ending that came later.
    void elVigiaMiraSuCorridaYNoLaSiguiente()
    {
        auto bot = botEnMarcha();
        // Slow enough for the second run to begin between two looks. That run lasts 1200
        // milliseconds, about three looks, so the watcher finds the task busy with something else.
        Modelo::ponerIntervaloDelVigia(400);
        almacen->poner(kServicio, kA, kClave.toUtf8());
        // No steps and status 1: the backup fails as soon as it starts.
        banco->escenario(kHerramienta, QJsonArray{caso({}, 1)});
        banco->instalarFalsos({QStringLiteral("motor")});
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso({dormir(1.2)}, 0, {QStringLiteral("otra")})});
        auto m = modeloCon({ana()});
        Tarea &t = m->tarea();
        // Any run from the start-up has to be over before the connection below, or its end would
        // be taken for the backup's.
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        // As soon as the backup fails, a later run starts and then ends well.
        bool lanzada = false;
        // The signal comes again when the second run closes; the flag keeps that from launching a
        // third. It takes the launch's own result, so a refused launch is tried again at the next
        // signal.
        connect(&t, &Tarea::corridaCerrada, this, [&] {
            if (!lanzada)
                lanzada = t.lanzarMotorPublico({QStringLiteral("otra")}, QStringLiteral("Otra cosa"), false, nullptr, t.cierreComun());
        });
        m->pedirCopia();
        QTRY_VERIFY_WITH_TIMEOUT(lanzada, 10000);
        // The backup fails in this scenario, so a good ending can only belong to the later run.
        QTRY_COMPARE_WITH_TIMEOUT(t.terminadaBien(), std::optional<bool>(true), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(bot->mensajes, QStringList{kNoSeCompleto}, 10000);
        // 600 milliseconds is more than one interval of 400, so the watcher would have looked at
        // least once more and a second message would be here.
        QTest::qWait(600);
        QCOMPARE(bot->mensajes, QStringList{kNoSeCompleto});
    }

    // Without the tool no backup starts, so nothing must be left watching. A watcher created
    // anyway would report the next run as if it were the backup.
    void sinHerramientaNoHayVigia()
    {
        auto bot = botEnMarcha();
        almacen->poner(kServicio, kA, kClave.toUtf8());
        banco->quitarFalso(kHerramienta);
        banco->instalarFalsos({QStringLiteral("motor")});
        auto m = modeloCon({ana()});
        Tarea &t = m->tarea();
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        m->pedirCopia();
        QVERIFY(!t.enMarcha());
        // A later run's end must not be taken for the backup's.
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("otra")}, QStringLiteral("Otra cosa"), false, nullptr, t.cierreComun()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        // Five intervals of a hundred milliseconds after the later run's end, enough for a
        // leftover watcher to speak up.
        QTest::qWait(500);
        QVERIFY(bot->mensajes.isEmpty());
    }

    // The limit is a number of looks and not a clock: 2880 looks five seconds apart make four
    // hours, and one millisecond apart they pass in seconds.
    void elVigiaSeRindeALasCuatroHoras()
    {
        auto bot = botEnMarcha();
        // A millisecond between looks: the watcher lasts a few seconds, long
        // enough to be seen before it gives up.
        Modelo::ponerIntervaloDelVigia(1);
        almacen->poner(kServicio, kA, kClave.toUtf8());
        // The backup sleeps for longer than the thirty seconds allowed below, so the watcher
        // leaves by its own limit and not because the backup ended.
        banco->escenario(kHerramienta, QJsonArray{caso({dormir(60)})});
        auto m = modeloCon({ana()});
        // The model may own other timers, so they are counted first and only the difference is
        // taken for the watcher.
        const qsizetype relojes = m->findChildren<QTimer *>().size();
        m->pedirCopia();
        QTRY_VERIFY_WITH_TIMEOUT(m->tarea().enMarcha(), 10000);
        QCOMPARE(m->findChildren<QTimer *>().size(), relojes + 1);
        // 2880 looks, then the watcher goes.
        QTRY_COMPARE_WITH_TIMEOUT(m->findChildren<QTimer *>().size(), relojes, 30000);
        QVERIFY(m->tarea().enMarcha());
        m->tarea().cancelar();
        // Cancelling after the watcher has gone produces no message, since nothing is left to
        // notice the end.
        QTest::qWait(500);
        QVERIFY(bot->mensajes.isEmpty());
    }

    // A cancelled backup counts as not completed, so the bot gets the same message as for a failed
    // one.
    void cancelarLaCopiaAvisa()
    {
        auto bot = botEnMarcha();
        almacen->poner(kServicio, kA, kClave.toUtf8());
        banco->escenario(kHerramienta, QJsonArray{caso({dormir(60)})});
        auto m = modeloCon({ana()});
        m->pedirCopia();
        QTRY_VERIFY_WITH_TIMEOUT(m->tarea().enMarcha(), 10000);
        // Three looks go by with the backup running, so the cancellation meets a watcher already
        // at work.
        QTest::qWait(300);
        m->tarea().cancelar();
        QTRY_COMPARE_WITH_TIMEOUT(bot->mensajes, QStringList{kNoSeCompleto}, 10000);
    }
};

// As a program without windows it needs no display, but it does have the event loop that the
// model, the timers and the HTTP server rely on. The moc include below it serves the Q_OBJECT
// class defined in this source.
QTEST_GUILESS_MAIN(PruebaPedirCopia)
#include "tst_pedircopia.moc"
