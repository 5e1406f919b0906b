/*
 * Drives the backup, encryption, password check and restore runs of Tarea against a scripted fake
 * of idevicebackup2 and an in-memory keychain, so no iPhone is needed. A test writes the tool's
 * script as JSON steps with an exit code, starts a run and lets the event loop turn until the run
 * closes. It then compares the task's title, detail and log, the diary entry, the stored password,
 * and the arguments and input the fake recorded. A first group checks the pure text rules by
 * themselves: percentages, bars, explanations and admissible passwords. Bench, keychain and diary
 * are shared by the tests of the class and made anew around each one by init and cleanup.
 */
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "Esperas.h"

#include "core/Llavero.h"
#include "tasks/Actividad.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {

// There before any thread, emptied, never the person's: a test sets an
// inherited one where it needs it, and only replaces the value.
void variablesDeLaPrueba()
{
    // The value is empty but the variable exists, so a later qputenv from a test replaces an entry
    // instead of adding one.
    qputenv("BACKUP_PASSWORD", QByteArray());
}
// Runs during static initialization, before main builds the application object. Changing the
// environment while other threads read it is not safe, which is why this does not wait for init.
Q_CONSTRUCTOR_FUNCTION(variablesDeLaPrueba)

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
// Together with kUdid this is the key of a password in the keychain. The tests write and read the
// store under this pair directly, so it has to match the one Tarea uses.
const QString kServicio = QStringLiteral("es.brezal.copia");
// The blank inside matters: if the password were split or cut on its way to the tool, the
// comparison with the recorded input would show it.
const QString kClave = QStringLiteral("Secreta-99 x");
const QString kHerramienta = QStringLiteral("idevicebackup2");

// These builders make one script step each, an object with a single key that the fake tool acts
// on. linea is for whole lines, while crudo text carries its own carriage returns and line ends,
// which the bars need. error goes to standard error, as the tool's password prompts do.
QJsonObject linea(const QString &t) { return {{QStringLiteral("linea"), t}}; }
QJsonObject crudo(const QString &t) { return {{QStringLiteral("crudo"), t}}; }
QJsonObject error(const QString &t) { return {{QStringLiteral("error"), t}}; }
// Takes n lines from standard input. What was read turns up later under "entrada" in the recorded
// call, which is how the tests see what the task sent.
QJsonObject leer(int n) { return {{QStringLiteral("leer"), n}}; }
// In seconds, fractions allowed. A long pause keeps a run open so that a test can look at it
// halfway; such a test ends it with cancelar.
QJsonObject dormir(double s) { return {{QStringLiteral("dormir"), s}}; }
// What the iPhone leaves in the backup folder as the backup goes.
QJsonObject instantanea(const QString &estado) { return {{QStringLiteral("instantanea"), estado}}; }
// A full backup counts as good only with this state left behind: the cases that exit with 0
// without it are expected to fail.
const QJsonObject kTerminada = instantanea(QStringLiteral("finished"));

// idevicebackup2's bar: a carriage return, fifty cells and the figure three wide.
QString barra(int p)
{
    // The leading carriage return makes the bar overwrite the one before it, so successive bars do
    // not end up on separate lines by themselves.
    QString b = QStringLiteral("\r[");
    // Cell i is filled while i < p / 2.0. For 45 the limit is 22.5, so cells 0 to 22 are filled,
    // 23 in all; 3 gives two cells, 0 gives none and 100 all fifty. Dividing as integers would
    // draw 22 cells for 45.
    for (int i = 0; i < 50; ++i)
        b += i < p / 2.0 ? QLatin1Char('=') : QLatin1Char(' ');
    // The figure is padded on the left to three places: "  3%", " 45%", "100%". The rules that
    // read it have to accept those blanks.
    return b + QStringLiteral("] ") + QStringLiteral("%1").arg(p, 3) + QLatin1Char('%');
}

// The bar of the bytes one message of the iPhone brings, redrawn after each
// block with five blanks after it; a line end only at 100%.
QString barraDeEnvio(int p, const QString &llevado, const QString &total)
{
    // Below 100% nothing ends the line, so whatever the tool prints next is glued to the bar. The
    // lost connection case relies on this to put an error behind a bar.
    return barra(p) + QStringLiteral(" (") + llevado + QLatin1Char('/') + total + QStringLiteral(")     ")
           + (p == 100 ? QStringLiteral("\n") : QString());
}

// The backup's own figure, printed after each message it handled.
QString barraGlobal(int p) { return barra(p) + QStringLiteral(" Finished\n"); }

// Code -17 is one of the three lockdownd codes, with -18 and -19, that are explained as a locked
// or not yet trusting iPhone.
const QString kBloqueado = QStringLiteral("ERROR: Could not connect to lockdownd, error code -17");

// One run of the tool: its steps in order and the exit code it ends with, 0 if not given.
// escenario takes an array of these, and the tests here pass one for the single run they expect.
QJsonObject caso(const QJsonArray &pasos, int estado = 0)
{
    return {{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), estado}};
}

// What the log holds as soon as a backup starts, before the tool has said a word. Later
// comparisons of the log put these lines in front of the tool's own.
const QStringList kIntroCopia{QStringLiteral("El iPhone tiene que estar desbloqueado para empezar."),
                              QStringLiteral("Una vez arranca, puedes apagar la pantalla: sigue solo.")};
// The sole line in the log right after activarCifrado starts; what the log held before is gone by
// then.
const QString kAvisoCifrado =
    QStringLiteral("Si pierdes esta contraseña, las copias NO se pueden recuperar. Queda guardada en el llavero del sistema.");
const QStringList kIntroRestaurar{QStringLiteral("El iPhone se reiniciará al terminar."),
                                  QStringLiteral("No toques el cable ni cierres la app hasta que acabe.")};

} // namespace

// The fixture of all the tests in this program. Its members are replaced in init, so a test may
// change the store, the diary or the installed tools without leaving a trace for the next one.
class PruebaCopias : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with Llavero, so a test can look at what was saved, plant a password beforehand or
    // make the store refuse, all on the same object the task reaches through the keychain.
    std::shared_ptr<AlmacenEnMemoria> almacen;

    // Refers to the live list, not to a copy taken earlier: reading diario()[0] after a run closes
    // shows the entry's final state. The list has to be non-empty for that index.
    const QList<Actividad> &diario() { return Diario::compartido().lista(); }
    QString destino() const { return banco->home() + QStringLiteral("/Brezal/Ana/Copias de seguridad"); }

    // Every text the task shows or keeps: none may hold a password.
    static QStringList todoLoVisible(const Tarea &t)
    {
        // Starts from a copy of the log and adds the other texts to it, so the task itself is not
        // altered.
        QStringList r = t.registro();
        r << t.titulo() << t.detalle();
        // The diary outlives the task's own display, so its titles and details are searched for
        // the password as well.
        for (const Actividad &a : Diario::compartido().lista())
            r << a.titulo << a.detalle;
        return r;
    }

private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row, so rows do not
    // see one another's files, passwords or diary entries.
    void init()
    {
        // The bench comes first because the fake tools are installed in it and destino() is built
        // from its home folder.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        // The tool is present by default. A test for a missing tool takes it away again with
        // quitarFalso.
        banco->instalarFalsos({kHerramienta});
    }

    // Called after a test even when one of its checks failed and returned early, so no test has to
    // tidy up before its last line.
    void cleanup()
    {
        // Some tests put a password here to prove it is not passed on. It is emptied, not unset,
        // which keeps the variable in place for the whole program.
        qputenv("BACKUP_PASSWORD", QByteArray());
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        // Last, once the keychain and the diary have been put back, the reverse of the order in
        // init.
        banco.reset();
    }

    // --- Text rules ----------------------------------------------------------

    void porcentajeGlobal_data()
    {
        // The rule under test reads the backup's overall progress, and the word "Finished" right
        // after the sign is what tells that figure from the percentage of a single message.
        QTest::addColumn<QString>("linea");
        QTest::addColumn<int>("esperado");   // -1: none
        QTest::newRow("barra y 45") << QStringLiteral("[======================                            ]  45% Finished") << 45;
        QTest::newRow("100") << QStringLiteral("[==================================================] 100% Finished") << 100;
        QTest::newRow("sin cifra") << QStringLiteral("Finished") << -1;
        // This bar is about the bytes of one message. Taking its 45 as the backup's progress would
        // make the figure jump up and down with each message.
        QTest::newRow("sin Finished") << QStringLiteral("[=====   ]  45% (1.2 MB/3.0 MB)") << -1;
        // The match is case-sensitive.
        QTest::newRow("minusculas") << QStringLiteral("45% finished") << -1;
        QTest::newRow("en medio") << QStringLiteral("algo 7% Finished y mas") << 7;
        // With two figures in one line, the first one wins.
        QTest::newRow("primera") << QStringLiteral("3% Finished 9% Finished") << 3;
        // At most three digits before the sign are read, so 1234 yields 234, and the value is
        // handed on without being limited to 100.
        QTest::newRow("sin tope") << QStringLiteral("1234% Finished") << 234;
    }

    void porcentajeGlobal()
    {
        QFETCH(QString, linea);
        QFETCH(int, esperado);
        // A data column of int cannot hold "no value", so -1 in the table is turned into an empty
        // optional here. An absent figure and a figure of 0 remain different results.
        QCOMPARE(Tarea::porcentajeGlobal(linea), esperado < 0 ? std::nullopt : std::optional<int>(esperado));
    }

    // The bar of one message's bytes never reaches the log; a message the
    // tool prints after it, on the same line, does.
    void sinBarraDeEnvio_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<QString>("queda");
        // mid(1) drops the carriage return: the rule gets a line after it has been split from the
        // output, when that character is gone.
        const QString barra45 = barra(45).mid(1);
        QTest::newRow("sola") << barra45 + QStringLiteral(" (1.2 GB/3.4 GB)") << QString();
        // The unit is not the same for the two amounts, nor always a short one: small messages are
        // counted in "Bytes".
        QTest::newRow("en bytes") << barra(0).mid(1) + QStringLiteral(" (512 Bytes/1.0 KB)") << QString();
        // The five blanks after the bar go away with it, so the error enters the log exactly as if
        // it had been printed on a line of its own.
        QTest::newRow("con un error detrás")
            << barra45 + QStringLiteral(" (1.2 GB/3.4 GB)     ERROR: Could not receive from mobilebackup2 (-1)")
            << QStringLiteral("ERROR: Could not receive from mobilebackup2 (-1)");
        // The same bar without amounts in brackets is the backup's own and is left whole, since
        // the progress figure is read from it.
        QTest::newRow("la de la copia") << barra45 + QStringLiteral(" Finished") << barra45 + QStringLiteral(" Finished");
        QTest::newRow("otra línea") << QStringLiteral("Received 3 files from device.")
                                    << QStringLiteral("Received 3 files from device.");
        // Brackets, a percentage and a pair in parentheses are not enough: text in front of them
        // means this is a message about a file, and it is kept.
        QTest::newRow("corchetes en medio") << QStringLiteral("Copying '[a]' 5% (x/y)") << QStringLiteral("Copying '[a]' 5% (x/y)");
    }

    void sinBarraDeEnvio()
    {
        QFETCH(QString, linea);
        QFETCH(QString, queda);
        QCOMPARE(Tarea::sinBarraDeEnvio(linea), queda);
    }

    // The restore rule is looser than the one for backups: it takes the first number followed by a
    // percent sign, whatever comes after it.
    void porcentajeDeRestauracion_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<int>("esperado");
        QTest::newRow("7") << QStringLiteral("Restoring 7% done") << 7;
        // A bare number is not progress; without the sign nothing is returned.
        QTest::newRow("sin signo") << QStringLiteral("Restoring 7 done") << -1;
        QTest::newRow("signo suelto") << QStringLiteral("% done") << -1;
        // The first percentage counts, 12 and not 50, and the 3/9 between them is passed over
        // because no sign follows it.
        QTest::newRow("primera") << QStringLiteral("[====] 12% (3/9) 50%") << 12;
    }

    void porcentajeDeRestauracion()
    {
        QFETCH(QString, linea);
        QFETCH(int, esperado);
        QCOMPARE(Tarea::porcentaje(linea), esperado < 0 ? std::nullopt : std::optional<int>(esperado));
    }

    // Each case as idevicebackup2 1.3.0 words it (printf: standard output).
    void explicar_data()
    {
        // The first column is the log as the task would hand it over, the second the opening
        // sentence that tells which explanation was chosen.
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QString>("empieza");
        const QString bloqueado = QStringLiteral("El iPhone está bloqueado o todavía no se fía de este ordenador.");
        const QString otra = QStringLiteral("El iPhone no ha podido empezar la copia.");
        const QString cortada = QStringLiteral("Se cortó la conexión con el iPhone a mitad de camino.");
        const QString lleno = QStringLiteral("No cabe en el disco del ordenador.");
        const QString clave = QStringLiteral("Problema con la contraseña de la copia cifrada.");
        const QString general = QStringLiteral("La copia no se pudo completar.");
        // An empty log falls back to the general explanation, so a failed run has something to say
        // even when the tool was silent.
        QTest::newRow("vacio") << QStringList{} << general;
        QTest::newRow("bloqueado con código")
            << QStringList{QStringLiteral("ERROR: Could not connect to lockdownd, error code -17")} << bloqueado;
        QTest::newRow("dijo que no a Confiar")
            << QStringList{QStringLiteral("ERROR: Could not connect to lockdownd, error code -18")} << bloqueado;
        QTest::newRow("Confiar sin contestar")
            << QStringList{QStringLiteral("ERROR: Could not connect to lockdownd, error code -19")} << bloqueado;
        // Only particular lockdownd codes mean a locked or untrusting iPhone. Another code, such
        // as -1, must not send the person to unlock it.
        QTest::newRow("otro error de lockdownd")
            << QStringList{QStringLiteral("ERROR: Could not connect to lockdownd, error code -1")} << general;
        // The code has to match as a whole number: -170 begins with -17 but is a different error.
        QTest::newRow("código que empieza igual")
            << QStringList{QStringLiteral("ERROR: Could not connect to lockdownd, error code -170")} << general;
        QTest::newRow("protocolo")
            << QStringList{QStringLiteral("Could not perform backup protocol version exchange, error code -1")} << otra;
        // Every backup of an encrypting iPhone says it will be encrypted: the
        // refusal is not a password problem.
        QTest::newRow("rechazada, cifrada")
            << QStringList{QStringLiteral("Backup will be encrypted."),
                           QStringLiteral("ERROR: Could not start backup process: device refused to start the backup process.")}
            << otra;
        QTest::newRow("perdido")
            << QStringList{QStringLiteral("No device found with udid 00008110-000A1B2C3D4E5F60.")}
            << QStringLiteral("He perdido el iPhone.");
        // The line with the real cause sits in the middle, with the encryption notice before it
        // and the tool's closing lines after it. Neither the first nor the last line can be
        // trusted to hold the reason.
        QTest::newRow("conexión cortada, cifrada")
            << QStringList{QStringLiteral("Backup will be encrypted."), QStringLiteral("Receiving files"),
                           QStringLiteral("ERROR: Could not receive from mobilebackup2 (-1)"),
                           QStringLiteral("Received 12 files from device."), QStringLiteral("Backup Aborted.")}
            << cortada;
        QTest::newRow("disco lleno")
            << QStringList{QStringLiteral("Error opening '/c/00008110/Manifest.db' for writing: No space left on device")}
            << lleno;
        // Two causes in one log: the locked iPhone wins although the full disk was mentioned
        // first. The order of the rules decides, not the order of the lines.
        QTest::newRow("lleno y bloqueado")
            << QStringList{QStringLiteral("Error opening '/c/x' for writing: No space left on device"),
                           QStringLiteral("ERROR: Could not connect to lockdownd, error code -17")}
            << bloqueado;
        QTest::newRow("sin contraseña al devolver")
            << QStringList{QStringLiteral("ERROR: a backup password is required to restore an encrypted backup. Cannot continue.")}
            << clave;
        // A message about the password itself does select the password explanation, unlike the
        // notice that a backup will be encrypted.
        QTest::newRow("contraseña que no cambia")
            << QStringList{QStringLiteral("Could not change backup encryption password.")} << clave;
        // The encryption notice with an unexplained failure stays general, so nobody is sent
        // looking for a password that was not the trouble.
        QTest::newRow("cifrada y fallida sin más")
            << QStringList{QStringLiteral("Backup will be encrypted."), QStringLiteral("Backup Failed (Error Code 1).")}
            << general;
        // The lines are joined with a space before the rules look at them.
        QTest::newRow("partida en dos lineas") << QStringList{QStringLiteral("no space left"), QStringLiteral("on device")}
                                               << lleno;
    }

    void explicar()
    {
        QFETCH(QStringList, registro);
        QFETCH(QString, empieza);
        // Only the beginning is compared because the explanations go on with advice after the
        // first sentence. On failure the whole text is printed.
        QVERIFY2(Tarea::explicar(registro).startsWith(empieza), qPrintable(Tarea::explicar(registro)));
    }

    // Going by these rows, a password needs 1 to 255 printable ASCII characters, blanks and
    // punctuation included.
    void claveAdmisible_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("admisible");
        QTest::newRow("corriente") << QStringLiteral("Abc-123 !?") << true;
        QTest::newRow("vacia") << QString() << false;
        // Letters outside ASCII are turned down even though the keychain keeps passwords as UTF-8
        // bytes and could hold them.
        QTest::newRow("eñe") << QStringLiteral("contraseña") << false;
        QTest::newRow("tilde") << QStringLiteral("camión99") << false;
        // Passwords travel to the tool as lines of standard input, so a line break inside one
        // would be read as the end of the password and the start of the next answer.
        QTest::newRow("salto de linea") << QStringLiteral("abc\ndef") << false;
        QTest::newRow("tabulador") << QStringLiteral("abc\tdef") << false;
        QTest::newRow("emoji") << QStringLiteral("clave\U0001F600") << false;
        QTest::newRow("todos los signos") << QStringLiteral("~`!@#$%^&*()_+={}[]|\\:;\"'<>,.?/") << true;
        // The tool keeps the first 255 bytes of the line and drops the rest.
        QTest::newRow("255") << QString(255, QLatin1Char('x')) << true;
        // One more than the limit. Cut by the tool, it would set a password different from the one
        // the person typed.
        QTest::newRow("256") << QString(256, QLatin1Char('x')) << false;
    }

    void claveAdmisible()
    {
        QFETCH(QString, clave);
        QFETCH(bool, admisible);
        QCOMPARE(Tarea::claveAdmisible(clave), admisible);
    }

    // --- Full backup -----------------------------------------------------------

    void copiaArrancaSinClave()
    {
        // Even with a stored password and one in the application's environment,
        // the backup gets none: the iPhone encrypts what it sends.
        almacen->poner(kServicio, kUdid, kClave.toUtf8());
        // Set in this process, the variable would normally be inherited by a child process, so an
        // empty "secretos" below shows that the task kept it out.
        qputenv("BACKUP_PASSWORD", "heredada");
        // leer(1) gives the fake the chance to receive a password. That no "entrada" was recorded
        // afterwards therefore means that nothing was sent, not that nobody looked.
        banco->escenario(kHerramienta, QJsonArray{caso({leer(1), kTerminada, linea(QStringLiteral("Backup Successful."))})});
        Tarea t;
        // A task hidden by the person has to show itself again when a new run starts.
        t.ponerOculta(true);
        const auto corrida = t.copiaDeSeguridad(kUdid, destino());
        QVERIFY(corrida);
        // The returned optional holds the run's number, the same one corridaEnCurso gives while it
        // lasts and corridaCerrada reports at its end.
        QCOMPARE(t.corridaEnCurso(), *corrida);
        // From here to the wait below the event loop has not turned, so these checks see the state
        // set by the call itself, before any output from the tool.
        QVERIFY(t.enMarcha());
        QVERIFY(!t.oculta());
        QCOMPARE(t.titulo(), QStringLiteral("Copia de seguridad completa"));
        QCOMPARE(t.detalle(), QStringLiteral("Preparando..."));
        QCOMPARE(t.registro(), kIntroCopia);
        QCOMPARE(t.carpetaResultado(), std::optional<QString>(destino()));
        // Exact equality is possible because the start is taken from the bench's clock, which
        // moves when a test moves it.
        QCOMPARE(t.inicio(), std::optional<QDateTime>(banco->hora()));
        // The folder has to exist before the tool writes into it, so starting the run creates it.
        QVERIFY(QFileInfo(destino()).isDir());
        QCOMPARE(diario()[0].titulo, QStringLiteral("Copia de seguridad completa"));

        // The macro turns the event loop while it waits, which is what delivers the tool's output
        // and its end to the task. Ten seconds is a ceiling, not a fixed delay.
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(t.detalle(), QStringLiteral("Copia completa guardada"));
        QCOMPARE(t.registro(), kIntroCopia + QStringList({QStringLiteral("Backup Successful."), QStringLiteral("Copia de seguridad terminada.")}));
        QCOMPARE(diario()[0].estado, Actividad::Estado::bien);
        // The diary entry carries the folder, so it can be opened from there once the task has
        // moved on to something else.
        QCOMPARE(diario()[0].carpeta, std::optional<QString>(destino()));

        const auto llamadas = banco->llamadas(kHerramienta);
        QCOMPARE(llamadas.size(), 1);
        // Compared as a list, so a destination with blanks in its path must arrive as one
        // argument.
        QCOMPARE(textos(llamadas[0].value("argv").toArray()),
                 (QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("backup"), QStringLiteral("--full"), destino()}));
        QVERIFY(!llamadas[0].contains("entrada"));
        // Neither the inherited variable nor the stored password was handed to the tool.
        QVERIFY(llamadas[0].value("secretos").toArray().isEmpty());
    }

    // The backup tool calls a backup made when the iPhone's status says
    // "finished", whether or not it carries a Date; so does the task.
    void copiaTerminadaSinFecha()
    {
        // A copy: adding the key here leaves the shared kTerminada as it was for the other tests.
        QJsonObject sinFecha = kTerminada;
        sinFecha.insert(QStringLiteral("sin_fecha"), true);
        banco->escenario(kHerramienta, QJsonArray{caso({leer(1), sinFecha, linea(QStringLiteral("Backup Successful."))})});
        Tarea t;
        QVERIFY(t.copiaDeSeguridad(kUdid, destino()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), kEsperaMaxima);
        // The status file lies in a folder named after the device inside the destination, not in
        // the destination itself.
        QFile estado(destino() + QLatin1Char('/') + kUdid + QStringLiteral("/Status.plist"));
        QVERIFY(estado.open(QIODevice::ReadOnly));
        // Makes sure the fake did leave the date out. If it had written one, the checks below
        // would pass without proving anything.
        QVERIFY(!estado.readAll().contains("<key>Date</key>"));
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(t.detalle(), QStringLiteral("Copia completa guardada"));
        QCOMPARE(t.registro().last(), QStringLiteral("Copia de seguridad terminada."));
    }

    // The backups hold the person's whole phone: their folder is theirs
    // alone, one made by an earlier version included; a folder the person
    // linked elsewhere (another disk) keeps the modes it has there.
    void carpetaDeCopiasPrivada_data()
    {
        // What is at the destination before the run: nothing, a folder readable by others, or a
        // link to a folder elsewhere.
        QTest::addColumn<QString>("antes");   // ninguna, abierta, enlace
        QTest::newRow("nueva") << "ninguna";
        QTest::newRow("de antes, abierta") << "abierta";
        QTest::newRow("enlace a otro disco") << "enlace";
    }

    void carpetaDeCopiasPrivada()
    {
        QFETCH(QString, antes);
        // These flags add up to mode 0755, the usual mode of a folder made without further care.
        const auto abierta = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                             | QFileDevice::ExeOther;
        const QString otroDisco = banco->raiz() + QStringLiteral("/otro-disco");
        if (antes == QLatin1String("abierta")) {
            QVERIFY(QDir().mkpath(destino()));
            QVERIFY(QFile::setPermissions(destino(), abierta));
        } else if (antes == QLatin1String("enlace")) {
            QVERIFY(QDir().mkpath(otroDisco));
            QVERIFY(QFile::setPermissions(otroDisco, abierta));
            // Only the parent is created, because QFile::link fails when something already has the
            // link's name.
            QVERIFY(QDir().mkpath(QFileInfo(destino()).absolutePath()));
            QVERIFY(QFile::link(otroDisco, destino()));
        }
        // An empty script is enough: the folder is prepared when the run starts, and how the run
        // ends does not matter here.
        banco->escenario(kHerramienta, QJsonArray{caso({})});
        Tarea t;
        QVERIFY(t.copiaDeSeguridad(kUdid, destino()));
        QTRY_VERIFY(!t.enMarcha());
        QVERIFY(QFileInfo(destino()).isDir());
        // For the link it is the target that is inspected. The mask leaves out the flags Qt adds
        // for the current user, and it includes write access for group and others so that a mode
        // wider than 0755 would show up as a difference.
        const auto modos = QFileInfo(antes == QLatin1String("enlace") ? otroDisco : destino()).permissions()
                           & (abierta | QFileDevice::WriteGroup | QFileDevice::WriteOther);
        // The linked folder must still be 0755, while a new or previously open one must end up as
        // 0700.
        if (antes == QLatin1String("enlace"))
            QCOMPARE(modos, abierta);
        else
            QCOMPARE(modos, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void progresoYTiempoRestante()
    {
        // As the tool writes it: bars redrawn with carriage returns, without
        // line ends, the bytes of one message and then the backup's figure.
        banco->escenario(kHerramienta, QJsonArray{caso({
            linea(QStringLiteral("Backup will be encrypted.")),
            linea(QStringLiteral("Receiving files")),
            crudo(barraDeEnvio(3, QStringLiteral("40.9 MB"), QStringLiteral("1.3 GB"))),
            crudo(barraDeEnvio(45, QStringLiteral("585.0 MB"), QStringLiteral("1.3 GB"))),
            crudo(barraDeEnvio(100, QStringLiteral("1.3 GB"), QStringLiteral("1.3 GB"))),
            crudo(barraGlobal(10)),
            linea(QStringLiteral("Receiving files")),
            crudo(barraDeEnvio(12, QStringLiteral("1.2 GB"), QStringLiteral("10.3 GB"))),
            crudo(barraGlobal(45)),
            dormir(30),
        })});
        Tarea t;
        QVERIFY(t.copiaDeSeguridad(kUdid, destino()));
        // Both the bytes of a message and the backup's figure pass by in the script; the detail
        // has to settle on the last "Finished" figure, 45, and not on the 12 of the message before
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(t.detalle(), QStringLiteral("45% de la copia"), 10000);
        QCOMPARE(t.hechos(), qint64(45));
        QCOMPARE(t.deTotal(), qint64(100));
        // Neither the bars nor the two "Receiving files" lines are kept, which leaves a single
        // line from the tool.
        QCOMPARE(t.registro(), kIntroCopia + QStringList{QStringLiteral("Backup will be encrypted.")});
        // Moves the bench's clock, so no real time is spent. At 45% after 90 seconds the pace is 2
        // seconds per point, and the 55 points left make 110 seconds, told as about 2 minutes.
        banco->avanzar(90);
        QCOMPARE(t.tiempoRestante(), std::optional<QString>(QStringLiteral("unos 2 minutos")));
        // Ends the run while the fake is still in its long pause, so the test does not wait for
        // it.
        t.cancelar();
    }

    // The hint follows what the tool prints when the iPhone holds it back.
    void desbloquearParaSeguir_data()
    {
        // The column holds the tool's line, the next one whether the detail should turn into the
        // request to unlock the iPhone.
        QTest::addColumn<QString>("linea");
        QTest::addColumn<bool>("pista");
        QTest::newRow("bloqueado") << kBloqueado << true;
        QTest::newRow("no confía") << QStringLiteral("ERROR: Could not connect to lockdownd, error code -18") << true;
        QTest::newRow("pregunta Confiar") << QStringLiteral("ERROR: Could not connect to lockdownd, error code -19") << true;
        QTest::newRow("código en pantalla")
            << QStringLiteral("Please confirm changing the backup password by entering the passcode on the device.") << true;
        // The same sentence with another code gives no hint: it is the code that decides.
        QTest::newRow("otro error") << QStringLiteral("ERROR: Could not connect to lockdownd, error code -8") << false;
        QTest::newRow("cifrada") << QStringLiteral("Backup will be encrypted.") << false;
    }

    void desbloquearParaSeguir()
    {
        QFETCH(QString, linea);
        QFETCH(bool, pista);
        // The leading colons are needed because the fetched variable linea hides the builder of
        // that name. The second, neutral line checks that the hint stays once the tool goes on
        // talking.
        banco->escenario(kHerramienta, QJsonArray{caso({::linea(linea), ::linea(QStringLiteral("Full backup mode.")),
                                                        dormir(30)})});
        Tarea t;
        QVERIFY(t.copiaDeSeguridad(kUdid, destino()));
        // With two lines in the log both have been handled, so the detail can be read. The pause
        // in the script keeps the run open, since its end would write a different detail.
        QTRY_COMPARE_WITH_TIMEOUT(t.registro().size(), kIntroCopia.size() + 2, 10000);
        // Comparing the equality with pista checks both ways: the hint is there when expected and
        // absent when not.
        QCOMPARE(t.detalle() == QStringLiteral("Desbloquea el iPhone para continuar"), pista);
        t.cancelar();
    }

    void copiaLineasYFinal_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QStringList>("registro");   // after the two opening lines
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<bool>("bien");
        // Transfer lines are dropped wherever "Sending" appears in them, but with its capital
        // letter; the two lower-case lines stay in the log.
        QTest::newRow("lineas que se tiran")
            << QJsonArray{linea(QStringLiteral("Receiving files")), linea(QStringLiteral("Sending 'Manifest.db' (12.0 KB)")),
                          linea(QStringLiteral("ya Sending algo")), linea(QStringLiteral("receiving files")),
                          linea(QStringLiteral("sending en minusculas")), kTerminada}
            << 0 << QStringList{QStringLiteral("receiving files"), QStringLiteral("sending en minusculas"), QStringLiteral("Copia de seguridad terminada.")}
            << QStringLiteral("Copia completa guardada") << true;
        // On failure the explanation is added as the last line, after what the tool said, while
        // the detail stays short.
        QTest::newRow("bloqueado")
            << QJsonArray{linea(kBloqueado)} << 255
            << QStringList{kBloqueado, Tarea::explicar({kBloqueado})}
            << QStringLiteral("No se pudo completar") << false;
        // No bar reaches the log, however many the tool draws.
        QTest::newRow("barras fuera del registro")
            << QJsonArray{linea(QStringLiteral("Receiving files")),
                          crudo(barraDeEnvio(50, QStringLiteral("500.0 KB"), QStringLiteral("1.0 MB"))),
                          crudo(barraDeEnvio(100, QStringLiteral("1.0 MB"), QStringLiteral("1.0 MB"))),
                          crudo(barraGlobal(100)), kTerminada, linea(QStringLiteral("Received 3 files from device.")),
                          linea(QStringLiteral("Backup Successful."))}
            << 0
            << QStringList{QStringLiteral("Received 3 files from device."), QStringLiteral("Backup Successful."),
                           QStringLiteral("Copia de seguridad terminada.")}
            << QStringLiteral("Copia completa guardada") << true;
        // The link lost while an encrypting iPhone sends: not a password problem.
        QTest::newRow("conexión cortada")
            << QJsonArray{linea(QStringLiteral("Backup will be encrypted.")), linea(QStringLiteral("Receiving files")),
                          // The error shares the bar's line: the bar ends none.
                          crudo(barraDeEnvio(20, QStringLiteral("2.0 MB"), QStringLiteral("10.0 MB"))),
                          linea(QStringLiteral("ERROR: Could not receive from mobilebackup2 (-1)")),
                          linea(QStringLiteral("Received 1 files from device.")), linea(QStringLiteral("Backup Aborted."))}
            << 255
            << QStringList{QStringLiteral("Backup will be encrypted."),
                           QStringLiteral("ERROR: Could not receive from mobilebackup2 (-1)"),
                           QStringLiteral("Received 1 files from device."), QStringLiteral("Backup Aborted."),
                           Tarea::explicar({QStringLiteral("Could not receive from mobilebackup2")})}
            << QStringLiteral("No se pudo completar") << false;
        // The tool ends with 0 when the iPhone answered well but did not
        // finish: what it says, and the iPhone's Status.plist, decide.
        QTest::newRow("sin terminar, con 0")
            << QJsonArray{linea(QStringLiteral("Backup will be encrypted.")), linea(QStringLiteral("Receiving files")),
                          crudo(barraGlobal(60)), instantanea(QStringLiteral("uploading")),
                          linea(QStringLiteral("Received 12 files from device.")),
                          linea(QStringLiteral("Backup Failed (Error Code 0)."))}
            << 0
            << QStringList{QStringLiteral("Backup will be encrypted."), QStringLiteral("Received 12 files from device."),
                           QStringLiteral("Backup Failed (Error Code 0)."), Tarea::explicar({})}
            << QStringLiteral("No se pudo completar") << false;
        // With no status file at all the backup is not finished either, and the exit code 0 does
        // not make up for that.
        QTest::newRow("sin Status.plist, con 0")
            << QJsonArray{linea(QStringLiteral("Received 0 files from device.")),
                          linea(QStringLiteral("Backup Failed (Error Code 0)."))}
            << 0
            << QStringList{QStringLiteral("Received 0 files from device."), QStringLiteral("Backup Failed (Error Code 0)."),
                           Tarea::explicar({})}
            << QStringLiteral("No se pudo completar") << false;
        QTest::newRow("abortada, con 0")
            << QJsonArray{linea(QStringLiteral("Receiving files")), linea(QStringLiteral("Received 3 files from device.")),
                          linea(QStringLiteral("Backup Aborted."))}
            << 0
            << QStringList{QStringLiteral("Received 3 files from device."), QStringLiteral("Backup Aborted."),
                           Tarea::explicar({})}
            << QStringLiteral("No se pudo completar") << false;
        // The expected text is written out instead of asked of explicar, so this row pins the
        // complete wording.
        QTest::newRow("iPhone desenchufado")
            << QJsonArray{linea(QStringLiteral("No device found with udid ") + kUdid + QLatin1Char('.'))} << 255
            << QStringList{QStringLiteral("No device found with udid ") + kUdid + QLatin1Char('.'),
                           QStringLiteral("He perdido el iPhone. Comprueba el cable.")}
            << QStringLiteral("No se pudo completar") << false;
        QTest::newRow("otra copia")
            << QJsonArray{linea(QStringLiteral("Could not perform backup protocol version exchange, error code -1"))} << 255
            << QStringList{QStringLiteral("Could not perform backup protocol version exchange, error code -1"),
                           Tarea::explicar({QStringLiteral("protocol version exchange")})}
            << QStringLiteral("No se pudo completar") << false;
        // A tool that fails in silence still leaves one line, the general explanation.
        QTest::newRow("sin nada")
            << QJsonArray{} << 1
            << QStringList{QStringLiteral("La copia no se pudo completar. En «Ver detalles» está lo que dijo el sistema.")}
            << QStringLiteral("No se pudo completar") << false;
        // The opening lines mention an unlocked iPhone, not a locked one: they
        // must not decide the explanation.
        QTest::newRow("el progreso no cuenta")
            << QJsonArray{crudo(barraGlobal(45))} << 2
            << QStringList{QStringLiteral("La copia no se pudo completar. En «Ver detalles» está lo que dijo el sistema.")}
            << QStringLiteral("No se pudo completar") << false;
    }

    void copiaLineasYFinal()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QStringList, registro);
        QFETCH(QString, detalle);
        QFETCH(bool, bien);
        banco->escenario(kHerramienta, QJsonArray{caso(pasos, estado)});
        Tarea t;
        QVERIFY(t.copiaDeSeguridad(kUdid, destino()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        // The complete log is compared, so an extra line, a lost one or a changed order fails the
        // test.
        QCOMPARE(t.registro(), kIntroCopia + registro);
        QCOMPARE(t.detalle(), detalle);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(bien));
        // The diary has to tell the same outcome and the same detail as the task, whichever way
        // the run ended.
        QCOMPARE(diario()[0].estado, bien ? Actividad::Estado::bien : Actividad::Estado::mal);
        QCOMPARE(diario()[0].detalle, detalle);
    }

    void copiaQueNoArranca()
    {
        // No tool: nothing at all changes.
        banco->quitarFalso(kHerramienta);
        Tarea t;
        // An empty optional means that no run was started, and the caller has no run number to
        // wait for.
        QVERIFY(!t.copiaDeSeguridad(kUdid, destino()));
        QVERIFY(!t.enMarcha());
        QVERIFY(t.titulo().isEmpty());
        QVERIFY(t.registro().isEmpty());
        QVERIFY(diario().isEmpty());
        // Not even the folder is made: the tool is looked for before anything is touched on disk.
        QVERIFY(!QFileInfo::exists(destino()));

        // Another run going: only the refusal line, and the run goes on.
        banco->instalarFalsos({kHerramienta});
        // The pause keeps the first run alive while the second attempt is made.
        banco->escenario(kHerramienta, QJsonArray{caso({dormir(30)})});
        QVERIFY(t.copiaDeSeguridad(kUdid, destino()));
        const quint64 primera = t.corridaEnCurso();
        QVERIFY(!t.copiaDeSeguridad(kUdid, destino()));
        // The number of the run in progress is unchanged, so whoever waits for its end is not
        // misled by the refused attempt.
        QCOMPARE(t.corridaEnCurso(), primera);
        QCOMPARE(t.registro().last(), Tarea::kYaHayAlgo);
        // The refused attempt leaves no diary entry of its own.
        QCOMPARE(diario().size(), 1);
        t.cancelar();
        // Checked without waiting: cancelar has already closed the run when it returns, and a
        // cancelled run counts as a failed one in the task and in the diary.
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QCOMPARE(diario()[0].estado, Actividad::Estado::mal);
    }

    void corridaCerradaDiceCualYComo()
    {
        banco->escenario(kHerramienta, QJsonArray{caso({}, 1)});
        Tarea t;
        QList<QPair<quint64, bool>> cerradas;
        // The signal's run number and outcome are collected in a list, so a second emission for
        // the same run would be noticed as well as a missing one.
        connect(&t, &Tarea::corridaCerrada, this, [&](quint64 c, bool b) { cerradas << qMakePair(c, b); });
        const auto corrida = t.copiaDeSeguridad(kUdid, destino());
        QTRY_COMPARE_WITH_TIMEOUT(cerradas.size(), 1, 10000);
        // The number is the one returned at the start, which lets a listener tell its own run from
        // others.
        QCOMPARE(cerradas[0], qMakePair(*corrida, false));
        // Zero stands for no run in progress.
        QCOMPARE(t.corridaEnCurso(), quint64(0));
        // Closing with no run going is no run's end.
        t.cerrar(true);
        QCOMPARE(cerradas.size(), 1);
    }

    // --- Encryption ----------------------------------------------------------

    void cifradoConLaClavePorLaEntrada()
    {
        qputenv("BACKUP_PASSWORD", "heredada");
        banco->escenario(kHerramienta, QJsonArray{caso({
            error(QStringLiteral("Enter new backup password: ")), leer(1),
            error(QStringLiteral("************\nEnter new backup password (repeat): ")), leer(1),
            error(QStringLiteral("************\n")),
            // A tool that echoed the password must not bring it into the log.
            linea(QStringLiteral("debug: new password is ") + kClave),
            linea(QStringLiteral("Please confirm enabling the backup encryption by entering the passcode on the device.")),
            linea(QStringLiteral("Backup encryption has been enabled successfully.")),
        })});
        Tarea t;
        // Something left by earlier use of the task: the start of the run must clear this line
        // from the log, but it leaves the progress count set next.
        t.apunta(QStringLiteral("de antes"));
        t.ponerHechos(3);
        std::optional<bool> resultado;
        // Counts the calls, because the callback has to arrive once and the optional alone could
        // not show a repetition.
        int veces = 0;
        t.activarCifrado(kUdid, kClave, [&](bool b) { resultado = b; ++veces; });
        QVERIFY(t.enMarcha());
        QCOMPARE(t.titulo(), QStringLiteral("Activando el cifrado de las copias"));
        QCOMPARE(t.detalle(), QStringLiteral("Desbloquea el iPhone: te pedirá confirmar"));
        QCOMPARE(t.registro(), QStringList{kAvisoCifrado});
        QCOMPARE(t.hechos(), qint64(3));
        QTRY_COMPARE_WITH_TIMEOUT(veces, 1, 10000);
        QCOMPARE(resultado, std::optional<bool>(true));
        QCOMPARE(t.detalle(), QStringLiteral("Cifrado activado"));
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        // The password is kept as UTF-8 bytes under the service and the device, here after the
        // tool had succeeded.
        QCOMPARE(almacen->valor(kServicio, kUdid), kClave.toUtf8());
        // Of the output only two lines remain. The prompts, the stars and the line that repeated
        // the password are gone.
        QCOMPARE(t.registro(),
                 (QStringList{kAvisoCifrado,
                              QStringLiteral("Please confirm enabling the backup encryption by entering the passcode on the device."),
                              QStringLiteral("Backup encryption has been enabled successfully.")}));

        const auto llamadas = banco->llamadas(kHerramienta);
        QCOMPARE(llamadas.size(), 1);
        // With -i the tool asks for the password on its input, so it does not appear among the
        // arguments, where other processes could read it.
        QCOMPARE(textos(llamadas[0].value("argv").toArray()),
                 (QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("-i"), QStringLiteral("encryption"), QStringLiteral("on")}));
        // Sent twice, for the prompt and for its repetition.
        QCOMPARE(textos(llamadas[0].value("entrada").toArray()), (QStringList{kClave, kClave}));
        QVERIFY(llamadas[0].value("secretos").toArray().isEmpty());
        for (const QString &texto : todoLoVisible(t))
            QVERIFY2(!texto.contains(kClave), qPrintable(texto));
    }

    // In each of these rows the callback must report false and nothing may be left in the
    // keychain, though they stop at different points of the way.
    void cifradoQueFalla_data()
    {
        QTest::addColumn<bool>("conHerramienta");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("llaveroRechaza");
        QTest::addColumn<QString>("detalle");   // empty: the task is left alone
        QTest::addColumn<bool>("corre");        // the tool was started
        QTest::newRow("codigo 1") << true << kClave << 1 << false << QStringLiteral("No se pudo activar (código 1)") << true;
        // The iPhone already encrypts by now and only saving failed. The detail says so, since the
        // person has to write the password down.
        QTest::newRow("el llavero no la guarda") << true << kClave << 0 << true
                                                 << QStringLiteral("Cifrado activado, pero la contraseña no se guardó") << true;
        // The password is turned down before the tool starts, so the exit code in this row plays
        // no part.
        QTest::newRow("clave con eñe") << true << QStringLiteral("contraseña") << 0 << false << QStringLiteral("No se pudo activar") << false;
        QTest::newRow("sin herramienta") << false << kClave << 0 << false << QString() << false;
    }

    void cifradoQueFalla()
    {
        QFETCH(bool, conHerramienta);
        QFETCH(QString, clave);
        QFETCH(int, estado);
        QFETCH(bool, llaveroRechaza);
        QFETCH(QString, detalle);
        QFETCH(bool, corre);
        if (!conHerramienta)
            banco->quitarFalso(kHerramienta);
        banco->escenario(kHerramienta, QJsonArray{caso({leer(2)}, estado)});
        almacen->rechazaGuardar = llaveroRechaza;
        Tarea t;
        std::optional<bool> resultado;
        t.activarCifrado(kUdid, clave, [&](bool b) { resultado = b; });
        // In some rows the answer may come during the call and in others after the tool ends;
        // waiting for the optional to be filled serves both.
        QTRY_VERIFY_WITH_TIMEOUT(resultado.has_value(), 10000);
        QCOMPARE(*resultado, false);
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.detalle(), detalle);
        QVERIFY(!almacen->tiene(kServicio, kUdid));
        QCOMPARE(banco->llamadas(kHerramienta).size(), corre ? 1 : 0);
        // Without the tool the task must look as if nothing had been asked of it: no outcome and
        // no diary entry, not a failure.
        if (detalle.isEmpty()) {
            QVERIFY(!t.terminadaBien());
            QVERIFY(diario().isEmpty());
        } else {
            QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
            QCOMPARE(diario()[0].estado, Actividad::Estado::mal);
            QCOMPARE(diario()[0].detalle, detalle);
        }
        if (llaveroRechaza) {
            const QString dicho = t.registro().last();
            QVERIFY2(dicho.startsWith(QStringLiteral("El cifrado está activado, pero no he podido guardar")),
                     qPrintable(dicho));
            // The store's own reason, not only that it failed.
            QVERIFY2(dicho.contains(QStringLiteral("«") + almacen->motivoDelRechazo + QStringLiteral("»")),
                     qPrintable(dicho));
        }
    }

    void cifradoQueYaEstaba()
    {
        // The tool asks for nothing then: the answers stay unread.
        banco->escenario(kHerramienta, QJsonArray{caso({
            linea(QStringLiteral("ERROR: Backup encryption is already enabled. Aborting."))}, 255)});
        Tarea t;
        int yaEstaba = 0;
        std::optional<bool> resultado;
        // The last argument is a separate callback for an iPhone that was already encrypting,
        // which is neither success nor plain failure.
        t.activarCifrado(kUdid, kClave, [&](bool b) { resultado = b; }, [&] { ++yaEstaba; });
        QTRY_COMPARE_WITH_TIMEOUT(yaEstaba, 1, 10000);
        // The ordinary callback could still come late. This short wait gives it time to do so
        // before checking that it did not.
        QTest::qWait(100);
        // The typed password may not be the iPhone's: it is not kept.
        QVERIFY(!resultado);
        QVERIFY(!almacen->tiene(kServicio, kUdid));
        QCOMPARE(t.detalle(), QStringLiteral("El cifrado ya estaba activado"));
        // The run closes as not done well even though the detail is not worded as an error,
        // because the request itself changed nothing.
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
    }

    // The password is checked by the iPhone (a change from it to itself)
    // before it is kept; a wrong one is said plainly and never stored. The
    // lines are idevicebackup2 1.3.0's: prompts and stars on standard error,
    // the rest on standard output.
    void comprobarClave_data()
    {
        QTest::addColumn<QString>("escrita");
        QTest::addColumn<QJsonArray>("pasos");    // after the three passwords were taken
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("llaveroRechaza");
        QTest::addColumn<bool>("guardada");
        QTest::addColumn<QString>("detalle");
        // The one sentence that proves the iPhone accepted the password; rows without it must not
        // end with a stored one.
        const QJsonArray bien{linea(QStringLiteral("Backup encryption password has been changed successfully."))};
        QTest::newRow("la buena") << kClave << bien << 0 << false << true << QStringLiteral("Contraseña guardada");
        // The steps and the exit code of this row are not reached: the fake sees a wrong old
        // password and takes its other branch, which ends with 255.
        QTest::newRow("otra") << QStringLiteral("no-es-esa") << QJsonArray{} << 0 << false << false
                              << QStringLiteral("La contraseña no es la de las copias");
        // Status 0 alone proves nothing: only the tool's sentence does.
        QTest::newRow("estado 0 sin la frase") << kClave << QJsonArray{} << 0 << false << false
                                               << QStringLiteral("No se pudo comprobar la contraseña");
        // The tool gives the same sentence for a wrong password and for a change the iPhone
        // refused, so the person is told the same in both cases.
        QTest::newRow("el iPhone no la cambia")
            << kClave << QJsonArray{linea(QStringLiteral("Could not change backup encryption password."))} << 255
            << false << false << QStringLiteral("La contraseña no es la de las copias");
        QTest::newRow("el llavero no la guarda") << kClave << bien << 0 << true << false
                                                 << QStringLiteral("La contraseña no se guardó");
    }

    void comprobarClave()
    {
        QFETCH(QString, escrita);
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(bool, llaveroRechaza);
        QFETCH(bool, guardada);
        QFETCH(QString, detalle);
        // The iPhone's password is kClave: with another old one the iPhone
        // answers with an error code and the tool with its sentence.
        const QJsonObject siNo{
            {QStringLiteral("pasos"),
             QJsonArray{error(QStringLiteral("\n")),
                        linea(QStringLiteral("Could not change backup encryption password."))}},
            {QStringLiteral("estado"), 255}};
        // One star per character, as the tool shows while typing: kClave has 12 characters, the
        // same 12 stars that the encryption test writes out.
        const QString estrellas = QString(kClave.size(), QLatin1Char('*'));
        // "exigir" demands these three input lines. If they differ, the steps and exit code under
        // "si_no" replace the rest of the script.
        QJsonArray todos{
            error(QStringLiteral("Enter old backup password: ")),
            QJsonObject{{QStringLiteral("exigir"), QJsonArray{kClave, kClave, kClave}}, {QStringLiteral("si_no"), siNo}},
            error(estrellas + QStringLiteral("\nEnter new backup password: ") + estrellas
                  + QStringLiteral("\nEnter new backup password (repeat): ") + estrellas + QStringLiteral("\n")),
            // A tool that echoed the password must not bring it into the log.
            linea(QStringLiteral("eco ") + kClave),
            linea(QStringLiteral("Please confirm changing the backup password by entering the passcode on the device."))};
        // The row's own ending goes after the common conversation, which is therefore written
        // once.
        for (const auto &p : pasos)
            todos.append(p);
        banco->escenario(kHerramienta, QJsonArray{caso(todos, estado)});
        almacen->rechazaGuardar = llaveroRechaza;
        Tarea t;
        std::optional<bool> resultado;
        t.comprobarClave(kUdid, escrita, [&](bool b) { resultado = b; });
        QVERIFY(t.enMarcha());
        QTRY_VERIFY_WITH_TIMEOUT(resultado.has_value(), 10000);
        QCOMPARE(*resultado, guardada);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(guardada));
        QCOMPARE(t.detalle(), detalle);
        // The store must hold a password exactly when the callback said so, the row where it
        // refuses to save included.
        QCOMPARE(almacen->tiene(kServicio, kUdid), guardada);
        if (llaveroRechaza) {
            QVERIFY2(t.registro().last().contains(QStringLiteral("«") + almacen->motivoDelRechazo + QStringLiteral("»")),
                     qPrintable(t.registro().last()));
        }
        const auto llamadas = banco->llamadas(kHerramienta);
        QCOMPARE(llamadas.size(), 1);
        // "encryption changepw" is refused by the tool ("must be either 'on'
        // or 'off'"); "changepw" is its own command.
        QCOMPARE(textos(llamadas[0].value("argv").toArray()),
                 (QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("-i"), QStringLiteral("changepw")}));
        // Old, new and repeated are one and the same, so a successful check leaves the iPhone's
        // password as it was.
        QCOMPARE(textos(llamadas[0].value("entrada").toArray()), (QStringList{escrita, escrita, escrita}));
        QVERIFY(llamadas[0].value("secretos").toArray().isEmpty());
        for (const QString &texto : todoLoVisible(t)) {
            QVERIFY2(!texto.contains(kClave), qPrintable(texto));
            // In the row with a wrong password this is a different text from kClave, and it must
            // not show up either: it may be the person's password for something else.
            QVERIFY2(!texto.contains(escrita), qPrintable(texto));
        }
    }

    // When the iPhone never judged the password, the reason is said and
    // nothing is kept.
    void comprobarClaveSinRespuesta_data()
    {
        QTest::addColumn<QString>("dice");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QString>("explicacion");
        QTest::newRow("bloqueado") << kBloqueado << QStringLiteral("No se pudo comprobar la contraseña")
                                   << Tarea::explicar({kBloqueado});
        // A lost connection says nothing about the password, so the detail speaks of a check that
        // could not be made instead of a wrong password.
        QTest::newRow("desenchufado") << QStringLiteral("No device found with udid ") + kUdid + QLatin1Char('.')
                                      << QStringLiteral("No se pudo comprobar la contraseña")
                                      << QStringLiteral("He perdido el iPhone. Comprueba el cable.");
        // With encryption off there is no password to compare with, and this case has a detail of
        // its own.
        QTest::newRow("sin cifrado")
            << QStringLiteral("ERROR: Backup encryption is not enabled so can't change password. Aborting.")
            << QStringLiteral("El iPhone no cifra sus copias") << QStringLiteral("Este iPhone no cifra sus copias");
    }

    void comprobarClaveSinRespuesta()
    {
        QFETCH(QString, dice);
        QFETCH(QString, detalle);
        QFETCH(QString, explicacion);
        // The tool stops before any prompt: the answers stay unread.
        banco->escenario(kHerramienta, QJsonArray{caso({linea(dice)}, 255)});
        Tarea t;
        std::optional<bool> resultado;
        t.comprobarClave(kUdid, kClave, [&](bool b) { resultado = b; });
        QTRY_VERIFY_WITH_TIMEOUT(resultado.has_value(), 10000);
        // The callback reports false here as it does for a wrong password; the detail and the last
        // log line are what tell the two apart.
        QVERIFY(!*resultado);
        QCOMPARE(t.detalle(), detalle);
        QVERIFY2(t.registro().last().startsWith(explicacion), qPrintable(t.registro().last()));
        QVERIFY(!almacen->tiene(kServicio, kUdid));
    }

    void claveDemasiadoLarga()
    {
        // Cut at 255 bytes by the tool, it would be another password.
        Tarea t;
        std::optional<bool> resultado;
        t.comprobarClave(kUdid, QString(256, QLatin1Char('a')), [&](bool b) { resultado = b; });
        // Checked with no wait in between: the refusal calls back before comprobarClave returns.
        QCOMPARE(resultado, std::optional<bool>(false));
        QVERIFY(t.registro().last().startsWith(Tarea::kClaveDemasiadoLarga));
        // The same task is used again right after a refusal, and setting a password is held to the
        // same limit as checking one.
        t.activarCifrado(kUdid, QString(300, QLatin1Char('b')), [&](bool b) { resultado = b; });
        QVERIFY(t.registro().last().startsWith(Tarea::kClaveDemasiadoLarga));
        // Both were stopped before the tool was started, so it recorded no call.
        QVERIFY(banco->llamadas(kHerramienta).isEmpty());
    }

    // Output lines reach the task trimmed: a password with blanks at its ends
    // must be caught in that form too, in every run that is given one.
    void claveConBlancosFueraDelRegistro_data()
    {
        // The first column is the password as given, the second the line in which the tool repeats
        // it.
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("eco");
        QTest::newRow("tal cual") << QStringLiteral("Secreta-99") << QStringLiteral("Secreta-99");
        QTest::newRow("blancos delante y detrás") << QStringLiteral("  Secreta-99  ") << QStringLiteral("  Secreta-99  ");
        // The password stands in the middle of other text, so comparing whole lines would not be
        // enough to catch it.
        QTest::newRow("dentro de una línea") << QStringLiteral(" Secreta-99 ") << QStringLiteral("clave: Secreta-99 fin");
        // The echo starts with a tab that the password does not have; trimmed, both leave the same
        // core.
        QTest::newRow("tabulador al final") << QStringLiteral("Secreta-99 ") << QStringLiteral("\tSecreta-99");
    }

    void claveConBlancosFueraDelRegistro()
    {
        QFETCH(QString, clave);
        QFETCH(QString, eco);
        // What is searched for is the password without its outer blanks, because that is what
        // would remain of it in a trimmed log line.
        const QString nucleo = clave.trimmed();
        banco->escenario(kHerramienta, QJsonArray{caso({leer(2), linea(eco), linea(QStringLiteral("Hecho."))})});
        Tarea t;
        std::optional<bool> resultado;
        t.activarCifrado(kUdid, clave, [&](bool b) { resultado = b; });
        QTRY_VERIFY_WITH_TIMEOUT(resultado.has_value(), 10000);
        // Shows that the output was read and logged; otherwise an empty log would pass the search
        // below.
        QVERIFY(t.registro().contains(QStringLiteral("Hecho.")));
        for (const QString &texto : todoLoVisible(t))
            QVERIFY2(!texto.contains(nucleo), qPrintable(texto));

        // The rule is also tested directly, with the line trimmed as the task receives it and the
        // password as it was typed.
        QVERIFY(Tarea::llevaLaClave(eco.trimmed(), clave));
        QVERIFY(!Tarea::llevaLaClave(QStringLiteral("Hecho."), clave));
        // A text contains the empty string wherever one looks, so without this exception a run
        // with no password would lose its whole log.
        QVERIFY(!Tarea::llevaLaClave(eco, QString()));
    }

    // --- Restore -------------------------------------------------------------

    void restaurar_data()
    {
        // An empty value means that no password is planted in the keychain before the restore.
        QTest::addColumn<QString>("guardada");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<QStringList>("entrada");
        QTest::addColumn<QString>("detalle");
        // Just a path to be passed on. The fake does not read it, and these runs start without the
        // test creating it.
        const QString carpeta = QStringLiteral("/copias");
        QTest::newRow("cifrada")
            << kClave << 0
            << QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("-i"), QStringLiteral("restore"), QStringLiteral("--settings"),
                           QStringLiteral("--reboot"), carpeta}
            << QStringList{kClave} << QStringLiteral("Copia devuelta. El iPhone se está reiniciando.");
        // Without a stored password -i is left out too, so the tool is not told to ask a question
        // that nobody would answer.
        QTest::newRow("sin clave guardada")
            << QString() << 0
            << QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("restore"), QStringLiteral("--settings"),
                           QStringLiteral("--reboot"), carpeta}
            << QStringList{} << QStringLiteral("Copia devuelta. El iPhone se está reiniciando.");
        // A failed restore shows the tool's exit code in the detail, unlike a failed backup.
        QTest::newRow("falla")
            << kClave << 3
            << QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("-i"), QStringLiteral("restore"), QStringLiteral("--settings"),
                           QStringLiteral("--reboot"), carpeta}
            << QStringList{kClave} << QStringLiteral("No se pudo completar (código 3).");
    }

    void restaurar()
    {
        QFETCH(QString, guardada);
        QFETCH(int, estado);
        QFETCH(QStringList, argumentos);
        QFETCH(QStringList, entrada);
        QFETCH(QString, detalle);
        if (!guardada.isEmpty())
            almacen->poner(kServicio, kUdid, guardada.toUtf8());
        qputenv("BACKUP_PASSWORD", "heredada");
        // The script asks for a password in all the rows; in the one without a stored password
        // leer(1) finds nothing to record.
        QJsonArray pasos{error(QStringLiteral("Enter backup password: ")), leer(1), error(QStringLiteral("\n")),
                         linea(QStringLiteral("Backup password: Yes"))};
        // A tool that echoed the password it was given.
        if (!guardada.isEmpty())
            pasos.append(linea(QStringLiteral("eco ") + guardada));
        // Each redraw starts with a carriage return, which ends the one before.
        pasos.append(crudo(barraGlobal(7)));
        // Holds the run at 7% long enough for the test to see that detail, which the end of the
        // run replaces.
        pasos.append(dormir(1.5));
        pasos.append(linea(QStringLiteral("Restore Successful.")));
        banco->escenario(kHerramienta, QJsonArray{caso(pasos, estado)});
        Tarea t;
        QVERIFY(t.restaurarCopia(kUdid, QStringLiteral("/copias")));
        QCOMPARE(t.titulo(), QStringLiteral("Devolviendo la copia al iPhone"));
        QCOMPARE(t.detalle(), QStringLiteral("Esto tarda bastante. No desconectes el cable."));
        QCOMPARE(t.registro(), kIntroRestaurar);
        // The first wait catches the progress and the second, a few lines down, the end. Reversed,
        // the progress would already be gone.
        QTRY_COMPARE_WITH_TIMEOUT(t.detalle(), QStringLiteral("7% devuelto"), 10000);
        QCOMPARE(t.hechos(), qint64(7));
        QCOMPARE(t.deTotal(), qint64(100));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(t.detalle(), detalle);
        // The exit code decides here: the row that ends with 3 also prints "Restore Successful."
        // and must still count as failed.
        QCOMPARE(t.terminadaBien(), std::optional<bool>(estado == 0));
        // The prompt, the bar and the line repeating the password are missing from the log; the
        // two plain lines are kept.
        QCOMPARE(t.registro(), kIntroRestaurar + QStringList({QStringLiteral("Backup password: Yes"), QStringLiteral("Restore Successful.")}));

        const auto llamadas = banco->llamadas(kHerramienta);
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(textos(llamadas[0].value("argv").toArray()), argumentos);
        // The password is sent once, as a restore has no repetition to answer.
        QCOMPARE(textos(llamadas[0].value("entrada").toArray()), entrada);
        QVERIFY(llamadas[0].value("secretos").toArray().isEmpty());
        for (const QString &texto : todoLoVisible(t))
            QVERIFY2(!texto.contains(kClave), qPrintable(texto));
    }

    void restaurarSinHerramienta()
    {
        banco->quitarFalso(kHerramienta);
        Tarea t;
        // As with a backup, a missing tool is reported through the return value and leaves the
        // task and the diary blank.
        QVERIFY(!t.restaurarCopia(kUdid, QStringLiteral("/copias")));
        QVERIFY(t.titulo().isEmpty());
        QVERIFY(diario().isEmpty());
    }
};

// Builds a QCoreApplication, which gives the event loop that the processes and waits need without
// a display. The moc file included after it is required because the Q_OBJECT class is declared in
// a .cpp and not in a header.
QTEST_GUILESS_MAIN(PruebaCopias)
#include "tst_copias.moc"
