/*
 * Checks how Tarea looks for spyware in an iPhone backup with mvt-ios, and how it words the
 * outcome, using a scripted fake of that program. Small builders turn mvt's output into JSON
 * steps, revision() and descifrado() wrap the steps into whole runs, and analizar() hands those
 * runs to the bench, starts the task and waits for it to stop. The tests then compare what the
 * task shows (detail, log, diary, result folder) with what the fake recorded (arguments, secrets,
 * temporary files). Bench, key store and diary are renewed around each data row, so passwords and
 * scenarios must be in place before the task starts. Two tests need no process and call LectorMvt
 * directly.
 */
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "CopiaDePrueba.h"
#include "DiscoPequeno.h"
#include "EntornoFijo.h"
#include "FilaAparte.h"
#include "NoFichero.h"

#include "core/Llavero.h"
#include "platform/Entorno.h"
#include "tasks/Actividad.h"
#include "tasks/Diario.h"
#include "tasks/LectorMvt.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

namespace {

// There before any thread, so that a test only replaces values: the
// password variable emptied, never the person's (an inherited one is set
// where a test needs it, and must not reach mvt), and the system's
// temporary folder, empty where the run has none.
void variablesDeLaPrueba()
{
    // On Unix an empty value leaves the variable set but empty, so it already exists when a test
    // gives it a value later; cleanup() goes back to this same state.
    qputenv("MVT_IOS_BACKUP_PASSWORD", QByteArray());
    EntornoFijo::crear({"TMPDIR"});
}
// Runs during static initialisation, before main(). The QString constants below belong to the same
// phase and may not be built yet, so the function must not use them.
Q_CONSTRUCTOR_FUNCTION(variablesDeLaPrueba)

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
// Passwords are stored under this service with the UDID as the account. Both must be the pair the
// task looks up: with no password found it goes straight to check-backup, and the tests that
// expect decrypt-backup first would fail.
const QString kServicio = QStringLiteral("es.brezal.copia");
// Serves both as the name of the fake program on the bench and as the key to its scenario and its
// recorded calls.
const QString kMvt = QStringLiteral("mvt-ios");
// The detail of a run that has nothing better to show yet. It also stays after a cancellation, as
// conOtraTareaEnMarchaNoLaToca() checks.
const QString kAnalizando = QStringLiteral("Analizando la copia con los indicadores conocidos…");
// The one sentence that declares a backup clean. finales() demands it exactly when the detail is
// "Limpio", and the tests of cancelled or failed runs demand its absence, so a change of wording
// must be made here and in the task together.
const QString kNiRastro = QStringLiteral("Ni un rastro de los programas espía conocidos.");
// Warning sign, variation selector and a space, put before a log line. Comparisons are exact, so
// the selector and the space count. A HIGH ALERT carries it, while an INFO ALERT, a WARNING and an
// ERROR are logged without it.
const QString kAviso = QStringLiteral("\u26A0\uFE0F ");
// Start of the detail when a scan ends without a verdict. What follows names the reason, which
// keeps "could not check" apart from both "clean" and "found something".
const QString kNoComprobado = QStringLiteral("No he podido comprobarlo: ");
// These global options go before the subcommand and so fix the positions the tests count on: 0 and
// 1 are the flags, 2 the subcommand, 3 its option, 4 the output folder, 5 the backup. One more
// flag here would move the output folder to 5 and break each "a_argumento" of 4 and each at(4).
const QStringList kSinConsultas = {QStringLiteral("--disable-update-check"),
                                   QStringLiteral("--disable-indicator-update-check")};

const QString kColeccion = QStringLiteral("NSO Group Pegasus Indicators of Compromise");
// Used both as the text mvt prints and as the message in its JSON files, so a test can follow the
// same finding along either route.
const QString kUrl = QStringLiteral("Found a known suspicious URL https://bit.ly/3xYzAbC matching indicator \"bit.ly\" "
                                    "from \"NSO Group Pegasus Indicators of Compromise\"");
const QString kDominio = QStringLiteral("Found a known suspicious domain https://free247downloads.com/a/b matching "
                                        "indicator \"free247downloads.com\" from \"NSO Group Pegasus Indicators of "
                                        "Compromise\"");

// Steps of the stand-in that print what mvt prints: its records (wrapped as
// on a pipe), its logo and its closing panels.
QJsonObject registro(const QString &nivel, const QString &origen, const QString &texto)
{
    // One printed record as level, logger and text. finales() reads these three elements back to
    // work out which log lines to expect, so their number and order matter beyond the fake.
    return {{QStringLiteral("mvt"), QJsonArray{nivel, origen, texto}}};
}
// Plain information has no level: the empty string here matches the empty level that LectorMvt
// gives such a record.
QJsonObject info(const QString &origen, const QString &texto) { return registro(QString(), origen, texto); }
QJsonObject logo() { return {{QStringLiteral("mvt_logo"), QStringLiteral("2026.7.29")}}; }
QJsonObject resumen(const QList<int> &cuentas)
{
    // The counts go from mildest to gravest. The rows of finales_data() show the places:
    // {1,0,0,0,0} goes with an informational alert, {0,0,1,0,0} with a medium one, {0,0,0,1,1}
    // with one high and one critical.
    QJsonArray a;
    for (int n : cuentas)
        a.append(n);
    return {{QStringLiteral("mvt_resumen"), a}};
}
QJsonObject dormir(double s) { return {{QStringLiteral("dormir"), s}}; }

const QString kComando = QStringLiteral("mvt.ios.cmd_check_backup");
// The number decides whether a scan means anything. With 1234 the comparison took place; with 0
// the task must refuse to call the backup clean, even if mvt ends with status 0.
QJsonObject indicadores(int n) { return info(kComando, QStringLiteral("Loaded a total of %1 unique indicators").arg(n)); }
// The sign that mvt really opened the backup's catalogue. The row "copia sin leer" differs from
// the clean one in lacking this line, and that alone turns the result into a failure.
QJsonObject manifiestoLeido()
{
    return info(QStringLiteral("mvt.ios.modules.backup.manifest"),
                QStringLiteral("Extracted a total of 48211 file metadata items"));
}
// The logger name ends in the short module name, such as sms. Details and summaries speak of that
// short name, while the log line keeps the whole logger name.
QJsonObject alerta(const QString &nivel, const QString &modulo, const QString &texto)
{
    return registro(nivel, QStringLiteral("mvt.ios.modules.mixed.") + modulo, texto);
}

// An alert as mvt saves it in its result files. The level is the bare word here, "CRITICAL", while
// the printed record says "CRITICAL ALERT".
QJsonObject alertaJson(const QString &nivel, const QString &modulo, const QString &mensaje, const QString &indicador)
{
    QJsonObject o{{QStringLiteral("level"), nivel},
                  {QStringLiteral("module"), modulo},
                  {QStringLiteral("message"), mensaje},
                  {QStringLiteral("event_time"), QStringLiteral("2026-11-02 08:14:55.000000")},
                  {QStringLiteral("event"), QJsonObject{{QStringLiteral("isodate"), QStringLiteral("2026-11-02 08:14:55.000000")}}},
                  {QStringLiteral("matched_indicator"), QJsonValue::Null}};
    // An empty indicator leaves matched_indicator null, as for an alert raised without a list
    // match. The task then has no indicator to quote and its detail shows the message instead, as
    // in "hallazgo solo en su fichero de módulo".
    if (!indicador.isEmpty())
        o[QStringLiteral("matched_indicator")] = QJsonObject{{QStringLiteral("value"), indicador},
                                                             {QStringLiteral("type"), QStringLiteral("domains")},
                                                             {QStringLiteral("name"), kColeccion},
                                                             {QStringLiteral("stix2_file_name"), QStringLiteral("pegasus.stix2")}};
    return o;
}

// What decrypt-backup prints for a wrong password with the backup library mvt
// pins: the library's exception, logged by mvt with its traceback, then mvt's
// own guess; status 1.
const QString kSitio = QStringLiteral("/home/ana/.local/pipx/venvs/mvt/lib/python3.11/site-packages/");
// This sentence is what tells a wrong password from other failures. It opens the trace below,
// appears again in the quoted raise line and closes it as the exception's text.
const QString kNoAbre = QStringLiteral("Failed decrypting backup. Try to start over with a clear text decrypting password on "
                                       "parameter \"cleartextpassword\".");
// One ERROR record with many lines inside. It must be recognised by the exception's own message,
// because the FATAL record that follows it is the same for failures that have nothing to do with
// the password.
const QString kTrazaClaveMala =
    kNoAbre + QStringLiteral("\nTraceback (most recent call last):\n  File \"") + kSitio
    + QStringLiteral("mvt/ios/decrypt.py\", line 171, in decrypt_with_password\n    self._backup = iOSbackup(\n"
                     "                   ^^^^^^^^^^\n  File \"")
    + kSitio + QStringLiteral("iOSbackup/__init__.py\", line 190, in __init__\n    self.unlockKeys()\n  File \"") + kSitio
    + QStringLiteral("iOSbackup/__init__.py\", line 1179, in unlockKeys\n    raise Exception('") + kNoAbre
    + QStringLiteral("')\nException: ") + kNoAbre;
// Another failure of the same step: a Manifest.plist without its key.
const QString kTrazaSinClave =
    QStringLiteral("'ManifestKey'\nTraceback (most recent call last):\n  File \"") + kSitio
    + QStringLiteral("mvt/ios/decrypt.py\", line 171, in decrypt_with_password\n    self._backup = iOSbackup(\n"
                     "                   ^^^^^^^^^^\n  File \"")
    + kSitio + QStringLiteral("iOSbackup/__init__.py\", line 193, in __init__\n    self.getManifestDB()\n  File \"") + kSitio
    + QStringLiteral("iOSbackup/__init__.py\", line 1068, in getManifestDB\n    manifest_class = struct.unpack('<l', "
                     "self.manifest['ManifestKey'][:4])[0]\n                                         "
                     "~~~~~~~~~~~~~^^^^^^^^^^^^^^^\nKeyError: 'ManifestKey'");
// Follows both traces in descifraPrimero(). A task that took this question as proof would blame
// the password for a missing ManifestKey too, and the row "otro fallo al descifrar" would fail.
const QString kAdivinaMvt = QStringLiteral("Failed to decrypt backup. Did you provide the correct password? Did you point to "
                                           "the right backup path?");

// An mvt older than the update flags: click's usage error, on standard error, status 2.
const QString kUsoAntiguo = QStringLiteral("Usage: mvt-ios [OPTIONS] COMMAND [ARGS]...\nTry 'mvt-ios --help' for help.\n\n"
                                           "Error: No such option: --disable-update-check\n");
const QString kActualizaMvt = QStringLiteral("La versión de mvt instalada es demasiado antigua y no entiende lo que le pido. "
                                             "Actualízala con «pipx upgrade mvt» y vuelve a intentarlo.");

using Ficheros = QMap<QString, QByteArray>;

// Gives a result file its bytes. mvt's files hold an array at the top even for a single finding,
// so a lone alert is wrapped as well.
QByteArray json(const QJsonArray &a) { return QJsonDocument(a).toJson(); }
// The presence of info.json shows that mvt got as far as saving its results. With the same printed
// lines and without this file, the scan ends as "mvt no dejó sus resultados".
const QByteArray kInfo = R"({"target_path": "/x", "mvt_version": "2026.7.29", "ioc_files": [], "hashes": []})";

} // namespace

// Qt Test makes one object for the whole program and calls init() and cleanup() around each data
// row. Members therefore outlive a row unless init() replaces them, as it does with banco and
// almacen.
class PruebaEspias : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with Llavero, so a test can add a password through this pointer after init() has
    // installed the store, and the task will find it there.
    std::shared_ptr<AlmacenEnMemoria> almacen;
    // Grows through the whole program and is not reset between rows. Together with the name it
    // gives distinct folders, for example resultado1 and then descifrada2, so two runs in one
    // scenario cannot mix their files.
    int fixtures = 0;

    QString copias() const { return banco->home() + QStringLiteral("/Brezal/Ana/Copias de seguridad"); }
    QString copia() const { return copias() + QLatin1Char('/') + kUdid; }
    QString destino() const { return banco->home() + QStringLiteral("/Brezal/Ana/Análisis de seguridad"); }
    // A reference to the shared list and not a copy. init() empties the diary, so after a single
    // task diario()[0] is that task's entry.
    const QList<Actividad> &diario() { return Diario::compartido().lista(); }

    // The two files mvt looks for before it accepts a folder as a backup. Manifest.db is also what
    // the task itself needs: rechazos() removes it and the scan must not start.
    void hacerCopia()
    {
        banco->escribirFichero(copia() + QStringLiteral("/Manifest.db"));
        banco->escribirFichero(copia() + QStringLiteral("/Info.plist"));
    }

    // What the stand-in copies where mvt writes: its result files, and a
    // decrypted backup.
    QString fixture(const QString &nombre, const Ficheros &ficheros)
    {
        // The counter goes up before it is used, so the first folder ends in 1. A key may carry a
        // subfolder, as the message database of the decrypted backup does.
        const QString carpeta = banco->raiz() + QStringLiteral("/fixtures/") + nombre + QString::number(++fixtures);
        QDir().mkpath(carpeta);
        for (auto it = ficheros.begin(); it != ficheros.end(); ++it)
            banco->escribirFichero(carpeta + QLatin1Char('/') + it.key(), it.value());
        return carpeta;
    }

    // A check-backup that writes `ficheros` into its output folder (argument 4).
    QJsonObject revision(const QJsonArray &pasos, const Ficheros &ficheros, int estado = 0)
    {
        // The steps run in order: logo, the caller's records, then the copy of the result files,
        // and last the exit with estado. An empty `ficheros` adds no copy step, which is how a run
        // that leaves no results is written.
        QJsonArray todo{logo()};
        for (const auto &p : pasos)
            todo.append(p);
        if (!ficheros.isEmpty())
            todo.append(QJsonObject{{QStringLiteral("copiar"), fixture(QStringLiteral("resultado"), ficheros)},
                                    {QStringLiteral("a_argumento"), 4}});
        // The prefix ties the case to command lines that begin with the two flags and
        // check-backup, so a scenario can hold this run beside a decrypt-backup and each gets its
        // own answer.
        return {{QStringLiteral("prefijo"), QJsonArray::fromStringList(kSinConsultas + QStringList{QStringLiteral("check-backup")})},
                {QStringLiteral("pasos"), todo},
                {QStringLiteral("estado"), estado}};
    }

    QJsonObject revisionLimpia()
    {
        // A clean verdict rests on three things here: a nonzero number of indicators, a manifest
        // that was read, and info.json on disk. finales_data() takes them away one at a time, and
        // each loss changes the result.
        return revision({indicadores(1234), manifiestoLeido(), resumen({0, 0, 0, 0, 0})}, {{QStringLiteral("info.json"), kInfo}});
    }

    // A decrypt-backup as mvt runs it with the password in its environment.
    QJsonObject descifrado(const QJsonArray &pasos, int estado, bool escribe)
    {
        const QString d = QStringLiteral("mvt.ios.decrypt");
        QJsonArray todo{logo(), info(QStringLiteral("mvt"), QStringLiteral("Using password from MVT_IOS_BACKUP_PASSWORD environment variable")),
                        info(d, QStringLiteral("Decrypting iOS backup at path %1 with password").arg(copia()))};
        // With `escribe` the decrypted files land in argument 4, the folder that follows -d.
        // Failures that stop before writing pass false and leave that folder as the task made it.
        if (escribe) {
            todo.append(QJsonObject{{QStringLiteral("copiar"),
                                     fixture(QStringLiteral("descifrada"), {{QStringLiteral("Manifest.db"), "SQLite format 3"},
                                                                            {QStringLiteral("Info.plist"), "<plist/>"},
                                                                            {QStringLiteral("3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28"), "mensajes"}})},
                                    {QStringLiteral("a_argumento"), 4}});
            todo.append(info(d, QStringLiteral("Decrypted file Library/SMS/sms.db [HomeDomain] to %1/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28")
                                    .arg(Entorno::temporalEnDisco() + QStringLiteral("/espias-AbC123/") + kUdid)));
        }
        // The caller's steps come after the files have been written. That order matters for a
        // signal or a hang: the process is then cut short with readable data already on disk,
        // which is the case the clean-up tests need.
        for (const auto &p : pasos)
            todo.append(p);
        return {{QStringLiteral("prefijo"), QJsonArray::fromStringList(kSinConsultas + QStringList{QStringLiteral("decrypt-backup")})},
                {QStringLiteral("pasos"), todo},
                {QStringLiteral("estado"), estado}};
    }

    // Runs a whole scan to its end. The scenario must be set before buscarEspias(), since the fake
    // may read it as soon as it starts; QTRY_VERIFY then keeps the event loop turning, without
    // which the task would not hear that the process ended.
    void analizar(Tarea &t, const QJsonArray &casos)
    {
        banco->escenario(kMvt, casos);
        QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        QTRY_VERIFY(!t.enMarcha());
    }

    // The folders mvt was given to decrypt into, still on disk.
    QStringList descifradasQueQuedan() const
    {
        // Asks Entorno for the folder on each call, so it follows discoPequeno() when that test
        // moves the work folder to another disk. Where a task may still be deleting, callers wait
        // with QTRY_COMPARE for the empty list.
        return QDir(Entorno::temporalEnDisco()).entryList({QStringLiteral("espias-*")}, QDir::Dirs | QDir::Hidden);
    }

private Q_SLOTS:
    // Runs before each row. The bench comes first because the fake program and the backup are
    // written inside it, and the key store starts empty, so a scan goes without a password unless
    // the test stores one.
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        banco->instalarFalsos({kMvt});
        hacerCopia();
    }

    // Runs after failed and skipped rows too, so what one row changes does not reach the next. The
    // password variable is emptied again because two tests set it, and the bench goes last, once
    // the key store and the diary have been put back.
    void cleanup()
    {
        qputenv("MVT_IOS_BACKUP_PASSWORD", QByteArray());
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void juntaLosRegistrosEnvueltos_data()
    {
        QTest::addColumn<QStringList>("lineas");
        QTest::addColumn<QList<LectorMvt::Registro>>("registros");
        const QString sms = QStringLiteral("mvt.ios.modules.mixed.sms");
        // As rich wraps them on a pipe: spaces at the break, a long word folded alone.
        QTest::newRow("alerta en tres líneas")
            << QStringList{QStringLiteral("CRITICAL ALERT [mvt.ios.modules.mixed.sms] Found a known suspicious URL"),
                           QStringLiteral("https://bit.ly/3xYzAbC matching indicator \"bit.ly\" from \"NSO Group Pegasus"),
                           QStringLiteral("Indicators of Compromise\"")}
            << QList<LectorMvt::Registro>{{QStringLiteral("CRITICAL ALERT"), sms, kUrl}};
        // Shows the two ways of joining. The first line has 64 characters and was broken at a
        // space, so a space returns; the second is a single word that fills 80 characters, so
        // "_inv" and "estigations" must meet with nothing between. The last line starts with a
        // bracketed logger and so opens a second record.
        QTest::newRow("palabra plegada")
            << QStringList{QStringLiteral("[mvt.ios.cmd_check_backup] Parsing STIX2 indicators file at path"),
                           QStringLiteral("'/home/ana/.local/share/mvt/indicators/raw.githubusercontent.com_AmnestyTech_inv"),
                           QStringLiteral("estigations_master_2021-07-18_nso_pegasus.stix2'"),
                           QStringLiteral("[mvt.ios.cmd_check_backup] Loaded a total of 0 unique indicators")}
            << QList<LectorMvt::Registro>{
                   {QString(), kComando,
                    QStringLiteral("Parsing STIX2 indicators file at path '/home/ana/.local/share/mvt/indicators/"
                                   "raw.githubusercontent.com_AmnestyTech_investigations_master_2021-07-18_nso_pegasus.stix2'")},
                   {QString(), kComando, QStringLiteral("Loaded a total of 0 unique indicators")}};
        // Lines before the first record are dropped, and the frame of the closing panel ends the
        // last one instead of being glued to it. The padding between FATAL and the bracket is not
        // part of the level.
        QTest::newRow("logo y paneles fuera")
            << QStringList{QStringLiteral("MVT - Mobile Verification Toolkit"), QStringLiteral("https://mvt.re"),
                           QStringLiteral("FATAL          [mvt.ios.cmd_check_backup] The backup appears to be encrypted."),
                           QStringLiteral("Please decrypt it first using `mvt-ios decrypt-backup`."),
                           QStringLiteral("╭─────────────────────────────────── ALERTS ───────────────────────────────────╮"),
                           QStringLiteral("│ MVT produced 0 INFORMATIONAL alerts.                                         │")}
            << QList<LectorMvt::Registro>{{QStringLiteral("FATAL"), kComando,
                                           QStringLiteral("The backup appears to be encrypted. Please decrypt it first "
                                                          "using `mvt-ios decrypt-backup`.")}};
    }

    // Feeds the lines one by one. linea() hands back a record when a later line shows that it is
    // finished, so what it returns belongs to earlier lines and not to the one just given.
    void juntaLosRegistrosEnvueltos()
    {
        QFETCH(QStringList, lineas);
        QFETCH(QList<LectorMvt::Registro>, registros);
        LectorMvt::Juntador j;
        QList<LectorMvt::Registro> vistos;
        for (const QString &l : lineas)
            if (const auto r = j.linea(l))
                vistos << *r;
        // The last record has no successor to close it. In the first row the three lines form one
        // record, so without fin() the list would stay empty.
        if (const auto r = j.fin())
            vistos << *r;
        QCOMPARE(vistos, registros);
    }

    void reglasDeLinea_data()
    {
        QTest::addColumn<QJsonArray>("registros");
        QTest::addColumn<QStringList>("registro");   // before the closing lines
        const QString sms = QStringLiteral("mvt.ios.modules.mixed.sms");
        // A grave alert reaches the log as sign, level, bracketed logger and text. The same shape
        // without the sign is what the next rows expect.
        QTest::newRow("alerta alta con su indicador")
            << QJsonArray{alerta(QStringLiteral("HIGH ALERT"), QStringLiteral("webkit_session_resource_log"), kDominio)}
            << QStringList{kAviso + QStringLiteral("HIGH ALERT [mvt.ios.modules.mixed.webkit_session_resource_log] ") + kDominio};
        QTest::newRow("alerta informativa sin aviso")
            << QJsonArray{alerta(QStringLiteral("INFO ALERT"), QStringLiteral("global_preferences"), QStringLiteral("Lockdown mode enabled"))}
            << QStringList{QStringLiteral("INFO ALERT [mvt.ios.modules.mixed.global_preferences] Lockdown mode enabled")};
        // Warnings and errors of mvt itself are kept in the log although they are not findings:
        // they tell the reader that a list or a database could not be used.
        QTest::newRow("WARNING")
            << QJsonArray{registro(QStringLiteral("WARNING"), kComando,
                                   QStringLiteral("Unable to parse STIX2 indicator file. The file is corrupted or in the wrong format!"))}
            << QStringList{QStringLiteral("WARNING [mvt.ios.cmd_check_backup] Unable to parse STIX2 indicator file. The file "
                                          "is corrupted or in the wrong format!")};
        QTest::newRow("ERROR")
            << QJsonArray{registro(QStringLiteral("ERROR"), sms,
                                   QStringLiteral("The SMS module database seems to be corrupted: failed to recover database"))}
            << QStringList{QStringLiteral("ERROR [mvt.ios.modules.mixed.sms] The SMS module database seems to be "
                                          "corrupted: failed to recover database")};
        QTest::newRow("información se tira") << QJsonArray{info(sms, QStringLiteral("Running module SMS..."))} << QStringList{};
    }

    void reglasDeLinea()
    {
        QFETCH(QJsonArray, registros);
        QFETCH(QStringList, registro);
        // The record under test sits inside an otherwise clean run, with indicators, manifest and
        // summary around it, so a failing row points at the rule for that record.
        QJsonArray pasos{indicadores(1234), manifiestoLeido()};
        for (const auto &r : registros)
            pasos.append(r);
        pasos.append(resumen({0, 0, 0, 0, 0}));
        Tarea t;
        analizar(t, {revision(pasos, {{QStringLiteral("info.json"), kInfo}})});
        // The closing sentences come after the lines that mvt caused, so the comparison covers the
        // start of the log: one expected line means mid(0, 1).
        QCOMPARE(t.registro().mid(0, registro.size()), registro);
    }

    // The detail keeps the text up to the number and drops the unit: "Extracted a total of 1532
    // SMS messages" becomes "Extracted a total of 1532". Other information leaves the detail as it
    // was at the start.
    void totalExtraido_data()
    {
        QTest::addColumn<QJsonObject>("paso");
        QTest::addColumn<QString>("detalle");
        QTest::newRow("mensajes") << info(QStringLiteral("mvt.ios.modules.mixed.sms"), QStringLiteral("Extracted a total of 1532 SMS messages"))
                                  << QStringLiteral("Extracted a total of 1532");
        QTest::newRow("otra información") << info(QStringLiteral("mvt.ios.modules.mixed.sms"), QStringLiteral("Running module SMS..."))
                                          << kAnalizando;
    }

    void totalExtraido()
    {
        QFETCH(QJsonObject, paso);
        QFETCH(QString, detalle);
        // A record is whole once the next one starts.
        banco->escenario(kMvt, QJsonArray{revision({indicadores(1234), paso,
                                                    info(QStringLiteral("mvt.ios.modules.mixed.sms_attachments"),
                                                         QStringLiteral("Running module SMSAttachments...")),
                                                    dormir(1.5)},
                                                   {})});
        Tarea t;
        QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        // Waits for the fake to be really running. The second row expects the very text the task
        // starts with, so without this wait it could pass before mvt had printed anything.
        QTRY_VERIFY(!banco->llamadas(kMvt).isEmpty());
        QTRY_COMPARE(t.detalle(), detalle);
        // The progress has to be seen during the run and not after it. The pause at the end of the
        // script holds the process open for this check, and the empty log below shows that such
        // information does not reach it.
        QVERIFY(t.enMarcha());
        QVERIFY(t.registro().isEmpty());
        QTRY_VERIFY(!t.enMarcha());
    }

    // Nothing is called clean that mvt did not read and compare.
    void resultadoQueNoEsUnFichero_data()
    {
        QTest::addColumn<NoFichero::Clase>("que");
        for (const auto que : {NoFichero::tuberia, NoFichero::enlaceACeros, NoFichero::disperso})
            QTest::newRow(NoFichero::nombre(que)) << que;
    }

    // mvt's output folder is read as mvt's files or not at all: what lies
    // there under alerts.json is neither waited on nor read without end, and
    // the result says which file could not be read.
    void resultadoQueNoEsUnFichero()
    {
        FILA_APARTE();
        QFETCH(NoFichero::Clase, que);
        const QString salida = banco->raiz() + QStringLiteral("/salida-mvt");
        // A proper info.json makes the folder a finished result, so the trouble can only come from
        // what is put under alerts.json.
        banco->escribirFichero(salida + QStringLiteral("/info.json"), kInfo);
        QVERIFY(NoFichero::poner(salida + QStringLiteral("/alerts.json"), que));
        // A result does come back, with no findings and the name of the file that failed in
        // `problema`. Through a whole task the same name ends up in the detail, as in the row
        // "resultado ilegible": "no pude leer el resultado de mvt (alerts.json)".
        const auto r = LectorMvt::leerResultado(salida);
        QVERIFY(r);
        QVERIFY(r->hallazgos.isEmpty());
        QCOMPARE(r->problema, QStringLiteral("alerts.json"));
    }

    // Each row joins what mvt printed, what it saved and its exit status to the verdict. No single
    // one of them is enough: status 0 also comes with an encrypted backup, an empty indicator list
    // and missing result files. An empty `ultima` means that the last log line is not checked.
    void finales_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<Ficheros>("ficheros");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("bien");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QString>("ultima");   // the log's last line
        const Ficheros soloInfo{{QStringLiteral("info.json"), kInfo}};
        const auto crit = alerta(QStringLiteral("CRITICAL ALERT"), QStringLiteral("sms"), kUrl);
        const auto alta = alerta(QStringLiteral("HIGH ALERT"), QStringLiteral("webkit_session_resource_log"), kDominio);
        // The same two alerts that `crit` and `alta` print, now as saved in alerts.json. The row
        // "dos hallazgos" uses both forms and must still count 2, not 4.
        const QByteArray dos = json({alertaJson(QStringLiteral("CRITICAL"), QStringLiteral("sms"), kUrl, QStringLiteral("bit.ly")),
                                     alertaJson(QStringLiteral("HIGH"), QStringLiteral("webkit_session_resource_log"), kDominio,
                                                QStringLiteral("free247downloads.com"))});
        const QString experta = QStringLiteral("mvt ha encontrado rastros que coinciden con programas espía conocidos. Solo una "
                                               "persona experta puede confirmar si es un ataque: enséñale la carpeta del análisis.");

        QTest::newRow("limpia") << QJsonArray{indicadores(1234), manifiestoLeido(), resumen({0, 0, 0, 0, 0})} << soloInfo << 0
                                << true << QStringLiteral("Limpio") << kNiRastro;
        // mvt ends with status 0 here, so the failure has to be taken from the FATAL text. No
        // password is stored in this test, hence advice on how to store one instead of a complaint
        // about a wrong one.
        QTest::newRow("cifrada sin contraseña")
            << QJsonArray{indicadores(1234),
                          info(QStringLiteral("mvt.ios.modules.backup.manifest"), QStringLiteral("Running module Manifest...")),
                          registro(QStringLiteral("FATAL"), kComando,
                                   QStringLiteral("The backup appears to be encrypted. Please decrypt it first using `mvt-ios decrypt-backup`.")),
                          resumen({0, 0, 0, 0, 0})}
            << Ficheros{} << 0 << false << kNoComprobado + QStringLiteral("la copia está cifrada y no tengo su contraseña")
            << QStringLiteral("La copia está cifrada y no tengo guardada su contraseña, así que no puedo mirar dentro. Haz "
                              "una copia de seguridad desde aquí y escribe su contraseña cuando te la pida; luego vuelve a buscar.");
        // The files and the status equal those of the clean row; the zero is the one difference.
        // The log tells the person how to get the lists.
        QTest::newRow("sin indicadores")
            << QJsonArray{indicadores(0), manifiestoLeido(), resumen({0, 0, 0, 0, 0})} << soloInfo << 0 << false
            << kNoComprobado + QStringLiteral("no tengo las listas de programas espía")
            << QStringLiteral("mvt no ha cargado ninguna lista de programas espía conocidos: sin ellas no compara nada. Pulsa "
                              "«Actualizar las listas» en Seguridad (usa internet) y vuelve a buscar.");
        // The detail counts the total and the grades, then names the first finding and sums up the
        // rest: two findings give "«bit.ly» en sms y 1 más". A critical or high one brings the
        // advice to see an expert.
        QTest::newRow("dos hallazgos")
            << QJsonArray{indicadores(1234), manifiestoLeido(), crit, alta, resumen({0, 0, 0, 1, 1})}
            << Ficheros{{QStringLiteral("info.json"), kInfo}, {QStringLiteral("alerts.json"), dos}} << 0 << true
            << QStringLiteral("2 hallazgos (1 crítico, 1 alto): «bit.ly» en sms y 1 más") << experta;
        // There is no alerts.json, so the finding must come from the module's own file. A medium
        // grade counts as a finding but closes with the milder sentence.
        QTest::newRow("hallazgo solo en su fichero de módulo")
            << QJsonArray{indicadores(1234), manifiestoLeido(), resumen({0, 0, 1, 0, 0})}
            << Ficheros{{QStringLiteral("info.json"), kInfo},
                        {QStringLiteral("applications_detected.json"),
                         json({alertaJson(QStringLiteral("MEDIUM"), QStringLiteral("applications"),
                                          QStringLiteral("Suspicious app not installed from the App Store"), QString())})}}
            << 0 << true << QStringLiteral("1 hallazgo (1 medio): «Suspicious app not installed from the App Store» en applications")
            << QStringLiteral("mvt ha marcado cosas que conviene mirar, ninguna de gravedad alta. Los detalles están en la "
                              "carpeta del análisis.");
        // An informational alert is logged and yet is not a finding: lockdown mode being on says
        // nothing of spyware, so the backup is still clean.
        QTest::newRow("solo informativa")
            << QJsonArray{indicadores(1234), manifiestoLeido(),
                          alerta(QStringLiteral("INFO ALERT"), QStringLiteral("global_preferences"), QStringLiteral("Lockdown mode enabled")),
                          resumen({1, 0, 0, 0, 0})}
            << Ficheros{{QStringLiteral("info.json"), kInfo},
                        {QStringLiteral("alerts.json"), json({alertaJson(QStringLiteral("INFORMATIONAL"), QStringLiteral("global_preferences"),
                                                                         QStringLiteral("Lockdown mode enabled"), QString())})}}
            << 0 << true << QStringLiteral("Limpio") << kNiRastro;
        QTest::newRow("sin ficheros de resultado")
            << QJsonArray{indicadores(1234), manifiestoLeido(), resumen({0, 0, 0, 0, 0})} << Ficheros{} << 0 << false
            << kNoComprobado + QStringLiteral("mvt no dejó sus resultados") << QString();
        // The JSON breaks off in the middle. Although the critical alert was printed, a result
        // that cannot be read gives no verdict, and the detail names the file.
        QTest::newRow("resultado ilegible")
            << QJsonArray{indicadores(1234), manifiestoLeido(), crit, resumen({0, 0, 0, 0, 1})}
            << Ficheros{{QStringLiteral("info.json"), kInfo}, {QStringLiteral("alerts.json"), "[{\"level\": "}} << 0 << false
            << kNoComprobado + QStringLiteral("no pude leer el resultado de mvt (alerts.json)") << QString();
        QTest::newRow("copia sin leer")
            << QJsonArray{indicadores(1234),
                          info(QStringLiteral("mvt.ios.modules.backup.manifest"),
                               QStringLiteral("There might be no data to extract by module Manifest: unable to find backup's Manifest.db")),
                          resumen({0, 0, 0, 0, 0})}
            << soloInfo << 0 << false << kNoComprobado + QStringLiteral("mvt no llegó a leer la copia") << QString();
        // Status 1 with a FATAL record and no results. The detail says that the backup could not
        // be read, which differs from the next row, where the manifest had been read and the run
        // broke off later.
        QTest::newRow("no es una copia")
            << QJsonArray{indicadores(1234),
                          registro(QStringLiteral("FATAL"), kComando,
                                   QStringLiteral("%1 does not appear to be an iTunes backup folder. Expected Manifest.db and Info.plist.")
                                       .arg(QStringLiteral("/home/ana/Brezal/Ana/Copias de seguridad/") + kUdid))}
            << Ficheros{} << 1 << false << kNoComprobado + QStringLiteral("mvt no pudo leer la copia") << QString();
        // An alert was printed before the break, but an unfinished run does not count as a result.
        // The alert stays in the log, as the loop in finales() checks, and the closing line gives
        // the exit code.
        QTest::newRow("cortada tras un hallazgo")
            << QJsonArray{indicadores(1234), manifiestoLeido(), crit} << Ficheros{} << 1 << false
            << kNoComprobado + QStringLiteral("el análisis se cortó antes de acabar")
            << QStringLiteral("El análisis se cortó antes de acabar (código 1): no puedo decir que la copia esté limpia.");
    }

    void finales()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(Ficheros, ficheros);
        QFETCH(int, estado);
        QFETCH(bool, bien);
        QFETCH(QString, detalle);
        QFETCH(QString, ultima);
        Tarea t;
        analizar(t, {revision(pasos, ficheros, estado)});
        QCOMPARE(t.terminadaBien(), std::optional<bool>(bien));
        QCOMPARE(t.detalle(), detalle);
        if (!ultima.isEmpty())
            QCOMPARE(t.registro().last(), ultima);
        // Works in both directions: the clean sentence must be there when the detail is "Limpio"
        // and must be missing from the log in the other rows.
        QCOMPARE(t.registro().contains(kNiRastro), detalle == QLatin1String("Limpio"));
        // The diary must tell the same story as the task, with the same detail, and point at the
        // general results folder and not at the folder of this one scan.
        QCOMPARE(diario()[0].estado, bien ? Actividad::Estado::bien : Actividad::Estado::mal);
        QCOMPARE(diario()[0].detalle, detalle);
        QCOMPARE(diario()[0].carpeta, std::optional<QString>(destino()));
        // Every alert mvt printed reaches the log, joined into one line.
        for (const auto &p : pasos) {
            // Steps of other kinds, such as the summary, have no "mvt" key. They give an empty
            // array here and fail the size test below, so they need no special case.
            const QJsonArray r = p.toObject().value(QStringLiteral("mvt")).toArray();
            // The space in " ALERT" picks "CRITICAL ALERT" and "INFO ALERT" and leaves out
            // WARNING, FATAL and the empty level.
            if (r.size() == 3 && r[0].toString().endsWith(QLatin1String(" ALERT"))) {
                const QString linea = r[0].toString() + QStringLiteral(" [") + r[1].toString() + QStringLiteral("] ")
                                      + r[2].toString();
                // Both forms are accepted because the sign depends on the grade; which grade
                // carries it is settled in reglasDeLinea().
                QVERIFY2(t.registro().contains(linea) || t.registro().contains(kAviso + linea), qPrintable(linea));
            }
        }
        // And each finding of the result files, with its indicator and module.
        if (bien && detalle.contains(QStringLiteral("crítico")))
            QVERIFY(t.registro().contains(kAviso + QStringLiteral("Gravedad crítica en sms: indicador «bit.ly» de «") + kColeccion
                                          + QStringLiteral("»")));
    }

    // mvt 2.7.0 graded nothing: a module's file holds the records that matched
    // an indicator, without level or module, and it says so in a warning.
    void hallazgoSinGravedad()
    {
        // A whole message record, as the older format kept it. matched_indicator is what makes it
        // a finding; there is no level and no module to read.
        const QJsonObject sms{{QStringLiteral("ROWID"), 412},
                              {QStringLiteral("guid"), QStringLiteral("3F1E2D4C-5B6A-4789-8C0D-1E2F3A4B5C6D")},
                              {QStringLiteral("text"), QStringLiteral("Tu paquete está retenido: https://bit.ly/3xYzAbC")},
                              {QStringLiteral("service"), QStringLiteral("SMS")},
                              {QStringLiteral("isodate"), QStringLiteral("2026-11-02 08:14:55.000000")},
                              {QStringLiteral("isodate_read"), QJsonValue::Null},
                              {QStringLiteral("direction"), QStringLiteral("received")},
                              {QStringLiteral("phone_number"), QStringLiteral("+34600111222")},
                              {QStringLiteral("links"), QJsonArray{QStringLiteral("https://bit.ly/3xYzAbC")}},
                              {QStringLiteral("matched_indicator"),
                               QJsonObject{{QStringLiteral("value"), QStringLiteral("bit.ly")},
                                           {QStringLiteral("type"), QStringLiteral("domains")},
                                           {QStringLiteral("name"), kColeccion},
                                           {QStringLiteral("stix2_file_name"), QStringLiteral("pegasus.stix2")}}}};
        QJsonObject caso = revision({indicadores(1234), manifiestoLeido(), registro(QStringLiteral("WARNING"), kComando, kUrl)},
                                    {{QStringLiteral("info.json"), kInfo}, {QStringLiteral("sms_detected.json"), json({sms})}});
        // JSON values in Qt are copies, so the changed array has to be put back into the case.
        // Step 0 is the logo because revision() puts it first, and replacing it makes the run
        // announce the older version.
        QJsonArray pasos = caso.value(QStringLiteral("pasos")).toArray();
        pasos[0] = QJsonObject{{QStringLiteral("mvt_logo"), QStringLiteral("2.7.0")}};
        caso[QStringLiteral("pasos")] = pasos;
        Tarea t;
        analizar(t, {caso});
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        // With no module inside the record, "sms" has to come from the file name
        // sms_detected.json. The missing grade is said openly and is not replaced by a guess.
        QCOMPARE(t.detalle(), QStringLiteral("1 hallazgo (1 sin gravedad indicada): «bit.ly» en sms"));
        QVERIFY(t.registro().contains(kAviso + QStringLiteral("Gravedad sin indicar en sms: indicador «bit.ly» de «") + kColeccion
                                      + QStringLiteral("»")));
        // An ungraded finding closes with the same advice as a critical or high one and not with
        // the milder sentence for medium grades.
        QCOMPARE(t.registro().last(),
                 QStringLiteral("mvt ha encontrado rastros que coinciden con programas espía conocidos. Solo una persona "
                                "experta puede confirmar si es un ataque: enséñale la carpeta del análisis."));
        QVERIFY(!t.registro().contains(kNiRastro));
    }

    void cadaBusquedaEnSuCarpeta()
    {
        // An earlier scan's findings must not be read as this one's.
        const QByteArray vieja = json({alertaJson(QStringLiteral("HIGH"), QStringLiteral("sms"), kUrl, QStringLiteral("bit.ly"))});
        Tarea t;
        analizar(t, {revision({indicadores(1234), manifiestoLeido(), resumen({0, 0, 0, 1, 0})},
                              {{QStringLiteral("info.json"), kInfo}, {QStringLiteral("alerts.json"), vieja}})});
        QVERIFY(t.detalle().startsWith(QLatin1String("1 hallazgo")));
        // Moves the bench on between the two scans, so that the folder named after the second
        // search differs from the first.
        banco->avanzar(60);
        analizar(t, {revisionLimpia()});
        QCOMPARE(t.detalle(), QStringLiteral("Limpio"));
        const auto llamadas = banco->llamadas(kMvt);
        // The record of calls covers both scenarios: setting the second one does not erase the
        // first call, so the two output folders can be compared.
        QCOMPARE(llamadas.size(), 2);
        const QString primera = textos(llamadas[0].value("argv").toArray()).at(4);
        const QString segunda = textos(llamadas[1].value("argv").toArray()).at(4);
        QVERIFY(primera != segunda);
        for (const QString &c : {primera, segunda}) {
            QCOMPARE(QFileInfo(c).absolutePath(), destino());
            QVERIFY(QFileInfo(c).fileName().startsWith(QStringLiteral("Búsqueda del ")));
        }
        // The first scan's findings are still on disk. The second came out clean because it had a
        // folder of its own, and not because the old results had been deleted.
        QVERIFY(QFileInfo::exists(primera + QStringLiteral("/alerts.json")));
    }

    // With a stored password the backup is decrypted into a held work folder,
    // with the password only in mvt's environment, and the copy goes however
    // the run ends.
    void descifraPrimero_data()
    {
        // How decrypt-backup ends (built in the test: the stand-in's files live in its bench).
        QTest::addColumn<QString>("descifrado");
        QTest::addColumn<bool>("revisionBien");
        // At most one of these two columns is true. Both false means that the scan stops after
        // decrypt-backup and check-backup is not run.
        QTest::addColumn<bool>("revisaLaDescifrada");
        QTest::addColumn<bool>("revisaLaOriginal");
        QTest::addColumn<QString>("detalle");
        QTest::newRow("descifra y revisa") << "bien" << true << true << false << QStringLiteral("Limpio");
        QTest::newRow("contraseña mala") << "clave mala" << true << false << false
                                         << kNoComprobado + QStringLiteral("la contraseña guardada no abre la copia");
        // mvt's guess alone, after another failure, says nothing of the password.
        QTest::newRow("otro fallo al descifrar") << "otro fallo" << true << false << false
                                                 << kNoComprobado + QStringLiteral("no se pudo descifrar la copia");
        // decrypt-backup fails here, but its message says that there is nothing to decrypt. The
        // scan goes on with the original backup, and a stored password does no harm.
        QTest::newRow("copia sin cifrar") << "sin cifrar" << true << false << true << QStringLiteral("Limpio");
        QTest::newRow("revisión que falla") << "bien" << false << true << false
                                            << kNoComprobado + QStringLiteral("el análisis se cortó antes de acabar");
        // The process is killed after it has written files. A half-decrypted copy must not be
        // checked, since a clean result on it would mean nothing, and it must still be deleted.
        QTest::newRow("descifrado que se corta") << "cortado" << true << false << false
                                                 << kNoComprobado + QStringLiteral("no se pudo descifrar la copia");
    }

    void descifraPrimero()
    {
        QFETCH(QString, descifrado);
        QFETCH(bool, revisionBien);
        QFETCH(bool, revisaLaDescifrada);
        QFETCH(bool, revisaLaOriginal);
        QFETCH(QString, detalle);
        const QString d = QStringLiteral("mvt.ios.decrypt");
        QJsonObject primero;
        // The local string hides the method of the same name, so the calls need this->.
        if (descifrado == QLatin1String("bien"))
            primero = this->descifrado({}, 0, true);
        else if (descifrado == QLatin1String("clave mala"))
            primero = this->descifrado({registro(QStringLiteral("ERROR"), d, kTrazaClaveMala),
                                        registro(QStringLiteral("FATAL"), d, kAdivinaMvt)},
                                       1, false);
        else if (descifrado == QLatin1String("otro fallo"))
            primero = this->descifrado({registro(QStringLiteral("ERROR"), d, kTrazaSinClave),
                                        registro(QStringLiteral("FATAL"), d, kAdivinaMvt)},
                                       1, false);
        else if (descifrado == QLatin1String("sin cifrar"))
            primero = this->descifrado({registro(QStringLiteral("FATAL"), d, QStringLiteral("The backup does not seem encrypted!"))}, 1, false);
        else
            primero = this->descifrado({QJsonObject{{QStringLiteral("senal"), 9}}}, 0, true);
        // A check-backup is on offer in each row, even where it should not run. If the task went
        // on after a failed decryption it would get an answer, and the count of calls further down
        // would show it.
        const QJsonArray casos{primero, revisionBien ? revisionLimpia() : revision({indicadores(1234)}, {}, 1)};
        const QString clave = QStringLiteral("Secreta-99");
        almacen->poner(kServicio, kUdid, clave.toUtf8());
        // One the application inherited must not pass for the iPhone's.
        qputenv("MVT_IOS_BACKUP_PASSWORD", "heredada");
        Tarea t;
        analizar(t, casos);
        QCOMPARE(t.detalle(), detalle);

        const auto llamadas = banco->llamadas(kMvt);
        QVERIFY(!llamadas.isEmpty());
        // The command must be the two flags, decrypt-backup, -d, the target folder and the backup:
        // six arguments, with no option that carries the password.
        const QStringList descifrar = textos(llamadas[0].value("argv").toArray());
        QCOMPARE(descifrar.mid(0, 4), (kSinConsultas + QStringList{QStringLiteral("decrypt-backup"), QStringLiteral("-d")}));
        QCOMPARE(descifrar.size(), 6);
        QCOMPARE(descifrar[5], copia());
        // Two steps up from the target: from temporal/espias-xxxx/UDID to temporal/espias-xxxx and
        // then to the temporary folder itself. It proves that the decrypted copy goes into the
        // work folder and not beside the backups.
        QCOMPARE(QFileInfo(QFileInfo(descifrar[4]).absolutePath()).absolutePath(), Entorno::temporalEnDisco());
        // The fake records which secret variables it received, by name. The password travels in
        // the environment because arguments can be seen in the system's process list; the loop
        // below makes sure that it is in none of them.
        QCOMPARE(textos(llamadas[0].value("secretos").toArray()), QStringList{QStringLiteral("MVT_IOS_BACKUP_PASSWORD")});
        for (const auto &l : llamadas)
            for (const QString &a : textos(l.value("argv").toArray()))
                QVERIFY2(!a.contains(clave), qPrintable(a));
        // The condition reads as (decrypted or original) ? 2 : 1, because || binds tighter than
        // ?:.
        QCOMPARE(llamadas.size(), revisaLaDescifrada || revisaLaOriginal ? 2 : 1);
        if (llamadas.size() == 2) {
            const QStringList revisar = textos(llamadas[1].value("argv").toArray());
            QCOMPARE(revisar.mid(0, 4), (kSinConsultas + QStringList{QStringLiteral("check-backup"), QStringLiteral("--output")}));
            // The folder to check is the very one given to -d when decryption worked, and the
            // untouched backup when there was nothing to decrypt.
            QCOMPARE(revisar.last(), revisaLaDescifrada ? descifrar[4] : copia());
            // check-backup reads no password.
            QCOMPARE(textos(llamadas[1].value("secretos").toArray()), QStringList{});
        }
        for (const QString &l : t.registro())
            QVERIFY2(!l.contains(clave), qPrintable(l));
        // The work folder may go a moment after the task has ended, so this waits instead of
        // looking once.
        QTRY_COMPARE(descifradasQueQuedan(), QStringList{});
    }

    // Decrypting copies the whole backup: a backup larger than the room left
    // is not decrypted at all, and the log says how much is needed.
    void sinSitioNoDescifra()
    {
        almacen->poner(kServicio, kUdid, QByteArrayLiteral("Secreta-99"));
        QVERIFY(CopiaDePrueba::mayorQueElSitioLibre(copia() + QStringLiteral("/00/grande")));
        Tarea t;
        analizar(t, {descifrado({}, 0, true), revisionLimpia()});
        // No call at all: the room is measured before mvt starts, so the disk is not filled first
        // and emptied afterwards.
        QCOMPARE(banco->llamadas(kMvt).size(), 0);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QCOMPARE(t.detalle(), kNoComprobado + QStringLiteral("no hay sitio en el disco para descifrar la copia"));
        // A single line in the log, with the amount needed at its end and the advice after it. The
        // amount depends on the machine, so just the start and the end of the sentence are
        // compared.
        QCOMPARE(t.registro().size(), 1);
        QVERIFY2(t.registro().first().startsWith(QStringLiteral("No hay sitio en el disco para abrir la copia: hacen falta ")),
                 qPrintable(t.registro().first()));
        QVERIFY(t.registro().first().endsWith(QStringLiteral(". Haz sitio y vuelve a empezar.")));
        QCOMPARE(descifradasQueQuedan(), QStringList{});
    }

    // A backup of 3,000 files of 64 B decrypted onto a small disk: each file
    // takes a whole block there and the catalogue is written three times
    // over. mvt starts only where all of that fits, and only with its
    // temporary folder inside the held one, never the desktop's. Without a
    // password mvt checks the backup as it is, and copies each database that
    // has a write-ahead log beside it, whole with the log, into that folder
    // as it reads it: it starts only where those copies fit.
    void discoPequeno_data()
    {
        QTest::addColumn<bool>("conClave");
        QTest::addColumn<QString>("opciones");   // the small disk's
        QTest::addColumn<qint64>("libres");      // left free, 0 for all of it
        QTest::addColumn<QString>("detalle");    // empty: (decrypted and) checked
        // By content alone 3,000 files of 64 B are 192,000 bytes and would fit in 10 MiB. With
        // blocks of 4 KiB they take 3,000 × 4,096 = 12,288,000 bytes, more than the 10,485,760
        // left free, so the scan must refuse.
        QTest::newRow("no caben en bloques enteros") << true << "size=16m" << qint64(10) * 1024 * 1024
                                                     << kNoComprobado + QStringLiteral("no hay sitio en el disco para descifrar la copia");
        QTest::newRow("caben") << true << "size=16m" << qint64(0) << QString();
        // Room for the folder of the run, none for one more inside it.
        QTest::newRow("sin su carpeta temporal") << true << "size=16m,nr_inodes=3" << qint64(0)
                                                 << kNoComprobado + QStringLiteral("no hay dónde descifrar la copia");
        // The database and its log are copied together: 3 MiB + 2 MiB = 5 MiB, more than the 4 MiB
        // left. Counting the database alone would have let the scan start.
        QTest::newRow("sin contraseña, las copias de sus bases no caben")
            << false << "size=16m" << qint64(4) * 1024 * 1024
            << kNoComprobado + QStringLiteral("no hay sitio en el disco para revisar la copia");
        QTest::newRow("sin contraseña, caben") << false << "size=16m" << qint64(0) << QString();
    }

    void discoPequeno()
    {
        QFETCH(bool, conClave);
        QFETCH(QString, opciones);
        QFETCH(qint64, libres);
        QFETCH(QString, detalle);
        if (conClave) {
            // This backup replaces the small one made by init() and stays on the ordinary disk;
            // the decrypted copy is what has to fit on the small one.
            QVERIFY(CopiaDePrueba::copiaDeMuchos(copia(), 3000, 64, 65536));
            almacen->poner(kServicio, kUdid, QByteArrayLiteral("Secreta-99"));
        } else {
            // The catalogue as an iPhone left it in the middle of a write:
            // 3 MiB and a 2 MiB log.
            banco->escribirFichero(copia() + QStringLiteral("/Manifest.db"), QByteArray(3 * 1024 * 1024, 'm'));
            // The log beside the database is what makes mvt copy it. Without this file the room
            // for that copy would not be put to the test.
            banco->escribirFichero(copia() + QStringLiteral("/Manifest.db-wal"), QByteArray(2 * 1024 * 1024, 'w'));
            banco->escribirFichero(copia() + QStringLiteral("/Manifest.db-shm"), QByteArray(32 * 1024, 's'));
        }
        // Declared before the task, so it is destroyed after it and the disk outlives whatever the
        // task still has open there. Where the system does not allow the mount, the row is skipped
        // with the reason.
        DiscoPequeno disco(banco->raiz() + QStringLiteral("/pequeno"), opciones);
        if (!disco.montado())
            QSKIP(qPrintable(disco.porQueNo()));
        // From here on the task's work folders go to the small disk. In the row with nr_inodes=3,
        // the root of the mount, `trabajo` and the folder of the run use up the three, and the
        // temporary folder inside cannot be made.
        Entorno::ponerTemporalEnDisco(banco->raiz() + QStringLiteral("/pequeno/trabajo"));
        if (libres > 0)
            QVERIFY(disco.dejarLibres(libres));

        Tarea t;
        if (conClave)
            analizar(t, {descifrado({QJsonObject{{QStringLiteral("copiar"), copia()}, {QStringLiteral("a_argumento"), 4}}}, 0, false),
                         revisionLimpia()});
        else
            analizar(t, {revisionLimpia()});
        // An empty detail marks the rows where there is room. The scan then needs two calls with a
        // password and one without it, and the checks below belong to the refusals.
        if (detalle.isEmpty()) {
            QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
            QCOMPARE(banco->llamadas(kMvt).size(), conClave ? 2 : 1);
            return;
        }
        QCOMPARE(banco->llamadas(kMvt).size(), 0);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QCOMPARE(t.detalle(), detalle);
        // Comes before the trial write further down on purpose: the work folder must be gone by
        // then, so that the trial meets the same free room as the task did.
        QTRY_COMPARE(descifradasQueQuedan(), QStringList{});
        // Without a password the refusal speaks of checking and not of opening the backup. With
        // one, where a limit of free bytes was set, the copy is written for real to show that the
        // estimate was not too strict.
        if (!conClave) {
            QCOMPARE(t.registro().size(), 1);
            QVERIFY2(t.registro().first().startsWith(QStringLiteral("No hay sitio en el disco para revisar la copia: hacen falta ")),
                     qPrintable(t.registro().first()));
        } else if (libres > 0) {
            // Where the check said no, writing the copy there really fails.
            QVERIFY(!CopiaDePrueba::escribirComoAlDescifrar(copia(), Entorno::temporalEnDisco() + QStringLiteral("/prueba")));
        }
    }

    // An mvt older than the update flags stops at them, in any of its runs:
    // said as what it is, with the command that mends it.
    void mvtDemasiadoAntiguo_data()
    {
        QTest::addColumn<QString>("corrida");   // revisar, descifrar, listas
        QTest::addColumn<QString>("detalle");
        QTest::newRow("revisión") << "revisar" << kNoComprobado + QStringLiteral("mvt es demasiado antiguo");
        QTest::newRow("descifrado") << "descifrar" << kNoComprobado + QStringLiteral("mvt es demasiado antiguo");
        QTest::newRow("listas") << "listas" << QStringLiteral("No se pudieron traer las listas: mvt es demasiado antiguo");
    }

    void mvtDemasiadoAntiguo()
    {
        QFETCH(QString, corrida);
        QFETCH(QString, detalle);
        // The case has no prefix, so it answers whichever of the three commands comes:
        // check-backup, decrypt-backup or download-iocs. The usage error goes to standard error
        // and has no record format, so it must be recognised as plain text.
        banco->escenario(kMvt, QJsonArray{QJsonObject{
                                   {QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("error"), kUsoAntiguo}}}},
                                   {QStringLiteral("estado"), 2}}});
        // The stored password is what makes decrypt-backup the first command; without it the scan
        // begins with check-backup.
        if (corrida == QLatin1String("descifrar"))
            almacen->poner(kServicio, kUdid, QByteArrayLiteral("Secreta-99"));
        Tarea t;
        if (corrida == QLatin1String("listas"))
            QVERIFY(t.actualizarListasEspias());
        else
            QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        QTRY_VERIFY(!t.enMarcha());
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QCOMPARE(t.detalle(), detalle);
        QVERIFY2(t.registro().contains(kActualizaMvt), qPrintable(t.registro().join(QLatin1Char('\n'))));
        // One call is enough: an mvt that rejects the flags would reject them in the next command
        // as well, so the scan must not go on.
        QCOMPARE(banco->llamadas(kMvt).size(), 1);
        QTRY_COMPARE(descifradasQueQuedan(), QStringList{});
    }

    void laClaveLlegaAlDescifrado()
    {
        // The stand-in decrypts only when the password it was given is the stored one.
        almacen->poner(kServicio, kUdid, QByteArrayLiteral("Secreta-99"));
        QJsonObject bueno = descifrado({}, 0, true);
        bueno[QStringLiteral("entorno")] = QJsonObject{{QStringLiteral("MVT_IOS_BACKUP_PASSWORD"), QStringLiteral("Secreta-99")}};
        Tarea t;
        // The first case asks for the exact password in the environment. If another value or none
        // arrived, the second case would answer with status 1 and no files, and the scan could not
        // end as "Limpio".
        analizar(t, {bueno, descifrado({}, 1, false), revisionLimpia()});
        QCOMPARE(t.detalle(), QStringLiteral("Limpio"));
    }

    void cancelarBorraLaDescifrada()
    {
        almacen->poner(kServicio, kUdid, QByteArrayLiteral("Secreta-99"));
        // The hang comes after the files are written, so the process stays alive with a decrypted
        // copy on disk until it is cancelled.
        banco->escenario(kMvt, QJsonArray{descifrado({{{QStringLiteral("colgar"), true}}}, 0, true)});
        Tarea t;
        QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        QTRY_COMPARE(descifradasQueQuedan().size(), 1);
        const QString dentro = Entorno::temporalEnDisco() + QLatin1Char('/') + descifradasQueQuedan().at(0) + QLatin1Char('/') + kUdid;
        // Cancelling earlier could pass without anything to delete. Waiting for Manifest.db makes
        // sure that there is decrypted data in the folder at that moment.
        QTRY_VERIFY(QFileInfo::exists(dentro + QStringLiteral("/Manifest.db")));
        t.cancelar();
        // Read with no wait: cancelling settles the result at once, while the folder goes a little
        // later and is waited for in the next line.
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QTRY_COMPARE(descifradasQueQuedan(), QStringList{});
        QVERIFY(!t.registro().contains(kNiRastro));
        QCOMPARE(banco->llamadas(kMvt).size(), 1);
    }

    // mvt's backup library leaves a decrypted copy of the file catalogue in
    // its temporary folder, and check-backup copies the databases it reads
    // there: that folder lies inside the scan's work folder, and goes with it
    // however the scan ends.
    void temporalesDeMvt_data()
    {
        QTest::addColumn<bool>("conClave");
        QTest::addColumn<QString>("final");   // bien, falla, cancela
        QTest::newRow("descifra y revisa") << true << "bien";
        QTest::newRow("el descifrado falla") << true << "falla";
        QTest::newRow("cancelada mientras descifra") << true << "cancela";
        QTest::newRow("sin contraseña") << false << "bien";
        QTest::newRow("sin contraseña, la revisión falla") << false << "falla";
    }

    void temporalesDeMvt()
    {
        QFETCH(bool, conClave);
        QFETCH(QString, final);
        // Makes the fake leave a file in whatever temporary folder it was given, and note its path
        // under temporales_dejados.
        const QJsonObject temporal{{QStringLiteral("temporal"), QStringLiteral("--Manifest.db")}};
        const QJsonObject colgar{{QStringLiteral("colgar"), true}};
        QJsonArray casos;
        if (conClave) {
            almacen->poner(kServicio, kUdid, QByteArrayLiteral("Secreta-99"));
            // Three endings in one call: "cancela" leaves the file and hangs, "falla" leaves it
            // and exits with 1 without decrypted files, and "bien" does the same work and ends
            // with 0.
            casos << descifrado(final == QLatin1String("cancela") ? QJsonArray{temporal, colgar} : QJsonArray{temporal},
                                final == QLatin1String("falla") ? 1 : 0, final != QLatin1String("falla"));
        }
        casos << revision({temporal, indicadores(1234), manifiestoLeido(), resumen({0, 0, 0, 0, 0})},
                          {{QStringLiteral("info.json"), kInfo}}, final == QLatin1String("falla") ? 1 : 0);
        const QString delSistema = banco->raiz() + QStringLiteral("/tmp-del-sistema");
        QVERIFY(QDir().mkpath(delSistema));
        const QByteArray antes = qgetenv("TMPDIR");
        // Points the system's temporary folder at an empty one that the test can watch. If the
        // task let mvt inherit TMPDIR, the leftover would turn up there.
        qputenv("TMPDIR", QFile::encodeName(delSistema));

        banco->escenario(kMvt, casos);
        Tarea t;
        QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        // The cancellation waits until the call has noted its leftover; otherwise there might be
        // no file whose removal could be checked.
        if (final == QLatin1String("cancela")) {
            QTRY_VERIFY(!banco->llamadas(kMvt).isEmpty()
                        && banco->llamadas(kMvt).first().contains(QStringLiteral("temporales_dejados")));
            t.cancelar();
        }
        QTRY_VERIFY(!t.enMarcha());
        // Put back once the task has stopped and not before, because check-backup starts later
        // than decrypt-backup and has to meet the same environment.
        qputenv("TMPDIR", antes);

        QStringList dejados;
        for (const QJsonObject &l : banco->llamadas(kMvt))
            dejados << textos(l.value(QStringLiteral("temporales_dejados")).toArray());
        // Each run leaves one file. A good scan with a password has two runs, so 2; without one
        // there is a single run. A failed or cancelled decryption stops before check-backup, so 1
        // again.
        QCOMPARE(dejados.size(), final == QLatin1String("bien") ? (conClave ? 2 : 1) : 1);
        for (const QString &d : std::as_const(dejados))
            QVERIFY2(d.startsWith(Entorno::temporalEnDisco() + QLatin1Char('/')), qPrintable(d));
        QCOMPARE(QDir(delSistema).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QTRY_COMPARE(descifradasQueQuedan(), QStringList{});
        // The paths are checked one by one as well: an empty list of work folders would not reveal
        // a leftover lying elsewhere in the temporary folder.
        for (const QString &d : std::as_const(dejados))
            QVERIFY2(!QFileInfo::exists(d), qPrintable(d));
    }

    void sinClaveRevisaLaCopiaTalCual()
    {
        // With no password stored, a value inherited by the application must not be taken for the
        // iPhone's. If it were, the first call would be decrypt-backup and `secretos` would not be
        // empty.
        qputenv("MVT_IOS_BACKUP_PASSWORD", "heredada");
        Tarea t;
        t.ponerOculta(true);
        analizar(t, {revisionLimpia()});
        const auto llamadas = banco->llamadas(kMvt);
        QCOMPARE(llamadas.size(), 1);
        const QStringList argv = textos(llamadas[0].value("argv").toArray());
        QCOMPARE(argv.size(), 6);
        QCOMPARE(argv.mid(0, 4), (kSinConsultas + QStringList{QStringLiteral("check-backup"), QStringLiteral("--output")}));
        QCOMPARE(argv[5], copia());
        QCOMPARE(textos(llamadas[0].value("secretos").toArray()), QStringList{});
        // The task was hidden before the scan; starting one shows it again.
        QVERIFY(!t.oculta());
        QVERIFY(QFileInfo(destino()).isDir());
        // The task offers the general folder with the results of all searches, while argument 4 of
        // the call was the folder of this one.
        QCOMPARE(t.carpetaResultado(), std::optional<QString>(destino()));
    }

    void actualizarListas_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<bool>("bien");
        QTest::addColumn<QString>("detalle");
        const QString u = QStringLiteral("mvt.common.updates");
        const QString descargada = QStringLiteral("Downloaded indicators \"%1\" to /home/ana/.local/share/mvt/indicators/"
                                                  "raw.githubusercontent.com_AmnestyTech_investigations_master_2021-07-18_nso_pegasus.stix2")
                                       .arg(kColeccion);
        // The total counts the download lines, not different names: the same line twice gives 2.
        QTest::newRow("traídas") << QJsonArray{logo(), info(u, descargada), info(u, descargada)} << true
                                 << QStringLiteral("2 listas traídas");
        // Offline mvt says so and still ends with 0.
        QTest::newRow("sin conexión")
            << QJsonArray{logo(), registro(QStringLiteral("ERROR"), u,
                                           QStringLiteral("Failed to retrieve indicators index from https://raw.githubusercontent.com/"
                                                          "mvt-project/mvt-indicators/main/indicators.yaml: HTTPSConnectionPool("
                                                          "host='raw.githubusercontent.com', port=443): Max retries exceeded"))}
            << false << QStringLiteral("No se pudieron traer las listas");
    }

    void actualizarListas()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(bool, bien);
        QFETCH(QString, detalle);
        // A case without a prefix or a status. The second row depends on that: the process ends
        // normally, so the failure has to come from the ERROR record and the lack of downloads.
        banco->escenario(kMvt, QJsonArray{QJsonObject{{QStringLiteral("pasos"), pasos}}});
        Tarea t;
        QVERIFY(t.actualizarListasEspias());
        QTRY_VERIFY(!t.enMarcha());
        QCOMPARE(t.terminadaBien(), std::optional<bool>(bien));
        QCOMPARE(t.detalle(), detalle);
        QCOMPARE(textos(banco->llamadas(kMvt).at(0).value("argv").toArray()), kSinConsultas + QStringList{QStringLiteral("download-iocs")});
    }

    void rechazos_data()
    {
        QTest::addColumn<bool>("conCopia");
        QTest::addColumn<bool>("conMvt");
        QTest::addColumn<QString>("udid");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("detalle");
        const QString falta = QStringLiteral("Necesito una copia de seguridad completa para poder mirar dentro. Hazla primero.");
        QTest::newRow("sin copia") << false << true << kUdid << falta << QStringLiteral("Falta la copia de seguridad");
        // A UDID with path separators is not accepted as a name inside the backups folder, and the
        // answer is the same as for a missing backup.
        QTest::newRow("udid que sale de la carpeta") << true << true << QStringLiteral("../Ana/Copias de seguridad/") + kUdid << falta
                                                     << QStringLiteral("Falta la copia de seguridad");
        // The detail is left as the previous task had it.
        QTest::newRow("sin mvt") << true << false << kUdid << QStringLiteral("No encuentro la herramienta de análisis (mvt).")
                                 << QStringLiteral("de la anterior");
    }

    void rechazos()
    {
        QFETCH(bool, conCopia);
        QFETCH(bool, conMvt);
        QFETCH(QString, udid);
        QFETCH(QString, motivo);
        QFETCH(QString, detalle);
        if (!conCopia)
            QFile::remove(copias() + QLatin1Char('/') + kUdid + QStringLiteral("/Manifest.db"));
        if (!conMvt)
            banco->quitarFalso(kMvt);
        Tarea t;
        // Traces of a previous task, so that the checks can tell what a refusal changes from what
        // it leaves alone.
        t.apunta(QStringLiteral("línea de la anterior"));
        t.ponerDetalle(QStringLiteral("de la anterior"));
        t.ponerCarpetaResultado(QStringLiteral("/otra"));
        t.ponerOculta(true);
        // A refusal shows at once in the return value; there is no process to wait for. It sets
        // the title, adds the reason below the old log, marks the task as failed and shows it
        // again.
        QVERIFY(!t.buscarEspias(udid, copias(), destino()));
        QCOMPARE(t.titulo(), QStringLiteral("Buscando programas espía"));
        QCOMPARE(t.registro(), (QStringList{QStringLiteral("línea de la anterior"), motivo}));
        QCOMPARE(t.detalle(), detalle);
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QVERIFY(!t.oculta());
        // The result folder still belongs to the previous task, since this scan produced nothing.
        // For the same reason nothing is added to the diary and mvt is not called.
        QCOMPARE(t.carpetaResultado(), std::optional<QString>(QStringLiteral("/otra")));
        QVERIFY(diario().isEmpty());
        QVERIFY(banco->llamadas(kMvt).isEmpty());
    }

    void conOtraTareaEnMarchaNoLaToca()
    {
        banco->escenario(kMvt, QJsonArray{QJsonObject{{QStringLiteral("pasos"), QJsonArray{dormir(30)}}}});
        Tarea t;
        QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        // With Manifest.db gone the second request has two reasons to be refused. The log must
        // hold the one about the running task, which shows that this is looked at first and that
        // the refusal leaves title, detail and log of the running scan alone.
        QFile::remove(copias() + QLatin1Char('/') + kUdid + QStringLiteral("/Manifest.db"));
        QVERIFY(!t.buscarEspias(kUdid, copias(), destino()));
        QVERIFY(t.enMarcha());
        QCOMPARE(t.detalle(), kAnalizando);
        QCOMPARE(t.registro(), QStringList{Tarea::kYaHayAlgo});
        t.cancelar();
        QCOMPARE(t.registro().last(), QStringLiteral("Cancelado por ti."));
        // Time for the end of the killed process to arrive. That late news must not change a
        // result already settled by the cancellation, nor add a verdict to the log.
        QTest::qWait(300);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QVERIFY(!t.registro().contains(kNiRastro));
        QCOMPARE(t.detalle(), kAnalizando);
    }

    void mvtQueNoArranca()
    {
        // Found and executable, but its interpreter does not exist.
        banco->quitarFalso(kMvt);
        // Same name and folder as the fake just removed, so the search for the program finds this
        // file.
        const QString ruta = banco->bin() + QLatin1Char('/') + kMvt;
        banco->escribirFichero(ruta, "#!/no/existe/python3\n");
        QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Tarea t;
        // The start is accepted because the file exists and can be executed. The failure comes
        // later, when the system cannot find the interpreter, so the test has to wait for it.
        QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        QTRY_VERIFY(!t.enMarcha());
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QCOMPARE(t.detalle(), kNoComprobado + QStringLiteral("mvt no arrancó"));
        QVERIFY(!t.registro().contains(kNiRastro));
        // Unlike the refusals in rechazos(), this scan did begin, so the diary has an entry and it
        // must be marked as failed.
        QCOMPARE(diario()[0].estado, Actividad::Estado::mal);
    }
};

// A main() with a QCoreApplication, enough for processes and the event loop and with no need of a
// display. The .moc below is included because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(PruebaEspias)
#include "tst_espias.moc"
