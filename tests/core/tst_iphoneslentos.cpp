#include "Banco.h"

#include "core/Detector.h"
#include "core/Modelo.h"
#include "tasks/Diario.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

IPhoneFalso lento(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    i.demora = 1;
    return i;
}

} // namespace

// iPhones that take seconds for every answer: the device readings queue on
// their own pool and never pile up, and the process's shared pool (the unlock
// check, the counts, the reports) stays free for its own work.
class PruebaIPhonesLentos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    int hilosAntes = 0;

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        hilosAntes = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(2);
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({lento(QStringLiteral("00008110-000A1B2C3D4E5F60"), QStringLiteral("Ana")),
                                lento(QStringLiteral("00008120-0011223344556677"), QStringLiteral("Luis"))});
    }

    void cleanup()
    {
        Detector::hilos().clear();
        Detector::hilos().waitForDone(60000);
        QThreadPool::globalInstance()->waitForDone(10000);
        QThreadPool::globalInstance()->setMaxThreadCount(hilosAntes);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void elPoolComunSigueLibre()
    {
        Modelo m;
        // The person presses "search again" and opens the app list while the
        // first search is still waiting for both iPhones.
        for (int i = 0; i < 5; ++i) {
            m.refrescar(false);
            m.cargarApps(false);
            QTest::qWait(100);
        }
        QVERIFY(m.buscando());

        for (int i = 0; i < 3; ++i) {
            std::atomic<qint64> empezo{-1};
            QElapsedTimer reloj;
            reloj.start();
            auto trabajo = QtConcurrent::run([&] { empezo = reloj.elapsed(); });
            QTRY_VERIFY_WITH_TIMEOUT(empezo >= 0, 10000);
            trabajo.waitForFinished();
            // Queued behind the readings it would wait at least one answer
            // of a slow iPhone, a second.
            QVERIFY2(empezo < 900, qPrintable(QStringLiteral("%1 ms").arg(empezo.load())));
            QVERIFY(Detector::hilos().activeThreadCount() <= 2);
        }
        // One search reads the iPhones; those asked for meanwhile fold into
        // one more after it, never one each.
        QTRY_COMPARE_WITH_TIMEOUT(banco->llamadas(QStringLiteral("idevice_id")).size(), 1, 10000);
        QTest::qWait(1500);
        QCOMPARE(banco->llamadas(QStringLiteral("idevice_id")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(PruebaIPhonesLentos)
#include "tst_iphoneslentos.moc"
