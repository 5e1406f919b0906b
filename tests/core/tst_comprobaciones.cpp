/*
 * Tests what Modelo does on its own around a search: backing up a known iPhone when it is plugged
 * in, offering an unknown one, and reading network, access and battery. Banco stands in for the
 * outside world, with fake tools that follow scripts and record their calls, a list of connected
 * iPhones and a movable clock. A typical case connects iPhones, builds a model with arrancar, runs
 * more searches with buscar, and then looks at the recorded calls, the task and the stored
 * settings. Much of the work ends on worker threads, so results are awaited with a time limit. The
 * model is local to its test and is gone before cleanup empties the thread pools and removes the
 * bench.
 */
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "EsperaDelModelo.h"
#include "GrupoComunOcupado.h"

#include "core/Detector.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-000B2C3D4E5F6071");
const QString kHerramienta = QStringLiteral("idevicebackup2");
const QString kMotor = QStringLiteral("motor");
const QString kAvisoAcceso = QStringLiteral("El iPhone no me deja entrar. Desbloquéalo y, si te lo pregunta, toca «Confiar».");

// These three build the steps of a fake tool's script, one key per step. The pause is in seconds.
QJsonObject linea(const QString &t) { return {{QStringLiteral("linea"), t}}; }
QJsonObject json(const QJsonObject &o) { return {{QStringLiteral("json"), o}}; }
QJsonObject dormir(double s) { return {{QStringLiteral("dormir"), s}}; }

// One scripted answer: its steps, its exit status and, optionally, the leading arguments it
// answers to. With no prefix the key is left out, so the case is not tied to particular arguments.
QJsonObject caso(const QJsonArray &pasos, int estado = 0, const QStringList &prefijo = {})
{
    QJsonObject c{{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), estado}};
    if (!prefijo.isEmpty())
        c.insert(QStringLiteral("prefijo"), QJsonArray::fromStringList(prefijo));
    return c;
}

// Only the operator varies between cases. Tests read it back from the model to tell whose reading
// arrived.
QJsonObject red(const QString &operador)
{
    return json({{"tipo", "red"}, {"operador", operador}, {"wifi_on", true}});
}

IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

} // namespace

class PruebaComprobaciones : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with Llavero from init until cleanup hands it nullptr.
    std::shared_ptr<AlmacenEnMemoria> almacen;

    // The spy is made before the search is asked for, so a signal sent at once is not missed. A
    // timeout marks the test as failed but returns only from this helper; the caller goes on.
    static void buscar(Modelo &m)
    {
        QSignalSpy espia(&m, &Modelo::busquedaTerminada);
        m.refrescar(true);
        QVERIFY(esperar(espia));
    }

    // `alCrearse` sees the model before its first search has run.
    std::unique_ptr<Modelo> arrancar(const QList<IPhoneFalso> &iphones,
                                     const std::function<void(Modelo &)> &alCrearse = {})
    {
        // Connected before the model exists, because the model starts its first search by itself.
        banco->conectarIPhones(iphones);
        auto m = std::make_unique<Modelo>();
        if (alCrearse)
            alCrearse(*m);
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        // QVERIFY contains a bare return, which does not compile in a function that returns a
        // value. The lambda gives it a void function to leave, and the model is returned even when
        // the wait fails.
        [&] { QVERIFY(esperar(espia)); }();
        return m;
    }

    QList<QJsonObject> llamadasA(const QString &herramienta, const QString &primera) const
    {
        QList<QJsonObject> r;
        for (const QJsonObject &l : banco->llamadas(herramienta)) {
            // The word is looked for anywhere in the arguments: in a backup call, "backup" comes
            // after -u and the udid.
            const QStringList argv = textos(l.value("argv").toArray());
            if (argv.contains(primera))
                r << l;
        }
        return r;
    }

    QList<QJsonObject> copias() const { return llamadasA(kHerramienta, QStringLiteral("backup")); }

    // Writes the setting directly, without going through marcarConocido, so a test can prepare it
    // before there is a model.
    void conocer(const QStringList &udids) { QSettings().setValue(QStringLiteral("iPhonesConocidos"), udids); }

    // Fakes a finished backup of kA by giving its Manifest.db a past modification time, then waits
    // until the model has read it. Call it before the plug-in that should take that age into
    // account.
    void copiaDeHace(Modelo &m, qint64 horas)
    {
        const QString fichero = m.carpetaCopias() + QLatin1Char('/') + kA + QStringLiteral("/Manifest.db");
        banco->escribirFichero(fichero);
        // Counted back from the bench's clock, not the system's, so that avanzar ages the backup
        // too. 23 hours is 82800 seconds earlier.
        banco->ponerFechaModificacion(fichero, banco->hora().addSecs(-horas * 3600));
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
    }

private Q_SLOTS:
    void init()
    {
        // The bench comes first, since the fakes and scripts below are installed through it.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        // pymobiledevice3 is left out on purpose: the access cases install it themselves, and one
        // of them needs it absent.
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), kHerramienta, kMotor});
        banco->escenario(kHerramienta, QJsonArray{caso({QJsonObject{{"instantanea", "finished"}}, linea(QStringLiteral("Backup Successful."))})});
        // The network reading answers at once, while "colgar" stays for 30 seconds and so keeps
        // the task busy until it is cancelled.
        banco->escenario(kMotor, QJsonArray{caso({red(QStringLiteral("Movistar"))}, 0, {QStringLiteral("red")}),
                                            caso({dormir(30)}, 0, {QStringLiteral("colgar")})});
    }

    void cleanup()
    {
        // A reading the case's model queued (battery, access, encryption) and
        // that has not run yet would otherwise run in the next case, find that
        // case's fakes through the seams and show up among its calls.
        Detector::hilos().clear();
        // clear drops only what has not started. What is already running must be waited for, and
        // clearing first keeps this wait from running the whole queue.
        Detector::hilos().waitForDone(kEsperaMaxima);
        QThreadPool::globalInstance()->waitForDone(kEsperaMaxima);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        // Last, once the pools are idle: a worker still running could be using the bench's fakes.
        banco.reset();
    }

    // --- Backup on plug-in -------------------------------------------------------

    void copiaAlEnchufar_data()
    {
        QTest::addColumn<bool>("conocido");
        QTest::addColumn<bool>("interruptor");
        QTest::addColumn<int>("horas");   // age of the last backup; -1: none
        QTest::addColumn<bool>("tareaEnMarcha");
        QTest::addColumn<bool>("otraCopia");
        QTest::addColumn<bool>("copia");
        QTest::newRow("conocido, interruptor, sin copia") << true << true << -1 << false << false << true;
        QTest::newRow("interruptor apagado") << true << false << -1 << false << false << false;
        QTest::newRow("desconocido") << false << true << -1 << false << false << false;
        // This row and the next sit on either side of the age at which a new backup is due.
        QTest::newRow("copia de hace 23 horas") << true << true << 23 << false << false << false;
        QTest::newRow("copia de hace 25 horas") << true << true << 25 << false << false << true;
        // In this row and the next everything else calls for a backup; the busy task, or the other
        // backup process, is the only thing that holds it back.
        QTest::newRow("tarea en marcha") << true << true << -1 << true << false << false;
        QTest::newRow("otra copia en la maquina") << true << true << -1 << false << true << false;
    }

    void copiaAlEnchufar()
    {
        QFETCH(bool, conocido);
        QFETCH(bool, interruptor);
        QFETCH(int, horas);
        QFETCH(bool, tareaEnMarcha);
        QFETCH(bool, otraCopia);
        QFETCH(bool, copia);
        conocer(conocido ? QStringList{kA} : QStringList{});
        QSettings().setValue(QStringLiteral("copiaAutomaticaAlEnchufar"), interruptor);

        // At start the network reading takes the task first: no backup then.
        // The search ends once the backup's age is read on a worker; on a
        // busy machine the reading may be over by then, so what counts is
        // what the task ran first.
        QStringList corridas;
        auto m = arrancar({iphone(kA, QStringLiteral("Ana"))}, [&corridas](Modelo &nuevo) {
            QObject::connect(&nuevo.tarea(), &Tarea::cambiado, &nuevo, [&corridas, t = &nuevo.tarea()] {
                // cambiado may come several times during one task, so a title is added only when
                // it differs from the last. Two runs in a row with the same title would count as
                // one.
                if (t->enMarcha() && (corridas.isEmpty() || corridas.last() != t->titulo()))
                    corridas << t->titulo();
            });
        });
        QCOMPARE(m->copiaAutomatica(), interruptor);
        QVERIFY(!corridas.isEmpty());
        QCOMPARE(corridas.first(), QStringLiteral("Mirando la red"));
        QTRY_VERIFY_WITH_TIMEOUT(m->red().has_value(), kEsperaMaxima);
        QCOMPARE(m->red()->operador, QStringLiteral("Movistar"));
        // The facts come with the engine's line, before its process ends: on
        // a busy machine the reading may still hold the task at the plug-in
        // below, which then finds it busy, as a task of the person's would.
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), kEsperaMaxima);
        QVERIFY(copias().isEmpty());
        if (horas >= 0)
            copiaDeHace(*m, horas);
        QCOMPARE(m->iPhoneNuevo().has_value(), !conocido);

        // A search that finds nothing clears the selection, so the next one that finds kA counts
        // as a new connection.
        banco->conectarIPhones({});
        buscar(*m);
        QVERIFY(!m->seleccionado());
        // Started while nothing is connected, so the task is already taken when the iPhone comes
        // back.
        if (tareaEnMarcha)
            QVERIFY(m->tarea().lanzarMotorPublico({QStringLiteral("colgar")}, QStringLiteral("Otra cosa"), false, nullptr,
                                                  m->tarea().cierreComun()));
        if (otraCopia)
            banco->simularProceso({QStringLiteral("idevicebackup2"), QStringLiteral("backup")});
        // From here on, calls and titles belong to the plug-in under test and not to the start.
        banco->olvidarLlamadas();
        corridas.clear();

        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        buscar(*m);
        QCOMPARE(m->seleccionado()->id, kA);
        if (copia) {
            // The look for another backup tool runs on a worker first. What
            // the task ran is caught as it starts: on a busy machine a short
            // backup may be over, and the model's own search every 15 s
            // reading the network, before a look at the task would come.
            QTRY_VERIFY_WITH_TIMEOUT(!corridas.isEmpty(), kEsperaMaxima);
            QCOMPARE(corridas.first(), QStringLiteral("Copia de seguridad completa"));
            QTRY_COMPARE_WITH_TIMEOUT(copias().size(), 1, kEsperaMaxima);
            // The whole argument list is compared: the udid ties the backup to this iPhone, and
            // the last item is the model's own backup folder.
            QCOMPARE(textos(copias()[0].value("argv").toArray()),
                     (QStringList{QStringLiteral("-u"), kA, QStringLiteral("backup"), QStringLiteral("--full"), m->carpetaCopias()}));
            QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), kEsperaMaxima);
            // The network facts the new selection cleared are read once the
            // backup is over, at a search after it.
            buscar(*m);
            QTRY_VERIFY_WITH_TIMEOUT(m->red().has_value(), kEsperaMaxima);
            // Exactly these two, in this order: the backup goes before the network reading, and
            // nothing else took the task.
            QCOMPARE(corridas, (QStringList{QStringLiteral("Copia de seguridad completa"), QStringLiteral("Mirando la red")}));
        } else {
            // Decided when the search ended where a task was running; else
            // once what it started is over (the age, the look for another
            // backup, the network reading).
            if (!tareaEnMarcha)
                QVERIFY(EsperaDelModelo::enCalma(*m));
            QVERIFY(copias().isEmpty());
        }
        if (tareaEnMarcha) {
            // The task that was running has not been replaced. It is then cancelled so that its 30
            // second script does not hold things up.
            QCOMPARE(m->tarea().titulo(), QStringLiteral("Otra cosa"));
            m->tarea().cancelar();
        }
    }

    // The first selection after the start meets the network reading its
    // search started, and makes no backup, even where the last backup's
    // age, read on a worker, comes only once that reading is over.
    void sinCopiaAlArrancarAunqueLaEdadLlegueTarde()
    {
        conocer({kA});
        QSettings().setValue(QStringLiteral("copiaAutomaticaAlEnchufar"), true);
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        // Fills the pool that reads the backups, so the age of the last one cannot arrive until
        // this object is gone. It has to be in place before the model starts.
        auto disco = std::make_unique<GrupoComunOcupado>(&Modelo::hilosDeCopias());
        QVERIFY(disco->lleno());
        QStringList corridas;
        // Not built with arrancar, which waits for the search to end: that end needs the age, and
        // the age is held back here.
        auto m = std::make_unique<Modelo>();
        QObject::connect(&m->tarea(), &Tarea::cambiado, m.get(), [&corridas, t = &m->tarea()] {
            if (t->enMarcha() && (corridas.isEmpty() || corridas.last() != t->titulo()))
                corridas << t->titulo();
        });
        QTRY_VERIFY_WITH_TIMEOUT(m->red().has_value(), kEsperaMaxima);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), kEsperaMaxima);
        QCOMPARE(m->seleccionado()->id, kA);
        // Frees the pool: the late age comes in, the search can end, and enCalma waits for
        // whatever that sets off.
        disco.reset();
        QVERIFY(EsperaDelModelo::enCalma(*m));
        QCOMPARE(corridas, QStringList{QStringLiteral("Mirando la red")});
        QVERIFY(copias().isEmpty());

        // Plugged in again, it gets its backup.
        banco->conectarIPhones({});
        buscar(*m);
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        buscar(*m);
        QTRY_COMPARE_WITH_TIMEOUT(copias().size(), 1, kEsperaMaxima);
    }

    // The choice made at a plug-in stands until the iPhone is unplugged, even if the backup grows
    // old meanwhile.
    void decididaHastaDesenchufar()
    {
        conocer({kA});
        QSettings().setValue(QStringLiteral("copiaAutomaticaAlEnchufar"), true);
        auto m = arrancar({iphone(kA, QStringLiteral("Ana"))});
        QTRY_VERIFY_WITH_TIMEOUT(m->red().has_value(), kEsperaMaxima);
        // Recent enough that the coming plug-in decides against a backup.
        copiaDeHace(*m, 23);
        banco->conectarIPhones({});
        buscar(*m);
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        buscar(*m);
        QVERIFY(copias().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), kEsperaMaxima);

        // Two days later, still plugged in: decided once per connection.
        banco->avanzar(2 * 24 * 3600);
        buscar(*m);
        QVERIFY(EsperaDelModelo::enCalma(*m));
        QVERIFY(copias().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), kEsperaMaxima);

        banco->conectarIPhones({});
        buscar(*m);
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        buscar(*m);
        // The new connection decides afresh, finds the 71 hour old backup and makes one.
        QTRY_COMPARE_WITH_TIMEOUT(copias().size(), 1, kEsperaMaxima);
    }

    // --- Welcome -----------------------------------------------------------------

    void bienvenida()
    {
        // Both are unknown, and the first one found is offered.
        auto m = arrancar({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        QCOMPARE(m->iPhoneNuevo()->id, kA);
        // While one is offered, no other is.
        m->elegir(kB);
        buscar(*m);
        QCOMPARE(m->iPhoneNuevo()->id, kA);

        m->marcarConocido(kA);
        QVERIFY(!m->iPhoneNuevo());
        QCOMPARE(QSettings().value(QStringLiteral("iPhonesConocidos")).toStringList(), QStringList{kA});
        QVERIFY(m->esConocido(kA));
        QVERIFY(!m->esConocido(kB));
        // Accepting one withdraws the offer; the next unknown iPhone is offered only after another
        // search.
        buscar(*m);
        QCOMPARE(m->iPhoneNuevo()->id, kB);
        m->marcarConocido(kB);
        // Accepting kA a second time neither repeats it nor moves it in the stored list.
        m->marcarConocido(kA);
        QCOMPARE(QSettings().value(QStringLiteral("iPhonesConocidos")).toStringList(), (QStringList{kA, kB}));
        buscar(*m);
        QVERIFY(!m->iPhoneNuevo());
    }

    void listaDeConocidosGuardada_data()
    {
        QTest::addColumn<QVariant>("guardado");
        QTest::addColumn<bool>("conocido");
        QTest::addColumn<QStringList>("trasAceptarB");
        QTest::newRow("lista") << QVariant(QStringList{kA}) << true << QStringList{kA, kB};
        // A lone string counts as a list of one. Some QSettings formats give a one-item list back
        // in this form.
        QTest::newRow("texto suelto") << QVariant(kA) << true << QStringList{kA, kB};
        // One item that is not text voids the whole list: kA is not known either, and accepting kB
        // stores kB alone.
        QTest::newRow("lista mezclada") << QVariant(QVariantList{kA, 5}) << false << QStringList{kB};
        QTest::newRow("numero") << QVariant(7) << false << QStringList{kB};
        QTest::newRow("nada") << QVariant() << false << QStringList{kB};
    }

    void listaDeConocidosGuardada()
    {
        QFETCH(QVariant, guardado);
        QFETCH(bool, conocido);
        QFETCH(QStringList, trasAceptarB);
        // The "nada" row holds an invalid QVariant, so nothing is written and the key stays
        // absent.
        if (guardado.isValid())
            QSettings().setValue(QStringLiteral("iPhonesConocidos"), guardado);
        auto m = arrancar({});
        QCOMPARE(m->esConocido(kA), conocido);
        m->marcarConocido(kB);
        QCOMPARE(QSettings().value(QStringLiteral("iPhonesConocidos")).toStringList(), trasAceptarB);
    }

    // --- Network reading ---------------------------------------------------------

    void redQueFallaNoSeRepite()
    {
        // Replaces the script from init: the reading prints a line and ends with status 1.
        banco->escenario(kMotor, QJsonArray{caso({linea(QStringLiteral("Traceback: sin red"))}, 1, {QStringLiteral("red")})});
        auto m = arrancar({iphone(kA, QStringLiteral("Ana"))});
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), kEsperaMaxima);
        QCOMPARE(m->tarea().terminadaBien(), std::optional<bool>(false));
        QCOMPARE(llamadasA(kMotor, QStringLiteral("red")).size(), 1);
        // The journal is counted as well, so a retry that left an entry without reaching the
        // engine would still show.
        const qsizetype entradas = Diario::compartido().lista().size();

        buscar(*m);
        buscar(*m);
        // Nothing signals that a reading did not start, so the test gives an unwanted one time to
        // appear before counting.
        QTest::qWait(200);
        QCOMPARE(llamadasA(kMotor, QStringLiteral("red")).size(), 1);
        QCOMPARE(Diario::compartido().lista().size(), entradas);

        // The person asks for a search: one more try.
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        // false marks a search the person asked for, while buscar passes true. Only the former
        // allows a failed reading another try.
        m->refrescar(false);
        QVERIFY(esperar(espia));
        QTRY_COMPARE_WITH_TIMEOUT(llamadasA(kMotor, QStringLiteral("red")).size(), 2, kEsperaMaxima);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), kEsperaMaxima);
        buscar(*m);
        QTest::qWait(200);
        // The request bought a single try: the quiet search after it adds none.
        QCOMPARE(llamadasA(kMotor, QStringLiteral("red")).size(), 2);

        // Plugged in again: one more try.
        banco->conectarIPhones({});
        buscar(*m);
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        buscar(*m);
        QTRY_COMPARE_WITH_TIMEOUT(llamadasA(kMotor, QStringLiteral("red")).size(), 3, kEsperaMaxima);
    }

    void sinMotorSeDiceUnaVez()
    {
        banco->quitarFalso(kMotor);
        auto m = arrancar({iphone(kA, QStringLiteral("Ana"))});
        QCOMPARE(m->tarea().titulo(), QStringLiteral("Mirando la red"));
        QCOMPARE(m->tarea().registro(), QStringList{QStringLiteral("No encuentro el motor del iPhone dentro de la app.")});
        // A marker at the end of the log. If a later search repeated the message or began a new
        // log, the last line would no longer be this one.
        m->tarea().apunta(QStringLiteral("marca"));
        buscar(*m);
        buscar(*m);
        QCOMPARE(m->tarea().registro().last(), QStringLiteral("marca"));
    }

    void redDeOtroIPhoneSeDescarta()
    {
        // The two answers are told apart by the udid after "red". Ana's takes a second, which
        // leaves time to choose Berta while it runs.
        banco->escenario(kMotor, QJsonArray{caso({dormir(1.0), red(QStringLiteral("de Ana"))}, 0, {QStringLiteral("red"), kA}),
                                            caso({red(QStringLiteral("de Berta"))}, 0, {QStringLiteral("red"), kB})});
        auto m = arrancar({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        // Without this the test could pass for the wrong reason, with Ana's reading over before
        // the selection changed.
        QVERIFY(m->tarea().enMarcha());
        m->elegir(kB);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), kEsperaMaxima);
        // Ana's facts arrived with Berta selected, so they are dropped and not shown as Berta's.
        // The next search reads Berta's own.
        QVERIFY(!m->red());
        buscar(*m);
        QTRY_VERIFY_WITH_TIMEOUT(m->red().has_value(), kEsperaMaxima);
        QCOMPARE(m->red()->operador, QStringLiteral("de Berta"));
    }

    // --- Access and battery ------------------------------------------------------

    void acceso_data()
    {
        QTest::addColumn<bool>("conHerramienta");
        QTest::addColumn<QString>("salida");
        QTest::addColumn<QString>("aviso");   // empty: none
        QTest::newRow("deja entrar") << true << QStringLiteral("/DCIM/100APPLE") << QString();
        QTest::newRow("bloqueado") << true << QStringLiteral("ERROR: PasswordProtected") << kAvisoAcceso;
        // No output at all, with exit status 1, counts as being kept out.
        QTest::newRow("no dice nada") << true << QString() << kAvisoAcceso;
        QTest::newRow("sin pymobiledevice3") << false << QString() << QString();
    }

    void acceso()
    {
        QFETCH(bool, conHerramienta);
        QFETCH(QString, salida);
        QFETCH(QString, aviso);
        if (conHerramienta)
            banco->instalarFalsos({QStringLiteral("pymobiledevice3")});
        // Any text comes with status 0, so the "bloqueado" row can only be recognised by what the
        // tool prints, not by how it ends.
        banco->escenario(QStringLiteral("pymobiledevice3"),
                         QJsonArray{caso(salida.isEmpty() ? QJsonArray{} : QJsonArray{linea(salida)}, salida.isEmpty() ? 1 : 0)});
        auto m = arrancar({iphone(kA, QStringLiteral("Ana"))});
        // A leftover notice, so the rows that expect none prove that the old one was removed and
        // not merely that none was added.
        m->ponerAvisoAcceso(QStringLiteral("de antes"));
        buscar(*m);
        // Without the tool there is no process to wait for: the old notice is already gone when
        // the search ends.
        if (!conHerramienta) {
            QVERIFY(!m->avisoAcceso());
            return;
        }
        // No notice and an empty one compare alike here, which lets the table use an empty string
        // for "none".
        QTRY_COMPARE_WITH_TIMEOUT(m->avisoAcceso().value_or(QString()), aviso, kEsperaMaxima);
        const auto llamadas = banco->llamadas(QStringLiteral("pymobiledevice3"));
        QVERIFY(!llamadas.isEmpty());
        QCOMPARE(textos(llamadas[0].value("argv").toArray()),
                 (QStringList{QStringLiteral("afc"), QStringLiteral("ls"), QStringLiteral("/DCIM"), QStringLiteral("--udid"), kA}));
    }

    void accesoDeOtroIPhoneSeDescarta()
    {
        banco->instalarFalsos({QStringLiteral("pymobiledevice3")});
        // Matched by a udid anywhere in the arguments, since it comes after the command here.
        // Ana's answer takes 1.5 seconds, and both would lead to the notice.
        banco->escenario(QStringLiteral("pymobiledevice3"),
                         QJsonArray{QJsonObject{{"contiene", QJsonArray{kA}}, {"pasos", QJsonArray{dormir(1.5), linea(QStringLiteral("locked"))}}},
                                    QJsonObject{{"contiene", QJsonArray{kB}}, {"pasos", QJsonArray{linea(QStringLiteral("locked"))}}}});
        auto m = arrancar({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        m->elegir(kB);
        QTRY_COMPARE_WITH_TIMEOUT(banco->llamadas(QStringLiteral("pymobiledevice3")).size(), 1, kEsperaMaxima);
        // Longer than the 1.5 seconds of Ana's script, so her late answer has had time to come in
        // and be dropped.
        QTest::qWait(2500);
        QVERIFY(!m->avisoAcceso());
        // The same output now belongs to the selected iPhone, so the notice appears.
        buscar(*m);
        QTRY_COMPARE_WITH_TIMEOUT(m->avisoAcceso(), std::optional<QString>(kAvisoAcceso), kEsperaMaxima);
    }

    void saludDeLaBateria()
    {
        banco->instalarPythonPipx();
        // The expected health is 2790 of 3100, which is 90 %. The temperature comes in hundredths
        // of a degree: 2950 is 29.5.
        banco->escenario(kMotor, QJsonArray{caso({json({{"tipo", "bateria"}, {"ciclos", 412}, {"maxima", 2790}, {"disenio", 3100},
                                                        {"temperatura", 2950}})}, 0, {QStringLiteral("bateria")}),
                                            caso({red(QStringLiteral("Movistar"))}, 0, {QStringLiteral("red")})});
        auto m = arrancar({iphone(kA, QStringLiteral("Ana"))});
        QTRY_COMPARE_WITH_TIMEOUT(m->bateriaSalud(), std::optional<int>(90), kEsperaMaxima);
        QCOMPARE(m->bateriaCiclos(), std::optional<int>(412));
        QCOMPARE(m->bateriaGrados(), std::optional<double>(29.5));
        const qsizetype lecturas = llamadasA(kMotor, QStringLiteral("bateria")).size();
        QCOMPARE(lecturas, 1);
        // Read: not read again.
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), kEsperaMaxima);
        buscar(*m);
        // Time for an unwanted second reading to show before the calls are counted.
        QTest::qWait(300);
        QCOMPARE(llamadasA(kMotor, QStringLiteral("bateria")).size(), 1);
    }

    void bateriaQueFallaSeReintenta()
    {
        banco->instalarPythonPipx();
        // Only the battery reading is scripted, and it fails with status 1.
        banco->escenario(kMotor, QJsonArray{caso({linea(QStringLiteral("sin datos"))}, 1, {QStringLiteral("bateria")})});
        auto m = arrancar({iphone(kA, QStringLiteral("Ana"))});
        QTRY_COMPARE_WITH_TIMEOUT(llamadasA(kMotor, QStringLiteral("bateria")).size(), 1, kEsperaMaxima);
        // The call is recorded before its result has been dealt with, so the test waits a little
        // before checking that no values were set.
        QTest::qWait(300);
        QVERIFY(!m->bateriaSalud());
        QVERIFY(!m->bateriaCiclos());
        QVERIFY(!m->bateriaGrados());
        buscar(*m);
        // Unlike the network reading, a failed battery reading is tried again at the next quiet
        // search, without a request or a new connection.
        QTRY_COMPARE_WITH_TIMEOUT(llamadasA(kMotor, QStringLiteral("bateria")).size(), 2, kEsperaMaxima);
    }
};

QTEST_GUILESS_MAIN(PruebaComprobaciones)
#include "tst_comprobaciones.moc"
