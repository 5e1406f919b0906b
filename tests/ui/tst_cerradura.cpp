/*
 * Exercises the lock's life: created closed, opened by a scripted password check, closed by hand
 * or after idle time, and the lock-free confirmation that asks for the same password. Each test
 * gets a fresh fake clock and scripted authenticator, installed together with a password prompt
 * before any lock is built. A test sets the script first, then calls the lock and lets the event
 * loop run until the answer lands. It then compares the lock's state, its change notices and what
 * the prompt and the authenticator were given. Idle time comes from moving the clock, not from
 * waiting.
 */
#include "AutenticadorGuionado.h"
#include "Banco.h"

#include "platform/Autenticador.h"
#include "ui/Cerradura.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>


// Both types travel through QTest::addColumn and QFETCH, which need them known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(Autenticador::Resultado)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// What the lock published at one change notice.
struct Foto
{
    bool abierta;
    bool comprobando;
    // Copied at the notice, so a reason that a later step clears or sets still shows here as it
    // stood then.
    std::optional<QString> motivoFallo;
};

} // namespace

class PruebaCerradura : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Answers a password prompt left open by `esperar`.
    void contestar();

private:
    std::unique_ptr<Banco> banco;
    // Shared with the global authenticator: the tests keep this handle to script the next answer
    // and to read back which passwords arrived.
    std::shared_ptr<AutenticadorGuionado> autenticador;
    // How the scripted prompt answers: a password, or none for a closed prompt.
    std::optional<QString> respuesta;
    // Read when a prompt starts, not when the prompt function is installed, so a test must set it
    // before the call that leads to the prompt.
    bool esperar = false;
    QStringList motivos;

    // The reason is noted before the wait, so `motivos` counts a prompt that is still open.
    // `respuesta` is read only after it, so the value that counts is the one set when `contestar`
    // fires. A lambda's captures live in the closure and not in the coroutine's frame, so a test
    // that leaves a prompt open has to answer it before cleanup() replaces the function.
    void preguntarAsi()
    {
        Cerradura::ponerPedirContrasena([this](QString motivo) -> QCoro::Task<std::optional<QString>> {
            motivos << motivo;
            if (esperar)
                co_await qCoro(this, &PruebaCerradura::contestar);
            co_return respuesta;
        });
    }

    // Records every change notice of the lock with what it published then.
    static std::shared_ptr<QList<Foto>> seguir(Cerradura &c)
    {
        auto fotos = std::make_shared<QList<Foto>>();
        // The lock is also the context object, so the connection ends with it and the captured
        // reference is never used after the lock is gone. The list is shared, so it outlives this
        // function.
        QObject::connect(&c, &Cerradura::cambiado, &c, [fotos, &c] {
            fotos->append({c.abierta(), c.comprobando(), c.motivoFallo()});
        });
        return fotos;
    }

    // Sets both result and password itself, so it also works after a rejected attempt. It needs a
    // configured password, the prompt still installed and `esperar` off; otherwise the lock would
    // not open this way within the wait.
    void abrirConContrasena(Cerradura &c)
    {
        autenticador->resultado = Autenticador::Resultado::Aceptada;
        respuesta = QStringLiteral("buena");
        c.abrir();
        QTRY_VERIFY(c.abierta());
        QVERIFY(!c.comprobando());
    }

private Q_SLOTS:
    // A new authenticator per test, or per data row, starts the counts of queries and received
    // passwords afresh. The flags are reset because they belong to the test object, which lives
    // through all the tests.
    void init()
    {
        banco = std::make_unique<Banco>();
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        respuesta.reset();
        esperar = false;
        motivos.clear();
        preguntarAsi();
    }

    // The prompt and the authenticator are global to the process, so they are taken out here.
    // Locks local to a test are already destroyed by then.
    void cleanup()
    {
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        banco.reset();
    }

    void alCrear()
    {
        // Read before the lock exists: the exact comparison below relies on the fake clock
        // standing still between the two.
        const QDateTime t0 = banco->hora();
        Cerradura c;
        QVERIFY(!c.abierta());
        QVERIFY(!c.comprobando());
        QVERIFY(!c.motivoFallo());
        QCOMPARE(c.ultimoUso(), t0);
        auto *vigilante = c.findChild<QTimer *>(QStringLiteral("vigilante"));
        QVERIFY(vigilante);
        QVERIFY(vigilante->isActive());
        QVERIFY(!vigilante->isSingleShot());
        // With a look every 30 s and a limit of 300 s, an unused lock closes at the first tick
        // past the limit, so somewhere between 300 and about 330 s.
        QCOMPARE(vigilante->interval(), 30 * 1000);
    }

    void abrir_data()
    {
        QTest::addColumn<bool>("configurada");
        QTest::addColumn<bool>("hayQuienPregunte");
        QTest::addColumn<std::optional<QString>>("clave");
        QTest::addColumn<Autenticador::Resultado>("resultado");
        QTest::addColumn<bool>("abierta");
        QTest::addColumn<std::optional<QString>>("motivo");

        using R = Autenticador::Resultado;
        const std::optional<QString> ninguno;
        const std::optional<QString> fallo = QStringLiteral("No se pudo comprobar. Inténtalo otra vez.");
        const std::optional<QString> clave = QStringLiteral("contraseña ñ");
        QTest::newRow("aceptada") << true << true << clave << R::Aceptada << true << ninguno;
        // The authenticator would accept here, and in the row where nobody asks: the lock stays
        // closed because no password ever reaches it. Cancelling leaves no reason, whereas having
        // no prompt counts as a failed check.
        QTest::newRow("cancelada") << true << true << ninguno << R::Aceptada << false << ninguno;
        QTest::newRow("rechazada") << true << true << clave << R::Rechazada << false << fallo;
        QTest::newRow("no disponible") << true << true << clave << R::NoDisponible << false << fallo;
        QTest::newRow("nadie pregunta") << true << false << clave << R::Aceptada << false << fallo;
        // The one row that ends open and with a reason: with nothing to check against, the lock
        // opens and says why it did not ask.
        QTest::newRow("sin configurar") << false << true << clave << R::Aceptada << true
                                        << std::optional<QString>(QStringLiteral("Este ordenador no tiene huella ni contraseña configuradas."));
    }

    void abrir()
    {
        QFETCH(bool, configurada);
        QFETCH(bool, hayQuienPregunte);
        QFETCH(std::optional<QString>, clave);
        QFETCH(Autenticador::Resultado, resultado);
        QFETCH(bool, abierta);
        QFETCH(std::optional<QString>, motivo);

        autenticador->hayContrasena = configurada;
        autenticador->resultado = resultado;
        respuesta = clave;
        if (!hayQuienPregunte)
            Cerradura::ponerPedirContrasena(nullptr);

        Cerradura c;
        // Moves the clock 100 s past the creation time, so `ultimoUso` can equal `respondida` only
        // if the attempt itself counted as use. That holds for the rejected and cancelled rows
        // too.
        banco->avanzar(100);
        const QDateTime respondida = banco->hora();
        const auto fotos = seguir(c);
        QSignalSpy cerradas(&c, &Cerradura::cerrada);
        c.abrir();
        // The check itself and its answer, or the opening alone when there
        // is nothing to ask.
        const int avisos = configurada ? 2 : 1;
        QTRY_COMPARE(fotos->size(), avisos);
        // The count has been reached; this pause gives a surplus notice time to arrive and spoil
        // the second comparison.
        QTest::qWait(50);
        QCOMPARE(fotos->size(), avisos);

        QCOMPARE(c.abierta(), abierta);
        QCOMPARE(c.motivoFallo(), motivo);
        QVERIFY(!c.comprobando());
        QCOMPARE(cerradas.count(), 0);
        if (configurada) {
            QVERIFY(fotos->at(0).comprobando);
            QVERIFY(!fotos->at(0).abierta);
            QVERIFY(!fotos->at(0).motivoFallo);
            QCOMPARE(c.ultimoUso(), respondida);
        } else {
            QVERIFY(!fotos->at(0).comprobando);
        }

        const bool preguntado = configurada && hayQuienPregunte;
        QCOMPARE(motivos, preguntado ? QStringList{QStringLiteral("abrir Brezal")} : QStringList{});
        // A password reaches the authenticator only if somebody asked and the prompt was not
        // cancelled. The non-ASCII text also shows that it arrives unchanged.
        const bool comprobada = preguntado && clave;
        QCOMPARE(autenticador->recibidas(), comprobada ? QStringList{*clave} : QStringList{});
    }

    void nuevoIntentoBorraElFallo()
    {
        Cerradura c;
        autenticador->resultado = Autenticador::Resultado::Rechazada;
        respuesta = QStringLiteral("mala");
        c.abrir();
        QTRY_VERIFY(c.motivoFallo());

        // Holding the second prompt open makes the middle state visible: the old reason must go
        // when the new attempt starts, not when it succeeds.
        esperar = true;
        autenticador->resultado = Autenticador::Resultado::Aceptada;
        respuesta = QStringLiteral("buena");
        c.abrir();
        QTRY_VERIFY(c.comprobando());
        QVERIFY(!c.motivoFallo());
        QVERIFY(!c.abierta());
        Q_EMIT contestar();
        QTRY_VERIFY(c.abierta());
        QVERIFY(!c.motivoFallo());
        QCOMPARE(autenticador->recibidas(), (QStringList{QStringLiteral("mala"), QStringLiteral("buena")}));
    }

    void unaSolaComprobacionALaVez()
    {
        Cerradura c;
        esperar = true;
        respuesta = QStringLiteral("buena");
        c.abrir();
        QTRY_VERIFY(c.comprobando());
        // Calls made during a check are dropped, not queued: one prompt and one query remain after
        // all three.
        c.abrir();
        c.abrir();
        QTest::qWait(50);
        QCOMPARE(motivos.size(), 1);
        QCOMPARE(autenticador->consultas.load(), 1);

        // Closing now does not call off the check under way.
        c.cerrarAhora();
        Q_EMIT contestar();
        QTRY_VERIFY(c.abierta());
        QCOMPARE(autenticador->recibidas().size(), 1);

        // Once answered, the next call asks again.
        c.cerrarAhora();
        c.abrir();
        // `contestar` is lost if nobody listens yet. The prompt notes its reason and starts
        // waiting without a turn of the event loop in between, so a count of 2 means it is ready.
        QTRY_COMPARE(motivos.size(), 2);
        Q_EMIT contestar();
        QTRY_VERIFY(c.abierta());
    }

    void ningunaSegundaConsultaMientrasSeAveriguaSiHayContrasena()
    {
        Cerradura c;
        autenticador->retener = true;
        respuesta = QStringLiteral("buena");
        c.abrir();
        QTRY_COMPARE(autenticador->consultas.load(), 1);
        c.abrir();
        QTest::qWait(50);
        // One release for each `abrir` call: had the second call started a query of its own, it
        // would get through as well and show in the counts below.
        autenticador->soltar();
        autenticador->soltar();
        QTRY_VERIFY(c.abierta());
        QTest::qWait(50);
        QCOMPARE(autenticador->consultas.load(), 1);
        QCOMPARE(motivos.size(), 1);
    }

    void destruidaMientrasPregunta()
    {
        auto *c = new Cerradura;
        esperar = true;
        respuesta = QStringLiteral("buena");
        c->abrir();
        QTRY_COMPARE(motivos.size(), 1);
        // Destroying the lock does not call off its prompt: the password given afterwards still
        // goes to the authenticator.
        delete c;
        Q_EMIT contestar();
        // The answer finds no lock and touches nothing.
        QTRY_COMPARE(autenticador->recibidas().size(), 1);
        QTest::qWait(50);
    }

    void cerrarAhora()
    {
        Cerradura c;
        autenticador->resultado = Autenticador::Resultado::Rechazada;
        respuesta = QStringLiteral("mala");
        c.abrir();
        QTRY_VERIFY(c.motivoFallo());
        abrirConContrasena(c);
        const QDateTime uso = c.ultimoUso();

        QSignalSpy cambios(&c, &Cerradura::cambiado);
        QSignalSpy cerradas(&c, &Cerradura::cerrada);
        // The 20 s make the next check mean something: closing must leave the time of last use
        // alone. A second close then finds the lock closed and sends no signal.
        banco->avanzar(20);
        c.cerrarAhora();
        QVERIFY(!c.abierta());
        QCOMPARE(c.ultimoUso(), uso);
        QCOMPARE(cambios.count(), 1);
        QCOMPARE(cerradas.count(), 1);

        c.cerrarAhora();
        QCOMPARE(cambios.count(), 1);
        QCOMPARE(cerradas.count(), 1);
    }

    void cerrarAhoraConservaElMotivo()
    {
        Cerradura c;
        autenticador->hayContrasena = false;
        c.abrir();
        QTRY_VERIFY(c.abierta());
        c.cerrarAhora();
        QCOMPARE(c.motivoFallo(), std::optional<QString>(Cerradura::textoSinAutenticacion()));
    }

    void inactividad_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("abierta");
        QTest::newRow("recien usada") << qint64(0) << true;
        QTest::newRow("299 s") << qint64(299'000) << true;
        // The limit itself is still open: 300 000 ms keeps the lock open and 300 001 ms closes it.
        QTest::newRow("300 s justos") << qint64(300'000) << true;
        QTest::newRow("300 s y un poco") << qint64(300'001) << false;
        QTest::newRow("301 s") << qint64(301'000) << false;
        QTest::newRow("una hora") << qint64(3'600'000) << false;
    }

    void inactividad()
    {
        QFETCH(qint64, ms);
        QFETCH(bool, abierta);
        Cerradura c;
        abrirConContrasena(c);
        const auto fallo = c.motivoFallo();
        QSignalSpy cerradas(&c, &Cerradura::cerrada);
        // Set from the lock's own last use, so `ms` is exactly the idle time that `vigilar` sees.
        banco->ponerHora(c.ultimoUso().addMSecs(ms));
        c.vigilar();
        QCOMPARE(c.abierta(), abierta);
        QCOMPARE(cerradas.count(), abierta ? 0 : 1);
        QCOMPARE(c.motivoFallo(), fallo);
        QVERIFY(!c.comprobando());
    }

    void usoAplazaElCierre()
    {
        Cerradura c;
        abrirConContrasena(c);
        banco->avanzar(290);
        c.marcarUso();
        // 580 s after opening but only 290 s after the marked use, so it stays open. The 11 s more
        // make 301 s, which also shows that `vigilar` does not count as use.
        banco->avanzar(290);
        c.vigilar();
        QVERIFY(c.abierta());
        banco->avanzar(11);
        c.vigilar();
        QVERIFY(!c.abierta());
    }

    void cadaCerraduraMideSuUso()
    {
        Cerradura ventana;
        Cerradura selector;
        abrirConContrasena(ventana);
        abrirConContrasena(selector);
        banco->avanzar(200);
        selector.marcarUso();
        // `ventana` has now been idle for 200 + 101 = 301 s and closes, while `selector` has been
        // idle for only 101 s since its marked use.
        banco->avanzar(101);
        ventana.vigilar();
        selector.vigilar();
        QVERIFY(!ventana.abierta());
        QVERIFY(selector.abierta());
    }

    void cerradaNoCambiaConElVigilante()
    {
        Cerradura c;
        QSignalSpy cambios(&c, &Cerradura::cambiado);
        banco->avanzar(3600);
        c.vigilar();
        QVERIFY(!c.abierta());
        QCOMPARE(cambios.count(), 0);
    }

    void elVigilanteCierra()
    {
        Cerradura c;
        abrirConContrasena(c);
        // `vigilar` is not called here, so only the timer's own tick can close the lock.
        banco->avanzar(301);
        auto *vigilante = c.findChild<QTimer *>(QStringLiteral("vigilante"));
        QVERIFY(vigilante);
        // The same timer, made quick, so the test needs not wait half a minute.
        vigilante->setInterval(5);
        QTRY_VERIFY(!c.abierta());
    }

    void sinAutenticacionReabreSinPreguntar()
    {
        autenticador->hayContrasena = false;
        Cerradura c;
        c.abrir();
        QTRY_VERIFY(c.abierta());
        banco->avanzar(301);
        c.vigilar();
        QVERIFY(!c.abierta());
        QCOMPARE(c.motivoFallo(), std::optional<QString>(Cerradura::textoSinAutenticacion()));

        // Opened again at once, as the lock screen does when it shows: the
        // opening counts as use, so it is not closed again at the next tick.
        c.abrir();
        QTRY_VERIFY(c.abierta());
        // 331 s since the first opening but 30 s since the second, so it stays open only if
        // opening without a password renews the time of last use.
        banco->avanzar(30);
        c.vigilar();
        QVERIFY(c.abierta());
        QVERIFY(motivos.isEmpty());
        QVERIFY(autenticador->recibidas().isEmpty());
    }

    void confirmar_data()
    {
        QTest::addColumn<bool>("configurada");
        QTest::addColumn<bool>("hayQuienPregunte");
        QTest::addColumn<std::optional<QString>>("clave");
        QTest::addColumn<Autenticador::Resultado>("resultado");
        QTest::addColumn<bool>("confirmada");

        using R = Autenticador::Resultado;
        const std::optional<QString> clave = QStringLiteral("la buena");
        QTest::newRow("aceptada") << true << true << clave << R::Aceptada << true;
        QTest::newRow("cancelada") << true << true << std::optional<QString>() << R::Aceptada << false;
        QTest::newRow("rechazada") << true << true << clave << R::Rechazada << false;
        QTest::newRow("no disponible") << true << true << clave << R::NoDisponible << false;
        QTest::newRow("nadie pregunta") << true << false << clave << R::Aceptada << false;
        // The rejecting result goes unused: with no password configured, the confirmation is
        // granted without asking.
        QTest::newRow("sin configurar") << false << true << clave << R::Rechazada << true;
    }

    void confirmar()
    {
        QFETCH(bool, configurada);
        QFETCH(bool, hayQuienPregunte);
        QFETCH(std::optional<QString>, clave);
        QFETCH(Autenticador::Resultado, resultado);
        QFETCH(bool, confirmada);

        autenticador->hayContrasena = configurada;
        autenticador->resultado = resultado;
        respuesta = clave;
        if (!hayQuienPregunte)
            Cerradura::ponerPedirContrasena(nullptr);

        // A lock that is around is left as it was.
        Cerradura c;
        QSignalSpy cambios(&c, &Cerradura::cambiado);
        const QDateTime uso = c.ultimoUso();
        banco->avanzar(60);

        const QString motivo = QStringLiteral("borrar del iPhone las fotos ya copiadas");
        // waitFor runs the event loop until the task ends, so `esperar` must be off here: nothing
        // would answer an open prompt.
        QCOMPARE(QCoro::waitFor(Cerradura::confirmar(motivo)), confirmada);
        const bool preguntado = configurada && hayQuienPregunte;
        QCOMPARE(motivos, preguntado ? QStringList{motivo} : QStringList{});
        QCOMPARE(autenticador->recibidas(), preguntado && clave ? QStringList{*clave} : QStringList{});

        QCOMPARE(cambios.count(), 0);
        QVERIFY(!c.abierta());
        QVERIFY(!c.motivoFallo());
        QCOMPARE(c.ultimoUso(), uso);
    }

    void confirmarPreguntaCadaVez()
    {
        respuesta = QStringLiteral("la buena");
        QVERIFY(QCoro::waitFor(Cerradura::confirmar(QStringLiteral("reiniciar tu iPhone"))));
        QVERIFY(QCoro::waitFor(Cerradura::confirmar(QStringLiteral("apagar tu iPhone"))));
        QCOMPARE(motivos, (QStringList{QStringLiteral("reiniciar tu iPhone"), QStringLiteral("apagar tu iPhone")}));
        // An earlier yes is not remembered: each confirmation queries and prompts anew.
        QCOMPARE(autenticador->consultas.load(), 2);
    }

    void confirmarNoEsperaALaCerradura()
    {
        // A confirmation may run while an unlock check waits for its answer.
        Cerradura c;
        esperar = true;
        respuesta = QStringLiteral("la buena");
        c.abrir();
        QTRY_VERIFY(c.comprobando());
        // Affects only prompts that start from now on. One already waiting has passed this test
        // and goes on waiting for `contestar`, while the confirmation's own is answered at once.
        esperar = false;
        QVERIFY(QCoro::waitFor(Cerradura::confirmar(QStringLiteral("desinstalar la app"))));
        QVERIFY(c.comprobando());
        Q_EMIT contestar();
        QTRY_VERIFY(c.abierta());
    }
};

// Runs with a QCoreApplication: the lock needs an event loop for its timer and coroutines, but no
// windows.
QTEST_GUILESS_MAIN(PruebaCerradura)
#include "tst_cerradura.moc"
