#include "AlmacenEnMemoria.h"
#include "Banco.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "tasks/Telegram.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kServicio = QStringLiteral("es.brezal.copia");
constexpr int kPlazo = 1500;

QJsonObject linea(const QString &t) { return {{QStringLiteral("linea"), t}}; }

// The longest time the GUI thread went without turning its event loop.
class Latido : public QObject
{
public:
    Latido()
    {
        reloj.setInterval(5);
        connect(&reloj, &QTimer::timeout, this, [this] {
            const qint64 hueco = desde.restart();
            if (midiendo)
                peor = std::max(peor, hueco);
        });
        desde.start();
        reloj.start();
    }
    qint64 peor = 0;
    bool midiendo = true;

private:
    QTimer reloj;
    QElapsedTimer desde;
};

} // namespace

// A secret store that never answers, as a keyring daemon that hangs: every
// caller that asks it from the GUI thread goes on, the window keeps turning,
// and what depended on the answer shows its state once the time-out passes.
class PruebaLlaveroCallado : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::shared_ptr<AlmacenEnMemoria> almacen;

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        Llavero::ponerPlazo(kPlazo);
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), QStringLiteral("idevicebackup2")});
        banco->escenario(QStringLiteral("idevicebackup2"), QJsonArray{QJsonObject{
            {QStringLiteral("pasos"), QJsonArray{linea(QStringLiteral("Restore Successful."))}}}});
    }

    void cleanup()
    {
        // The threads held by the store go back to work and end.
        almacen->hablar();
        Llavero::hilos().waitForDone(10000);
        Llavero::ponerPlazo(0);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // A question still out to a store that has since been replaced answers
    // nothing about the new one: neither to a later asker nor in what is known.
    void unAlmacenNuevoNoHeredaRespuestasDelAnterior()
    {
        almacen->callar();
        std::optional<bool> vieja;
        QObject dueno;
        Llavero::hayClaveLuego(&dueno, kA, [&](bool hay) { vieja = hay; });
        QTRY_COMPARE(almacen->esperando(), 1);

        auto nuevo = std::make_shared<AlmacenEnMemoria>();
        nuevo->poner(kServicio, kA, QByteArrayLiteral("Secreta-99"));
        Llavero::ponerAlmacen(nuevo);
        Llavero::ponerPlazo(60000);
        std::optional<bool> actual;
        Llavero::hayClaveLuego(&dueno, kA, [&](bool hay) { actual = hay; });
        // The first store wakes and answers "no" for the account it was asked about.
        almacen->hablar();
        QTRY_VERIFY(vieja.has_value());
        QTRY_VERIFY(actual.has_value());
        QCOMPARE(*actual, true);
        QCOMPARE(Llavero::hayClaveSabida(kA), std::optional<bool>(true));
    }

    void nadaSeCongela()
    {
        IPhoneFalso ana;
        ana.udid = kA;
        ana.nombre = QStringLiteral("Ana");
        banco->conectarIPhones({ana});
        Modelo m;
        QSignalSpy busqueda(&m, &Modelo::busquedaTerminada);
        QVERIFY(esperar(busqueda));
        QTRY_VERIFY_WITH_TIMEOUT(!m.tarea().enMarcha(), 10000);
        QSettings().setValue(QStringLiteral("avisarTelegram"), true);

        almacen->callar();
        Latido latido;
        // Measured while every caller waits on the store, up to its time-out;
        // what each does with the answer afterwards (start a tool) is its own.
        QTimer::singleShot(kPlazo - 100, &latido, [&latido] { latido.midiendo = false; });
        QElapsedTimer reloj;
        reloj.start();

        m.pedirCopia();
        std::optional<QString> telegram;
        Telegram::enviar(QStringLiteral("hola"), [&](const std::optional<QString> &e) { telegram = e.value_or(QString()); });
        std::optional<Llavero::Guardado> guardado;
        Llavero::guardarLuego(&m, QStringLiteral("x"), kA, [&](const Llavero::Guardado &g) { guardado = g; });
        Tarea otra;
        QVERIFY(otra.restaurarCopia(kA, banco->raiz()));

        QTRY_VERIFY_WITH_TIMEOUT(m.pidiendoClave(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(telegram.has_value() && guardado.has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!otra.enMarcha(), 10000);
        const qint64 tardado = reloj.elapsed();
        QVERIFY(almacen->esperando() >= 1);

        // Each answer came after the time-out, as a failure: no password
        // known, whether a bot is set up not known, nothing stored; the
        // restore went on without one.
        QVERIFY2(tardado >= kPlazo, qPrintable(QString::number(tardado)));
        QCOMPARE(*telegram, Telegram::textoSinLlavero());
        QVERIFY(!*guardado);
        QCOMPARE(Llavero::porQueNo(*guardado), QStringLiteral("El llavero del sistema no ha contestado a tiempo."));
        QCOMPARE(otra.terminadaBien(), std::optional<bool>(true));
        const auto restauraciones = banco->llamadas(QStringLiteral("idevicebackup2"));
        QCOMPARE(restauraciones.size(), 1);
        QVERIFY(!textos(restauraciones[0].value("argv").toArray()).contains(QStringLiteral("-i")));
        // A GUI thread that waited on the store would stop for the whole
        // time-out; a busy machine only delays a turn now and then.
        QVERIFY2(latido.peor < kPlazo / 2, qPrintable(QStringLiteral("%1 ms").arg(latido.peor)));
    }

    // What is known about an account is kept until a password is stored or
    // cleared: the store is asked once, not at every look.
    void loSabidoSeGuarda()
    {
        almacen->poner(kServicio, kA, "clave");
        QObject dueno;
        QCOMPARE(Llavero::hayClaveSabida(kA), std::nullopt);
        std::optional<bool> hay;
        Llavero::hayClaveLuego(&dueno, kA, [&](bool h) { hay = h; });
        QTRY_COMPARE_WITH_TIMEOUT(hay, std::optional<bool>(true), 5000);
        QCOMPARE(Llavero::hayClaveSabida(kA), std::optional<bool>(true));

        // Answered from what is known, at once, even with the store gone quiet.
        almacen->callar();
        hay.reset();
        Llavero::hayClaveLuego(&dueno, kA, [&](bool h) { hay = h; });
        QCOMPARE(hay, std::optional<bool>(true));
        almacen->hablar();

        QSignalSpy avisos(&Llavero::avisos(), &Llavero::Avisos::cambiado);
        bool borrado = false;
        Llavero::borrarLuego(&dueno, kA, [&] { borrado = true; });
        QTRY_VERIFY_WITH_TIMEOUT(borrado, 5000);
        QCOMPARE(Llavero::hayClaveSabida(kA), std::optional<bool>(false));
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 1, 5000);
        QCOMPARE(avisos[0][0].toString(), kA);

        // A store that fails says nothing about the account.
        almacen->rechazaLeer = true;
        Llavero::ponerAlmacen(almacen);
        hay.reset();
        Llavero::hayClaveLuego(&dueno, kA, [&](bool h) { hay = h; });
        QTRY_VERIFY_WITH_TIMEOUT(hay.has_value(), 5000);
        QCOMPARE(*hay, false);
        QCOMPARE(Llavero::hayClaveSabida(kA), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(PruebaLlaveroCallado)
#include "tst_llaverocallado.moc"
