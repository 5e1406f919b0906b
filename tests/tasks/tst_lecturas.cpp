/*
 * Runs two phone readings, battery health and network, against a fake engine set up by Banco. Each
 * engine test writes a scenario of steps to be played, makes the call and then looks at both the
 * result and the calls the engine recorded. saludBateria hands its result straight back, while
 * mirarRed returns a run id and reports through a callback once the event loop turns. Bench and
 * journal are renewed around each test so that no scenario or entry carries over.
 */
#include "Banco.h"

#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

// QTest::addColumn and QFETCH store values through the meta-type system, which needs this type
// declared to it.
Q_DECLARE_METATYPE(std::optional<Tarea::SaludBateria>)

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

QJsonObject json(const QJsonObject &o) { return {{QStringLiteral("json"), o}}; }
QJsonObject linea(const QString &t) { return {{QStringLiteral("linea"), t}}; }

QJsonObject bateria(const QJsonObject &miembros)
{
    QJsonObject o = miembros;
    o.insert(QStringLiteral("tipo"), QStringLiteral("bateria"));
    return json(o);
}

std::optional<Tarea::SaludBateria> salud(int ciclos, int salud, double grados)
{
    return Tarea::SaludBateria{ciclos, salud, grados};
}

} // namespace

class PruebaLecturas : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
    }

    void cleanup()
    {
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void saludBateria_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<std::optional<Tarea::SaludBateria>>("esperada");
        // Health is the present maximum as a percentage of the design capacity, 2790 / 3100 = 90,
        // and the temperature comes in hundredths of a degree, 2950 giving 29.5.
        QTest::newRow("corriente") << QJsonArray{bateria({{"ciclos", 412}, {"maxima", 2790}, {"disenio", 3100}, {"temperatura", 2950}})}
                                   << salud(412, 90, 29.5);
        // 9 / 200 is 4.5 %, which must come out as 5. With no temperature in the notice the
        // reading is still valid and shows 0.0.
        QTest::newRow("media se redondea hacia arriba") << QJsonArray{bateria({{"ciclos", 1}, {"maxima", 9}, {"disenio", 200}})}
                                                        << salud(1, 5, 0.0);
        // A design capacity of 0 cannot be divided by, so that notice is passed over and the next
        // one answers: 50 / 100, with -150 giving -1.5 degrees.
        QTest::newRow("disenio 0 y luego una buena")
            << QJsonArray{bateria({{"ciclos", 1}, {"maxima", 10}, {"disenio", 0}}),
                          bateria({{"ciclos", 2}, {"maxima", 50}, {"disenio", 100}, {"temperatura", -150}})}
            << salud(2, 50, -1.5);
        QTest::newRow("solo disenio 0") << QJsonArray{bateria({{"ciclos", 1}, {"maxima", 10}, {"disenio", 0}})}
                                        << std::optional<Tarea::SaludBateria>();
        QTest::newRow("sin ciclos") << QJsonArray{bateria({{"maxima", 10}, {"disenio", 20}})} << std::optional<Tarea::SaludBateria>();
        QTest::newRow("disenio en texto") << QJsonArray{bateria({{"ciclos", 1}, {"maxima", 10}, {"disenio", "20"}})}
                                          << std::optional<Tarea::SaludBateria>();
        QTest::newRow("otras lineas antes")
            << QJsonArray{linea(QStringLiteral("Traceback de algo")), json({{"tipo", "progreso"}, {"ciclos", 9}}),
                          bateria({{"ciclos", 7}, {"maxima", 100}, {"disenio", 100}})}
            << salud(7, 100, 0.0);
        // 1e300 is a valid JSON number but far outside the range of an integer, so there is no
        // reading at all rather than a converted figure.
        QTest::newRow("cifras que no caben") << QJsonArray{bateria({{"ciclos", 1}, {"maxima", 1e300}, {"disenio", 1}})}
                                             << std::optional<Tarea::SaludBateria>();
        QTest::newRow("nada") << QJsonArray{} << std::optional<Tarea::SaludBateria>();
    }

    void saludBateria()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(std::optional<Tarea::SaludBateria>, esperada);
        banco->instalarPythonPipx();
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"pasos", pasos}}});
        QCOMPARE(Tarea::saludBateria(kUdid), esperada);
        const auto llamadas = banco->llamadas(QStringLiteral("motor"));
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(textos(llamadas[0].value("argv").toArray()), (QStringList{QStringLiteral("bateria"), kUdid}));
    }

    void saludBateriaSinElGuion()
    {
        // The packed engine alone does not serve this reading.
        banco->instalarFalsos({QStringLiteral("motor")});
        // The notice prepared here would be a good reading, so an empty result together with no
        // recorded call shows that the engine was not even started.
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{
            {"pasos", QJsonArray{bateria({{"ciclos", 1}, {"maxima", 10}, {"disenio", 10}})}}}});
        QCOMPARE(Tarea::saludBateria(kUdid), std::optional<Tarea::SaludBateria>());
        QVERIFY(banco->llamadas(QStringLiteral("motor")).isEmpty());
    }

    void mirarRed_data()
    {
        QTest::addColumn<QJsonObject>("aviso");
        QTest::addColumn<InfoRed>("esperada");
        QTest::newRow("completa") << QJsonObject{{"tipo", "red"}, {"operador", "Movistar"}, {"telefono", "+34600000000"},
                                                 {"sim_estado", "lista"}, {"wifi_on", true}, {"avion", false}}
                                  << InfoRed{QStringLiteral("Movistar"), QStringLiteral("+34600000000"), QStringLiteral("lista"), true, false};
        // The text si is not a JSON boolean, so the flag stays false and the whole value equals a
        // default InfoRed.
        QTest::newRow("sin operador") << QJsonObject{{"tipo", "red"}, {"avion", "si"}} << InfoRed{};
    }

    void mirarRed()
    {
        QFETCH(QJsonObject, aviso);
        QFETCH(InfoRed, esperada);
        banco->instalarFalsos({QStringLiteral("motor")});
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{
            {"pasos", QJsonArray{json({{"tipo", "otra_cosa"}}), json(aviso)}}}});
        Tarea t;
        QList<InfoRed> recibidas;
        const auto corrida = t.mirarRed(kUdid, [&](const InfoRed &r) { recibidas << r; });
        QVERIFY(corrida);
        QCOMPARE(t.corridaEnCurso(), *corrida);
        QCOMPARE(t.titulo(), QStringLiteral("Mirando la red"));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        // One entry, since the otra_cosa notice played first must not reach the callback.
        QCOMPARE(recibidas, QList<InfoRed>{esperada});
        QCOMPARE(t.detalle(), esperada.operador);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(textos(banco->llamadas(QStringLiteral("motor"))[0].value("argv").toArray()),
                 (QStringList{QStringLiteral("red"), kUdid}));
    }

    void mirarRedSinMotor()
    {
        Tarea t;
        bool llamada = false;
        // With no engine installed the start fails at once: no run id, a task marked as failed and
        // a silent callback.
        QVERIFY(!t.mirarRed(kUdid, [&](const InfoRed &) { llamada = true; }));
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QVERIFY(!llamada);
    }
};

QTEST_GUILESS_MAIN(PruebaLecturas)
#include "tst_lecturas.moc"
