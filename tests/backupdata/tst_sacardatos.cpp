/*
 * Drives the extraction of a person's data from an iPhone backup through Tarea::sacarMisDatos,
 * with a scripted fake engine in place of the real one. A test lays out a backup and a ready-made
 * unpacked tree, the fake copies that tree into the run's work folder, and the real or substituted
 * readers turn it into files under the destination. The checks then look at the title, detail, log
 * and outcome the task shows, the files written and the work folders left behind. The keyring
 * store, the reader list, the diary, the semaphore and the counters are shared by the whole
 * process, so init and cleanup have to put them back around the tests.
 */
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "CopiaDePrueba.h"
#include "CorridaDePrueba.h"
#include "DiscoPequeno.h"

#include "backupdata/Lectores.h"
#include "core/Llavero.h"
#include "platform/Entorno.h"
#include "tasks/Actividad.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/RegistroDeChats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Serves both as the name of the backup's folder under copias() and as the account the password is
// stored under in the keyring.
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
// Has to equal the service the extraction asks the keyring for. With another value the row "bien,
// cifrada" would find no password and its log would gain kSinCifrar.
const QString kServicio = QStringLiteral("es.brezal.copia");
const QString kTitulo = QStringLiteral("Sacando tus datos de la copia");
// These texts are compared whole with what the task shows, so a change of wording in the app has
// to be made here too.
const QString kSinCopia = QStringLiteral("Todavía no hay ninguna copia de seguridad de este iPhone. Pulsa «Copia de "
                                         "seguridad» primero: tus mensajes y WhatsApp salen de ahí.");
const QString kAMedias = QStringLiteral("Hay una copia a medias, sin terminar. Vuelve a hacerla entera con el iPhone "
                                        "desbloqueado.");
const QString kSinMotor = QStringLiteral("No encuentro el motor del iPhone dentro de la app.");
const QString kSinCifrar = QStringLiteral("Lo que NO sale porque la copia no está cifrada: el historial de llamadas, "
                                          "Safari, los datos de Salud y las contraseñas del Llavero. iOS solo los "
                                          "incluye si la copia va cifrada.");

// Short form for the tables of steps. In llaveroCallado a local bool of the same name hides it.
QJsonObject aviso(const QJsonObject &o) { return CorridaDePrueba::aviso(o); }

// A reader held at its start until the test lets it go.
QSemaphore paso;
// Atomic because the readers run on the reading's own thread while the test polls the counts from
// the main one. They outlive a single test, so init sets them back to zero.
std::atomic<int> lentosEmpezados = 0;
std::atomic<int> lentosTerminados = 0;
std::atomic<int> siguientesLlamados = 0;

// Counts its start before it blocks and its end after, so a test can tell "inside the reader" from
// "done". A call uses up one permit of paso, and without a release the reading's thread would stay
// here.
std::optional<QString> lectorLento(const QString &, const QString &)
{
    ++lentosEmpezados;
    paso.acquire();
    ++lentosTerminados;
    return QStringLiteral("Lento: 1");
}

// Listed after lectorLento. A count still at zero shows that the stage stopped between the two
// readers instead of going on down the list.
std::optional<QString> lectorSiguiente(const QString &, const QString &)
{
    ++siguientesLlamados;
    return QStringLiteral("Siguiente: 1");
}

} // namespace

// QTest runs the private slots as tests, with init and cleanup around each one and around each row
// of a data table. The helpers stay outside the slots section so that they are not taken for
// tests.
class PruebaSacarDatos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // The test keeps its own handle on the store given to Llavero, so it can add a password or
    // silence the store afterwards.
    std::shared_ptr<AlmacenEnMemoria> almacen;

    // The three paths hang from banco, so they can be used only between init and cleanup.
    QString copias() const { return banco->home() + QStringLiteral("/Brezal/Ana/Copias de seguridad"); }
    QString destino() const { return banco->home() + QStringLiteral("/Brezal/Ana/Mis datos"); }
    QString desempaquetada() const { return banco->raiz() + QStringLiteral("/desempaquetada"); }

    // What the engine leaves in its work folder: messages and WhatsApp chats.
    void prepararCopia()
    {
        // The mark of a finished backup: with the folder there but Manifest.db gone, the
        // extraction reports a backup left half done.
        QVERIFY(CopiaDePrueba::fichero(copias() + QLatin1Char('/') + kUdid + QStringLiteral("/Manifest.db")));
        // One sent message to one number. It gives the summary "Mensajes: 1 en 1 conversación" and
        // the file Mensajes/+34600.txt, named after the handle.
        QVERIFY(CopiaDePrueba::crear(
            desempaquetada() + QStringLiteral("/HomeDomain/Library/SMS/sms.db"),
            CopiaDePrueba::kMensajes + QStringList{
                "INSERT INTO handle (ROWID, id, service) VALUES (1, '+34600', 'SMS')",
                "INSERT INTO message (text, handle_id, date, is_from_me) VALUES ('hola', 1, 726000000, 1)"}));
        // One chat with one received message. It gives WhatsApp/Chats/Ana.txt and, together with
        // the conversation above, the "2 chats" of the page's summary.
        QVERIFY(CopiaDePrueba::crear(
            desempaquetada() + QStringLiteral("/AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite"),
            CopiaDePrueba::kWhatsApp + QStringList{"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME, ZCONTACTJID) VALUES (1, 'Ana', NULL)",
                                                   "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT, ZMEDIAITEM) VALUES (1, 1, 0, 726000000, 'hey', NULL)"}));
    }

    // The step that makes the fake engine unpack: it copies the prepared tree to the path in its
    // argument 3, counted from zero. In "extraer, udid, backup, target" that is the target inside
    // the run's work folder.
    QJsonObject desempaquetar() const
    {
        return {{QStringLiteral("copiar"), desempaquetada()}, {QStringLiteral("a_argumento"), 3}};
    }

    // An extraction that is to end, failed, before the engine starts.
    CorridaDePrueba extraerSinMotor(Tarea &t)
    {
        // The script would unpack and end with status 0 if it were reached, so a failed run here
        // can't be blamed on the engine.
        const auto c = CorridaDePrueba::jugar(*banco, t, QJsonArray{desempaquetar()}, 0, [&] {
            t.sacarMisDatos(kUdid, copias(), destino());
            return true;
        });
        // QVERIFY and QCOMPARE leave with a bare return, which does not compile in a function that
        // returns a value; the lambda takes that return. A failed check therefore doesn't stop the
        // caller, which has to ask QTest::currentTestFailed() itself.
        [&] {
            QVERIFY(c.acabo);
            QCOMPARE(c.llamadas, 0);
            QCOMPARE(c.bien, std::optional<bool>(false));
        }();
        return c;
    }

    // The private folders the runs worked in, still there.
    QStringList carpetasDeTrabajo() const
    {
        // Looks in the temporary folder in force at the moment of the call, which a test may have
        // moved with ponerTemporalEnDisco. Hidden folders count too.
        return QDir(Entorno::temporalEnDisco()).entryList({QStringLiteral("extraccion-*")}, QDir::Dirs | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase() { CopiaDePrueba::horaDeMadrid(); }

    void init()
    {
        banco = std::make_unique<Banco>();
        almacen = std::make_shared<AlmacenEnMemoria>();
        // Llavero's store is global to the process, so the fresh one goes in before a task can ask
        // for a password.
        Llavero::ponerAlmacen(almacen);
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("motor")});
        lentosEmpezados = 0;
        lentosTerminados = 0;
        siguientesLlamados = 0;
    }

    void cleanup()
    {
        // QTest calls cleanup after a failed test as well, so what single tests change globally
        // (the silenced store, the short wait, the substituted readers) is undone here and not at
        // their ends, which an early return would skip.
        almacen->hablar();
        Llavero::ponerPlazo(0);
        Extraccion::ponerLectores(std::nullopt);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void resultados_data()
    {
        // "ninguna" removes the backup's whole folder, "media" only its Manifest.db, and "entera"
        // leaves what prepararCopia made.
        QTest::addColumn<QString>("copia");      // ninguna, media, entera
        QTest::addColumn<bool>("conMotor");
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("conClave");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<bool>("bien");
        QTest::addColumn<bool>("arranca");        // the engine was started

        const QJsonArray nada;
        // Placeholders, because QTest calls the _data function before init: banco does not exist
        // yet and desempaquetada() can't be asked for. resultados() puts the real paths in.
        const QJsonObject sacar{{QStringLiteral("copiar"), QStringLiteral("{desempaquetada}")},
                                {QStringLiteral("a_argumento"), 3}};
        // What the readers say of the content prepararCopia lays out. Three lines, hence "3 tipos
        // de datos guardados" in the rows that end well.
        const QStringList resumenes
            = {"Mensajes: 1 en 1 conversación (carpeta Mensajes)", "WhatsApp: 1 mensaje en 1 chat",
               "Conversaciones: 2 chats en una página (Mis conversaciones.html)"};

        // In this row and the next two the run stops before the engine, so the empty list of steps
        // is never played.
        QTest::newRow("sin copia") << "ninguna" << true << nada << 0 << false << "Primero hay que hacer la copia"
                                   << QStringList{kSinCopia} << false << false;
        QTest::newRow("copia a medias") << "media" << true << nada << 0 << false << "La copia está incompleta"
                                        << QStringList{kAMedias} << false << false;
        // The detail stays at the step the run had reached; the reason for the failure goes to the
        // log alone.
        QTest::newRow("sin motor") << "entera" << false << nada << 0 << false << "Buscando la última copia…"
                                   << QStringList{kSinMotor} << false << false;
        // Follows the order of the log: the total of 12 becomes the first line, the error's motive
        // the second, and a line that is no notice passes through as it came. The tree is unpacked
        // before the exit with status 2, so the row also shows that a failed run clears it and
        // writes nothing to the destination.
        QTest::newRow("el motor falla")
            << "entera" << true
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 12}}), aviso({{"tipo", "error"}, {"motivo", "Falta la clave"}}),
                          CorridaDePrueba::linea("adiós"), sacar}
            << 2 << false << "No se pudo abrir la copia"
            << QStringList{"12 archivos que sacar de la copia.", "Falta la clave", "adiós"} << false << true;
        // The tree is already unpacked when the fake is killed. A complete-looking work folder is
        // not enough for the run to read it.
        QTest::newRow("el motor muere") << "entera" << true << QJsonArray{sacar, QJsonObject{{"senal", 9}}} << 0 << false
                                        << "No se pudo abrir la copia" << QStringList() << false << true;
        // Two cases at once: a total without "n" is logged as 0, and an engine that ends with
        // status 0 but has left no unpacked folder still counts as a failure.
        QTest::newRow("sale bien sin carpeta") << "entera" << true << QJsonArray{aviso({{"tipo", "total"}})} << 0 << false
                                               << "No se pudo abrir la copia"
                                               << QStringList{"0 archivos que sacar de la copia."} << false << true;
        // With no password in the keyring the log closes with an empty line and kSinCifrar, after
        // the summaries.
        QTest::newRow("bien, sin cifrar")
            << "entera" << true << QJsonArray{aviso({{"tipo", "total"}, {"n", 3}}), sacar} << 0 << false
            << "3 tipos de datos guardados"
            << (QStringList{"3 archivos que sacar de la copia."} + resumenes + QStringList{"", kSinCifrar}) << true << true;
        // Same steps as the row above; the stored password is the one difference, and it takes
        // away the two closing lines.
        QTest::newRow("bien, cifrada")
            << "entera" << true << QJsonArray{aviso({{"tipo", "total"}, {"n", 3}}), sacar} << 0 << true
            << "3 tipos de datos guardados" << (QStringList{"3 archivos que sacar de la copia."} + resumenes) << true
            << true;
        // The engine does its part but the folder it leaves is empty. The run ends as failed, with
        // a detail of its own and without kSinCifrar.
        QTest::newRow("copia sin nada")
            << "entera" << true
            << QJsonArray{QJsonObject{{"copiar", "{vacia}"}, {"a_argumento", 3}}} << 0 << false
            << "No encontré datos que sacar" << QStringList{"La copia no traía nada de esto dentro."} << false << true;
    }

    void resultados()
    {
        QFETCH(QString, copia);
        QFETCH(bool, conMotor);
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(bool, conClave);
        QFETCH(QString, detalle);
        QFETCH(QStringList, registro);
        QFETCH(bool, bien);
        QFETCH(bool, arranca);

        prepararCopia();
        // Also the path the engine must get as its argument 2: the backup's own folder, not the
        // one that holds the backups.
        const QString carpetaCopia = copias() + QLatin1Char('/') + kUdid;
        if (copia == QLatin1String("ninguna"))
            QVERIFY(QDir(carpetaCopia).removeRecursively());
        else if (copia == QLatin1String("media"))
            QVERIFY(QFile::remove(carpetaCopia + QStringLiteral("/Manifest.db")));
        if (!conMotor)
            banco->quitarFalso(QStringLiteral("motor"));
        if (conClave)
            almacen->poner(kServicio, kUdid, QByteArrayLiteral("Secreta-99"));
        QVERIFY(QDir().mkpath(banco->raiz() + QStringLiteral("/vacia")));
        // toObject() gives a copy, so the changed object has to be assigned back through the
        // reference; otherwise the fake would be told to copy from a path called "{vacia}".
        for (QJsonValueRef p : pasos) {
            QJsonObject o = p.toObject();
            if (o.value("copiar") == QLatin1String("{desempaquetada}"))
                o.insert("copiar", desempaquetada());
            else if (o.value("copiar") == QLatin1String("{vacia}"))
                o.insert("copiar", banco->raiz() + QStringLiteral("/vacia"));
            p = o;
        }

        Tarea t;
        const auto c = CorridaDePrueba::jugar(*banco, t, pasos, estado, [&] {
            t.sacarMisDatos(kUdid, copias(), destino());
            return true;
        });
        QVERIFY(c.acabo);
        QCOMPARE(c.titulo, kTitulo);
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(c.registro, registro);
        QCOMPARE(c.bien, std::optional<bool>(bien));
        // The destination is reported for failed runs too, even when nothing was written there.
        QCOMPARE(c.carpeta, std::optional<QString>(destino()));
        QCOMPARE(c.llamadas, arranca ? 1 : 0);
        if (arranca) {
            QCOMPARE(c.argv.size(), 4);
            QCOMPARE(c.argv.mid(0, 3), (QStringList{"extraer", kUdid, carpetaCopia}));
            QCOMPARE(QFileInfo(c.argv.at(3)).fileName(), QStringLiteral("zurano-extraccion"));
            // On disk, not in the small runtime folder: an unpacked backup is many GB.
            QVERIFY(c.argv.at(3).startsWith(Entorno::temporalEnDisco() + QLatin1Char('/')));
            QVERIFY(!c.confirmado);
        }
        // The activity entry is closed once, with the detail that stood then;
        // a missing engine is recorded like every other failure.
        const QList<Actividad> &diario = Diario::compartido().lista();
        // Exactly one entry for each row, the ones that never reach the engine included.
        QCOMPARE(diario.size(), 1);
        QCOMPARE(diario.first().titulo, kTitulo);
        QCOMPARE(diario.first().detalle, detalle);

        // Whatever the end, what the engine unpacked does not stay behind.
        QTRY_COMPARE(carpetasDeTrabajo(), QStringList());
        // Wider than the check above: nothing at all may be left in the temporary folder, whatever
        // its name. Both retry, since the clearing may finish after the run is shown as ended.
        QTRY_COMPARE(QDir(Entorno::temporalEnDisco()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        // The files exist if and only if the run ended well; a failed one leaves no partial chats
        // in the destination.
        const bool escrito = bien;
        QCOMPARE(QFileInfo::exists(destino() + QStringLiteral("/Mensajes/+34600.txt")), escrito);
        QCOMPARE(QFileInfo::exists(destino() + QStringLiteral("/WhatsApp/Chats/Ana.txt")), escrito);
        QCOMPARE(QFileInfo::exists(destino() + QStringLiteral("/Mis conversaciones.html")), escrito);
        // What the reading knew of the chats it wrote is kept for the count
        // and the search of the next start.
        if (escrito) {
            RegistroDeChats guardado;
            QVERIFY(guardado.cargar(RegistroDeChats::ficheroComun()));
            for (const QString &chat : {QStringLiteral("/Mensajes/+34600.txt"), QStringLiteral("/WhatsApp/Chats/Ana.txt")}) {
                // Both layers of the optional must be filled: the chat has to be in the saved
                // register, and its count has to be known and equal to the one message it holds.
                QCOMPARE(guardado.buscar(RegistroDeChats::deFichero(destino() + chat)), std::optional<std::optional<int>>(1));
            }
        }
    }

    void progresoYTiempoRestante()
    {
        prepararCopia();
        // A fixed clock, so that the estimate below depends on avanzar and not on how fast the
        // test runs.
        banco->ponerHora(QDateTime(QDate(2024, 3, 5), QTime(18, 0)));
        // The sleep keeps the engine alive after its notices, so the task can be looked at in
        // mid-run; the cancel ends it early.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"pasos", QJsonArray{aviso({{"tipo", "total"}, {"n", 100}}),
                                                                     aviso({{"tipo", "progreso"}, {"hechos", 10}, {"copiados", 7}}),
                                                                     QJsonObject{{"dormir", 30}}}}}});
        Tarea t;
        t.sacarMisDatos(kUdid, copias(), destino());
        // The notice carries two numbers: "copiados" (7) goes into the text, "hechos" (10) into
        // the progress against the total of 100.
        QTRY_COMPARE_WITH_TIMEOUT(t.detalle(), QStringLiteral("7 archivos sacados"), 10000);
        QCOMPARE(t.hechos(), 10);
        QCOMPARE(t.deTotal(), 100);
        // 10 of 100 in 60 seconds is 6 seconds apiece; the 90 left take 540 seconds, which is 9
        // minutes.
        banco->avanzar(60);
        QCOMPARE(t.tiempoRestante(), std::optional<QString>(QStringLiteral("unos 9 minutos")));
        const QStringList trabajo = carpetasDeTrabajo();
        QCOMPARE(trabajo.size(), 1);
        const QFileInfo carpeta(Entorno::temporalEnDisco() + QLatin1Char('/') + trabajo.first());
        QVERIFY(carpeta.isDir());
        // Keeps only the bits of group and others, which must all be clear: the work folder holds
        // the unpacked messages. The owner's bits are left out of the comparison.
        QCOMPARE(carpeta.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        t.cancelar();
        // The task counts as stopped at once, without waiting for the engine's process to end.
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.registro().last(), QStringLiteral("Cancelado por ti."));
        // The folder goes once the stopped engine has really ended.
        QTRY_COMPARE_WITH_TIMEOUT(carpetasDeTrabajo(), QStringList(), 10000);
    }

    // A backup larger than the room left is not opened at all: the room is
    // measured before the engine starts, and the log says how much is needed.
    void sinSitioNoArrancaElMotor()
    {
        prepararCopia();
        // Put one folder down, so the measuring has to go into subfolders to see it.
        QVERIFY(CopiaDePrueba::mayorQueElSitioLibre(copias() + QLatin1Char('/') + kUdid + QStringLiteral("/00/grande")));
        Tarea t;
        const auto c = extraerSinMotor(t);
        // The helper's checks return only from their own lambda, so a failure there has to be
        // caught here before the log is looked at.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(c.detalle, QStringLiteral("No hay sitio para abrir la copia"));
        QCOMPARE(c.registro.size(), 1);
        // Only the start and the end of the line are compared, as the amount between them depends
        // on the disk the test runs on.
        QVERIFY2(c.registro.first().startsWith(QStringLiteral("No hay sitio en el disco para abrir la copia: hacen "
                                                              "falta ")),
                 qPrintable(c.registro.first()));
        QVERIFY(c.registro.first().endsWith(QStringLiteral(". Haz sitio y vuelve a empezar.")));
        QCOMPARE(Diario::compartido().lista().size(), 1);
        QCOMPARE(Diario::compartido().lista().first().detalle, QStringLiteral("No hay sitio para abrir la copia"));
        QTRY_COMPARE(carpetasDeTrabajo(), QStringList());
    }

    // A work folder with no room for the engine's own temporary folder
    // inside it: the engine would put a decrypted catalogue in the
    // desktop's, so it does not start.
    void sinCarpetaTemporalNoArrancaElMotor()
    {
        prepararCopia();
        // Room for the run's folder, none for one more inside it.
        DiscoPequeno disco(banco->raiz() + QStringLiteral("/pequeno"), QStringLiteral("size=16m,nr_inodes=3"));
        // Where the small disk can't be mounted the test is skipped, with the reason, instead of
        // failing.
        if (!disco.montado())
            QSKIP(qPrintable(disco.porQueNo()));
        // The mount's root, "trabajo" and the run's own folder use up the three inodes, so the
        // next folder can't be made. The 16 MB leave room enough for the tiny backup, which keeps
        // the failure apart from the one for lack of space.
        Entorno::ponerTemporalEnDisco(banco->raiz() + QStringLiteral("/pequeno/trabajo"));
        Tarea t;
        const auto c = extraerSinMotor(t);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(c.registro, QStringList{QStringLiteral("No puedo preparar la carpeta temporal para abrir la copia.")});
        QCOMPARE(c.detalle, QStringLiteral("No se pudo abrir la copia"));
        QTRY_COMPARE(carpetasDeTrabajo(), QStringList());
    }

    // Cancelled while the room is measured: the engine never starts and the
    // work folder goes.
    void canceladaMientrasMide()
    {
        prepararCopia();
        Tarea t;
        // The cancel follows with no turn of the event loop in between, so it arrives before the
        // engine can be launched.
        t.sacarMisDatos(kUdid, copias(), destino());
        QVERIFY(t.enMarcha());
        t.cancelar();
        QTRY_COMPARE(carpetasDeTrabajo(), QStringList());
        // Gives a late launch time to show itself; counting the calls straight away could pass
        // just for being early.
        QTest::qWait(300);
        QCOMPARE(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).size(), 0);
        QVERIFY(!t.enMarcha());
    }

    void rechazadaMientrasOtraCorre()
    {
        prepararCopia();
        // An engine that only sleeps, to keep the task busy while the extraction is asked for.
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"pasos", QJsonArray{QJsonObject{{"dormir", 30}}}}}});
        Tarea t;
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("otra")}, QStringLiteral("Otra cosa"), false, nullptr, t.cierreComun()));
        t.sacarMisDatos(kUdid, copias(), destino());
        // The refusal leaves the running job's title alone and adds just one line to its log. No
        // work folder is made and the engine is not called.
        QCOMPARE(t.titulo(), QStringLiteral("Otra cosa"));
        QCOMPARE(t.registro(), QStringList{Tarea::kYaHayAlgo});
        QTest::qWait(300);
        QCOMPARE(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).size(), 0);
        QCOMPARE(carpetasDeTrabajo(), QStringList());
        t.cancelar();
    }

    // A reading stage that ends after its run was cancelled and another run
    // began touches nothing of the new run, and stops at its next reader.
    void lecturaTardiaNoTocaOtraCorrida()
    {
        prepararCopia();
        Extraccion::ponerLectores(QList<Extraccion::Lector>{&lectorLento, &lectorSiguiente});
        // The entry with "prefijo" answers the calls that begin with "extraer"; the second answers
        // the other job. Its sleep must outlast the checks made while that job runs.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"extraer"}}, {"pasos", QJsonArray{desempaquetar()}}},
                                    QJsonObject{{"pasos", QJsonArray{QJsonObject{{"dormir", 1.5}}}}}});
        Tarea t;
        t.sacarMisDatos(kUdid, copias(), destino());
        QTRY_COMPARE_WITH_TIMEOUT(t.detalle(), QStringLiteral("Leyendo mensajes, WhatsApp, contactos…"), 10000);
        // The page says so before the reading's thread reaches its first
        // reader: a cancel sooner would stop it before the slow one began.
        QTRY_COMPARE(lentosEmpezados.load(), 1);
        t.cancelar();
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        // The same task starts another job while the cancelled reading is still blocked inside
        // lectorLento, which is the overlap under test.
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("otra")}, QStringLiteral("Otra cosa"), false, nullptr, t.cierreComun()));

        paso.release();
        QTRY_COMPARE(lentosTerminados.load(), 1);
        QTRY_COMPARE(carpetasDeTrabajo(), QStringList());
        // Time for anything the old reading may still have queued for the task to be delivered
        // before the new run is looked at.
        QTest::qWait(200);
        QCOMPARE(siguientesLlamados.load(), 0);
        QVERIFY(t.enMarcha());
        QCOMPARE(t.titulo(), QStringLiteral("Otra cosa"));
        QCOMPARE(t.registro(), QStringList());
        // The detail the new job began with. Had the old reading reported its end, this text, the
        // empty log or the title would have changed.
        QCOMPARE(t.detalle(), QStringLiteral("Conectando con el iPhone…"));
        QVERIFY(!QFileInfo::exists(destino() + QStringLiteral("/Mis conversaciones.html")));

        // The new job ends by itself and well, so neither the earlier cancel nor the late reading
        // marked it as failed.
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(t.registro(), QStringList());
    }

    // A keyring that does not answer holds nothing up: the run ends on its
    // own, the silence taken as "not encrypted" unless what came out says
    // otherwise: the closing words never deny the lines just above them.
    void llaveroCallado_data()
    {
        // Path inside the unpacked tree of one more database; empty when the row adds none.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("esquema");
        QTest::addColumn<QString>("linea");    // the summary it gives
        QTest::addColumn<bool>("aviso");       // kSinCifrar closes the log
        // Nothing here suggests an encrypted backup, so the closing words stay.
        QTest::newRow("solo mensajes") << QString() << QStringList() << QString() << true;
        // iOS puts the call history only in encrypted backups, so finding it outweighs the
        // keyring's silence; kSinCifrar would deny the summary just logged.
        QTest::newRow("con llamadas")
            << "HomeDomain/Library/CallHistoryDB/CallHistory.storedata"
            << (CopiaDePrueba::kLlamadas + QStringList{"INSERT INTO ZCALLRECORD VALUES (1, '+34600', 726000000, 1, 12)"})
            << "Llamadas: 1 registrada (Llamadas.csv)" << false;
        QTest::newRow("con historial de Safari")
            << "HomeDomain/Library/Safari/History.db"
            << (CopiaDePrueba::kHistorial + QStringList{"INSERT INTO history_items VALUES (1, 'https://a.example')",
                                                        "INSERT INTO history_visits VALUES (1, 1, 726000000, 'A')"})
            << "Safari: historial (1 visita)" << false;
        // Bookmarks, unlike the history, are not taken as a sign of encryption, so the Safari
        // summary and the closing words appear together.
        QTest::newRow("solo marcadores de Safari")
            << "HomeDomain/Library/Safari/Bookmarks.db"
            << (CopiaDePrueba::kMarcadores + QStringList{"INSERT INTO bookmarks VALUES (1, 'A', 'https://a.example')"})
            << "Safari: 1 marcador" << true;
    }

    void llaveroCallado()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, esquema);
        QFETCH(QString, linea);
        QFETCH(bool, aviso);
        prepararCopia();
        if (!base.isEmpty())
            QVERIFY(CopiaDePrueba::crear(desempaquetada() + QLatin1Char('/') + base, esquema));
        // The password is there, so what is tested is a keyring that doesn't answer and not one
        // that has nothing stored. It goes in before the store is silenced.
        almacen->poner(kServicio, kUdid, QByteArrayLiteral("Secreta-99"));
        almacen->callar();
        // A short wait, so that the run gives up on the keyring soon. cleanup sets it back to 0.
        Llavero::ponerPlazo(300);
        Tarea t;
        const auto c = CorridaDePrueba::jugar(*banco, t, QJsonArray{desempaquetar()}, 0, [&] {
            t.sacarMisDatos(kUdid, copias(), destino());
            return true;
        });
        QVERIFY(c.acabo);
        QCOMPARE(c.bien, std::optional<bool>(true));
        QCOMPARE(c.registro.contains(kSinCifrar), aviso);
        if (aviso)
            QCOMPARE(c.registro.last(), kSinCifrar);
        if (!linea.isEmpty())
            QVERIFY2(c.registro.contains(linea), qPrintable(c.registro.join(QLatin1Char('\n'))));
    }

    // A second extraction keeps the chat files of conversations the backup
    // no longer holds, byte for byte, and the page shows them; what the
    // person keeps there stays.
    void segundaExtraccionGuardaLosChatsAnteriores()
    {
        prepararCopia();
        // A chat file from an earlier extraction, of someone who is not in the databases of
        // prepararCopia.
        QVERIFY(CopiaDePrueba::fichero(destino() + QStringLiteral("/Mensajes/Luis.txt"), "[01/01/2020 10:00] Luis: viejo"));
        // In the same folder but not a chat file: it has to survive and must not be counted as a
        // conversation.
        QVERIFY(CopiaDePrueba::fichero(destino() + QStringLiteral("/Mensajes/mis apuntes.md"), "apuntes"));
        Tarea t;
        const auto c = CorridaDePrueba::jugar(*banco, t, QJsonArray{desempaquetar()}, 0, [&] {
            t.sacarMisDatos(kUdid, copias(), destino());
            return true;
        });
        QCOMPARE(c.bien, std::optional<bool>(true));
        // Three are +34600 and Ana, from this backup, and Luis, from the file already there.
        QVERIFY2(c.registro.contains(QStringLiteral("Conversaciones: 3 chats en una página (Mis conversaciones.html)")),
                 qPrintable(c.registro.join(QLatin1Char('\n'))));
        QFile luis(destino() + QStringLiteral("/Mensajes/Luis.txt"));
        QVERIFY(luis.open(QIODevice::ReadOnly));
        QCOMPARE(luis.readAll(), QByteArray("[01/01/2020 10:00] Luis: viejo"));
        QFile apuntes(destino() + QStringLiteral("/Mensajes/mis apuntes.md"));
        QVERIFY(apuntes.open(QIODevice::ReadOnly));
        QCOMPARE(apuntes.readAll(), QByteArray("apuntes"));
        QFile pagina(destino() + QStringLiteral("/Mis conversaciones.html"));
        QVERIFY(pagina.open(QIODevice::ReadOnly));
        QVERIFY(pagina.readAll().contains("<summary>Luis</summary>"));
    }

    // What a killed run left (its unpacked backup, a reader's database copy)
    // goes before the next run; "Mis datos" is the person's alone.
    void restosDeUnaCorridaMatada()
    {
        prepararCopia();
        const QString dentro = Entorno::temporalEnDisco();
        // Both names follow the patterns of real leftovers: a run's work folder with the unpacked
        // tree, and a folder with a reader's copy of a database.
        QVERIFY(CopiaDePrueba::fichero(dentro + QStringLiteral("/extraccion-Zx81Qa/zurano-extraccion/HomeDomain/sms.db")));
        QVERIFY(CopiaDePrueba::fichero(dentro + QStringLiteral("/zurano-bd-Pq02Lm/0A-sms.db")));
        QVERIFY(QDir().mkpath(destino()));
        // Opens the destination to other users beforehand, so the last check shows that the run
        // closes a folder that already existed and not just one it creates.
        QVERIFY(QFile::setPermissions(destino(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                     | QFileDevice::ReadOther | QFileDevice::ExeOther));
        Tarea t;
        const auto c = CorridaDePrueba::jugar(*banco, t, QJsonArray{desempaquetar()}, 0, [&] {
            t.sacarMisDatos(kUdid, copias(), destino());
            return true;
        });
        QCOMPARE(c.bien, std::optional<bool>(true));
        QTRY_COMPARE(QDir(dentro).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QFileInfo(destino()).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }

    // A cancelled reading that has not stopped yet keeps a new extraction
    // out: both would write into the same folders.
    void otraExtraccionEsperaAQueParelaAnterior()
    {
        prepararCopia();
        Extraccion::ponerLectores(QList<Extraccion::Lector>{&lectorLento, &lectorSiguiente});
        // A single entry serves both extractions: the cancelled one and the one that ends well.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"extraer"}}, {"pasos", QJsonArray{desempaquetar()}}}});
        Tarea t;
        t.sacarMisDatos(kUdid, copias(), destino());
        QTRY_COMPARE_WITH_TIMEOUT(t.detalle(), QStringLiteral("Leyendo mensajes, WhatsApp, contactos…"), 10000);
        // The page says so before the reading's thread reaches its first
        // reader: a cancel sooner would stop it before the slow one began.
        QTRY_COMPARE(lentosEmpezados.load(), 1);
        t.cancelar();
        // Refused while lectorLento still holds the earlier reading. The count of engine calls
        // stays at 1, the one from the cancelled run.
        t.sacarMisDatos(kUdid, copias(), destino());
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.detalle(), QStringLiteral("Esperando a que pare la anterior"));
        QCOMPARE(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).size(), 1);

        paso.release();
        QTRY_COMPARE(lentosTerminados.load(), 1);
        QTRY_COMPARE(carpetasDeTrabajo(), QStringList());
        QCOMPARE(siguientesLlamados.load(), 0);
        // Once it has stopped, a new one starts.
        paso.release();
        // The second permit is for the new run's own lectorLento, which would otherwise block. The
        // macro evaluates the lambda again on each try: it asks for a run only when none is under
        // way and none has ended well, since an attempt may still be refused while the earlier one
        // winds up.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (!t.enMarcha() && t.terminadaBien() != std::optional<bool>(true))
                    t.sacarMisDatos(kUdid, copias(), destino());
                return t.terminadaBien() == std::optional<bool>(true);
            }(),
            20000);
        // Refused attempts don't reach the engine, so however many tries it took there are two
        // calls.
        QCOMPARE(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).size(), 2);
    }
};

// Runs the tests under a QCoreApplication: the task gets its event loop and no display is needed.
// The moc include is there because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(PruebaSacarDatos)
#include "tst_sacardatos.moc"
