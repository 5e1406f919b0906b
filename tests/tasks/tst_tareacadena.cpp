/*
 * Checks the order in which operations queued with Tarea::despues() run, against a fake "motor"
 * program that Banco scripts and whose calls it records. A test starts a first operation, queues
 * callables that start further ones, then waits on the recorded calls and on enMarcha(). The
 * Diario is shared between tests, so it is reset around each one together with the bench.
 */
#include "Banco.h"

#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

QJsonObject caso(const QString &suborden, const QJsonArray &pasos, int estado = 0)
{
    return {{"prefijo", QJsonArray{suborden}}, {"pasos", pasos}, {"estado", estado}};
}

QJsonObject dormir(double s) { return {{"dormir", s}}; }
// A step for a run that must still be going when the test cancels it.
QJsonObject colgar() { return {{"colgar", true}}; }

} // namespace

class PruebaTareaCadena : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    QStringList subordenes() const
    {
        QStringList lista;
        for (const QJsonObject &l : banco->llamadas(QStringLiteral("motor")))
            lista << l.value("argv").toArray().first().toString();
        return lista;
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        // One test expects exactly two entries, so none may be left from an earlier test.
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("motor")});
    }

    void cleanup()
    {
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void laSegundaEmpiezaAlAcabarLaPrimera_data()
    {
        QTest::addColumn<int>("estadoPrimera");
        QTest::newRow("la primera acaba bien") << 0;
        QTest::newRow("la primera falla") << 1;
    }

    void laSegundaEmpiezaAlAcabarLaPrimera()
    {
        QFETCH(int, estadoPrimera);
        // Each run gives its answer: a run without one does not end well.
        const QJsonObject fin{{"json", QJsonObject{{"tipo", "fin"}}}};
        const QJsonObject apps{{"json", QJsonObject{{"tipo", "apps_sin_usar"}}}};
        // The half second keeps the first run alive while the test checks below that nothing has
        // been called yet.
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso("iconos", {dormir(0.5), fin}, estadoPrimera),
                                                             caso("apps-sin-usar", {dormir(0.2), apps})});
        Tarea t;
        QStringList visto;
        QVERIFY(t.traerIconos(kUdid, banco->raiz() + QStringLiteral("/Iconos")));
        // QVERIFY in here returns from the lambda alone; the waits below keep t and visto alive
        // until it has run.
        t.despues([&] {
            // The first run's outcome must already be set here, or this dereferences an empty
            // optional. Status 1 yields "fin de la primera: 0".
            visto << QStringLiteral("fin de la primera: %1").arg(*t.terminadaBien());
            QVERIFY(t.buscarAppsDormidas(kUdid, banco->raiz(), nullptr));
        });
        QVERIFY(visto.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(subordenes(), (QStringList{"iconos", "apps-sin-usar"}), 10000);
        QCOMPARE(visto, QStringList{QStringLiteral("fin de la primera: %1").arg(estadoPrimera == 0)});
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(t.titulo(), QStringLiteral("Mirando qué apps no abres"));
        // The second start must not be refused as overlapping the first.
        QVERIFY(!t.registro().contains(Tarea::kYaHayAlgo));
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(Diario::compartido().lista().size(), 2);
    }

    void variasEnOrden()
    {
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso("iconos", {dormir(0.3)})});
        Tarea t;
        QVERIFY(t.traerIconos(kUdid, banco->raiz()));
        // Both are queued while iconos sleeps, so seguridad must also wait for reiniciar.
        t.despues([&] { t.reiniciarIPhone(kUdid, false); });
        t.despues([&] { t.revisarSeguridad(kUdid, nullptr); });
        QTRY_COMPARE_WITH_TIMEOUT(subordenes(), (QStringList{"iconos", "reiniciar", "seguridad"}), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
    }

    void sinNadaEnMarchaVaAlMomento()
    {
        Tarea t;
        bool llamado = false;
        t.despues([&] { llamado = true; });
        QVERIFY(llamado);
    }

    void cancelarLasDescarta()
    {
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso("iconos", {colgar()})});
        Tarea t;
        QVERIFY(t.traerIconos(kUdid, banco->raiz()));
        bool llamado = false;
        t.despues([&] { llamado = true; });
        // Cancels once the engine has really been called, not before.
        QTRY_COMPARE_WITH_TIMEOUT(banco->llamadas(QStringLiteral("motor")).size(), 1, 10000);
        t.cancelar();
        QTRY_VERIFY_WITH_TIMEOUT(!t.ejecutorMotor().enMarcha(), 10000);
        // Turns the event loop a little longer so that a late callback would show.
        QTest::qWait(100);
        QVERIFY(!llamado);
        // Nothing left waiting for a later run either.
        QVERIFY(t.reiniciarIPhone(kUdid, true));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QVERIFY(!llamado);
    }

    void sinMotorSigueLaCadena()
    {
        banco->quitarFalso(QStringLiteral("motor"));
        Tarea t;
        QVERIFY(!t.traerIconos(kUdid, banco->raiz()));
        bool segunda = false;
        // With no run under way the callable goes at once, so segunda is set without any waiting.
        t.despues([&] { segunda = !t.buscarAppsDormidas(kUdid, banco->raiz(), nullptr); });
        QVERIFY(segunda);
        QCOMPARE(t.titulo(), QStringLiteral("Mirando qué apps no abres"));
    }
};

QTEST_GUILESS_MAIN(PruebaTareaCadena)
#include "tst_tareacadena.moc"
