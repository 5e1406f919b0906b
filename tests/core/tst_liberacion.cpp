/*
 * Drives the model through freeing space on an iPhone, with fake command line tools in place of
 * the real ones. A first engine run only yields a plan; a confirmed second run with the same
 * arguments carries it out. The fakes record each call's arguments and environment, and the tests
 * read those records to learn what ran and what did not. Each test builds its own model after the
 * fakes are ready and waits for the search to end, because the requests act on the iPhone chosen
 * by then. Sending chosen files to the iPhone is checked the same way.
 */
#include "Banco.h"
#include "EsperaDelModelo.h"

#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {

// With both iPhones connected, the tests count on kA being the one selected after the search; kB
// is the one they switch to.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-000B2C3D4E5F6071");

IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

// Scripts the fake engine's answer to "liberar": plan(5) reports 5 files to delete, 2 that stay
// and 4000 bytes. A positive dormir puts a pause before that answer, leaving time to act while the
// run is under way.
QJsonObject plan(int aBorrar, double dormir = 0)
{
    QJsonArray pasos;
    if (dormir > 0)
        pasos.append(QJsonObject{{"dormir", dormir}});
    pasos.append(QJsonObject{{"json", QJsonObject{{"tipo", "plan"}, {"a_borrar", aBorrar}, {"se_quedan", 2}, {"bytes", 4000}}}});
    return {{"prefijo", QJsonArray{"liberar"}}, {"pasos", pasos}};
}

} // namespace

class PruebaLiberacion : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    QList<QJsonObject> motor() const { return banco->llamadas(QStringLiteral("motor")); }
    // The engine runs of one sub-command; the model reads the network facts
    // through the engine after each search as well.
    QList<QJsonObject> motor(const QString &orden) const { return banco->llamadasA(QStringLiteral("motor"), orden); }

    static QStringList argv(const QJsonObject &llamada)
    {
        QStringList lista;
        for (const QJsonValue &v : llamada.value("argv").toArray())
            lista << v.toString();
        return lista;
    }

    // The planning run is checked with isNull(), which holds for a recorded JSON null but not for
    // a missing key, since that reads as Undefined.
    static QJsonValue confirmado(const QJsonObject &llamada)
    {
        return llamada.value("entorno").toObject().value("CONFIRMADO");
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), QStringLiteral("motor")});
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
    }

    // Each model is local to its test, so it is already destroyed when the fakes are taken down
    // here, even after a failed check.
    void cleanup()
    {
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void planYConfirmacion()
    {
        banco->escenario(QStringLiteral("motor"), QJsonArray{plan(5)});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        // Kept from before the folder changes, so both runs are compared with the planned folder.
        const QString fotos = m.carpetaFotos();
        QStringList avisos;
        m.prepararLiberacion([&](const QString &a) { avisos << a; });
        // This wait works because the task already counts as running when prepararLiberacion
        // returns; otherwise it would pass at once and the plan would be read too early.
        QTRY_VERIFY_WITH_TIMEOUT(!m.tarea().enMarcha(), 10000);
        // The counts come from the engine's answer; the iPhone, folder and name are added on the
        // model's side.
        QCOMPARE(m.planLiberar(), std::optional<PlanLiberar>(PlanLiberar{5, 2, 4000, kA, fotos, QStringLiteral("Ana")}));
        QVERIFY(m.confirmandoLiberar());
        QVERIFY(avisos.isEmpty());
        QCOMPARE(argv(motor("liberar").at(0)), (QStringList{"liberar", kA, fotos}));
        QVERIFY(confirmado(motor("liberar").at(0)).isNull());

        // The user points the photo folder elsewhere before saying yes: what
        // was planned is what gets done.
        const QString otra = banco->raiz() + QStringLiteral("/Otra");
        QDir().mkpath(otra);
        m.ponerCarpetaFotos(otra);
        // Confirming uses up the plan at once, before the second run has ended.
        QVERIFY(m.confirmarLiberacion());
        QVERIFY(!m.confirmandoLiberar());
        QVERIFY(!m.planLiberar());
        QTRY_VERIFY_WITH_TIMEOUT(!m.tarea().enMarcha(), 10000);
        QCOMPARE(motor("liberar").size(), 2);
        QCOMPARE(argv(motor("liberar").at(1)), (QStringList{"liberar", kA, fotos}));
        // The arguments of both runs are identical; only this environment variable tells the
        // deletion from the planning.
        QCOMPARE(confirmado(motor("liberar").at(1)), QJsonValue(QStringLiteral("SI")));
        QCOMPARE(m.tarea().titulo(), QStringLiteral("Liberando espacio en el iPhone"));

        // A yes is good for one run.
        QVERIFY(!m.confirmarLiberacion());
        QTest::qWait(200);
        QCOMPARE(motor("liberar").size(), 2);
    }

    // A plan belongs to the iPhone it was made for: choosing another drops it, and a later yes
    // starts nothing.
    void otroIPhoneNoHeredaElPlan()
    {
        banco->escenario(QStringLiteral("motor"), QJsonArray{plan(5)});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        m.prepararLiberacion(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(m.confirmandoLiberar(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m.tarea().enMarcha(), 10000);

        m.elegir(kB);
        QVERIFY(!m.planLiberar());
        QVERIFY(!m.confirmandoLiberar());
        QVERIFY(!m.confirmarLiberacion());
        // Gives an unwanted run time to appear in the records before they are counted.
        QTest::qWait(300);
        QCOMPARE(motor("liberar").size(), 1);
    }

    void planQueLlegaTardeParaOtroIPhone()
    {
        banco->escenario(QStringLiteral("motor"), QJsonArray{plan(5, 1.0)});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        m.prepararLiberacion(nullptr);
        // Once the call is recorded the engine is in its one second pause, so the iPhone changes
        // after the run starts and before its plan arrives.
        QTRY_COMPARE_WITH_TIMEOUT(motor("liberar").size(), 1, 10000);
        m.elegir(kB);
        QTRY_VERIFY_WITH_TIMEOUT(!m.tarea().enMarcha(), 10000);
        QVERIFY(!m.planLiberar());
        QVERIFY(!m.confirmandoLiberar());
        QVERIFY(!m.confirmarLiberacion());
        QTest::qWait(300);
        QCOMPARE(motor("liberar").size(), 1);
    }

    // A plan of zero files is kept and can be read, but it brings a notice instead of a question
    // and cannot be confirmed.
    void nadaQueBorrar()
    {
        banco->escenario(QStringLiteral("motor"), QJsonArray{plan(0)});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        QStringList avisos;
        m.prepararLiberacion([&](const QString &a) { avisos << a; });
        QTRY_VERIFY_WITH_TIMEOUT(!m.tarea().enMarcha(), 10000);
        QCOMPARE(avisos, QStringList{Modelo::kNadaQueBorrar});
        QVERIFY(!m.confirmandoLiberar());
        QCOMPARE(m.planLiberar()->archivos, qint64(0));
        QVERIFY(!m.confirmarLiberacion());
        QCOMPARE(motor("liberar").size(), 1);
    }

    // Pressed while a backup runs, nothing is planned and the backup goes
    // on: the backup's log and the page both say why nothing started.
    void mientrasCorreUnaCopia()
    {
        banco->instalarFalsos({QStringLiteral("idevicebackup2")});
        // The fake backup hangs, so it stays in progress until the test cancels it.
        banco->escenario(QStringLiteral("idevicebackup2"),
                         QJsonArray{QJsonObject{{"pasos", QJsonArray{QJsonObject{{"colgar", true}}}}}});
        banco->escenario(QStringLiteral("motor"), QJsonArray{plan(5)});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        QTRY_VERIFY(!m.tarea().enMarcha());
        QVERIFY(m.tarea().copiaDeSeguridad(kA, m.carpetaCopias()));
        QVERIFY(m.tarea().enMarcha());
        QStringList avisos;
        m.prepararLiberacion([&](const QString &a) { avisos << a; });
        // Read without waiting: the refusal reaches the callback before prepararLiberacion
        // returns.
        QCOMPARE(avisos, QStringList{Tarea::kYaHayAlgo});
        QCOMPARE(m.tarea().registro().value(m.tarea().registro().size() - 1), Tarea::kYaHayAlgo);
        QCOMPARE(m.tarea().titulo(), QStringLiteral("Copia de seguridad completa"));
        QVERIFY(m.tarea().enMarcha());
        QVERIFY(!m.confirmandoLiberar());
        m.tarea().cancelar();
        QTRY_VERIFY(!m.tarea().enMarcha());
        // Checked after the backup has ended, to show that the refused request was not queued for
        // later.
        QVERIFY(motor("liberar").isEmpty());
    }

    void sinIPhoneNoHaceNada()
    {
        banco->conectarIPhones({});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        bool llamado = false;
        m.prepararLiberacion([&](const QString &) { llamado = true; });
        m.enviarElegidos({QStringLiteral("/a.jpg")});
        QVERIFY(!m.confirmarLiberacion());
        QTest::qWait(300);
        // Counts every sub-command, so even the network reading that follows a search must not run
        // without an iPhone.
        QVERIFY(motor().isEmpty());
        QVERIFY(!llamado);
    }

    // An empty choice starts no run; four files go in a single run, with the iPhone's identifier
    // first and the paths in the order given.
    void enviarLoElegido()
    {
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        m.enviarElegidos({});
        QTest::qWait(200);
        QVERIFY(motor("enviar").isEmpty());

        const QStringList elegidos{"/fotos/a.jpg", "/fotos/b.heic", "/fotos/c.png", "/fotos/d.mov"};
        m.enviarElegidos(elegidos);
        QTRY_VERIFY_WITH_TIMEOUT(!m.tarea().enMarcha(), 10000);
        QCOMPARE(motor("enviar").size(), 1);
        QCOMPARE(argv(motor("enviar").at(0)), QStringList({"enviar", kA}) + elegidos);
    }
};

QTEST_GUILESS_MAIN(PruebaLiberacion)
#include "tst_liberacion.moc"
