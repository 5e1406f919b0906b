/*
 * Tests how external tools are started, fed, read, timed out and cancelled, using scripted fake
 * programs in place of the real ones. A typical test builds a Banco, installs fakes in it, gives
 * them a scenario of JSON steps, runs them through Ejecutor, and then compares both what the
 * caller received and what the fake recorded about its call. Streamed runs deliver lines and an
 * ending through callbacks, so those tests have to keep the event loop turning, while the static
 * calls block and return a result. The process environment is shared by the whole program, so
 * tests that change a variable put the earlier value back.
 */
#include "Banco.h"
#include "DiscoPequeno.h"
#include "EntornoFijo.h"

#include "core/Ejecutor.h"
#include "core/Herramientas.h"
#include "platform/Entorno.h"
#include "platform/TrabajoEnDisco.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

// What the tests below set as the desktop would (each row of
// formaDeLaSalida, the system's temporary folder): there before any thread,
// empty where the run has none, so that a test only replaces values.
void variablesDeLaPrueba()
{
    EntornoFijo::crear({"FORCE_COLOR", "CLICOLOR_FORCE", "TTY_COMPATIBLE", "COLUMNS", "LINES", "TERM", "NO_COLOR", "TMPDIR"});
}
// Qt runs this function during static initialisation, before main creates the application object
// and runs the first test.
Q_CONSTRUCTOR_FUNCTION(variablesDeLaPrueba)

} // namespace

// Qt Test calls each private slot as a test of its own, except that a slot ending in _data fills
// the table of rows for the slot of the same name. The helpers sit in the plain private section so
// that they are not run as tests.
class PruebaEjecutor : public QObject
{
    Q_OBJECT

private:
    // Gathers what the callbacks of one streamed run delivered, for the test to compare once the
    // run is over.
    struct Corrida
    {
        QStringList lineas;
        // The starting value equals none of the results compared below (-1, 0, 3, 9, 15), so an
        // ending that never came cannot pass for a real one.
        int estado = 12345;
        // A count rather than a flag, so that an ending reported twice is caught as well as one
        // that is missing.
        int finales = 0;
    };

    // Runs the fake tool as a streamed child and waits for its ending.
    Corrida lanzarYEsperar(Ejecutor &e, const QString &ruta, const QStringList &args = {})
    {
        // Both callbacks write to these locals by reference, so the method has to see the ending
        // before it returns.
        Corrida c;
        bool lineaTrasFinal = false;
        e.lanzar(ruta, args, [&](const QString &l) {
            if (c.finales)
                lineaTrasFinal = true;
            c.lineas << l;
        }, [&](int s) {
            c.estado = s;
            ++c.finales;
        });
        // The Qt Test macros leave with a bare return when they fail, which does not compile in a
        // method that returns a Corrida. Inside a void lambda the failure is still recorded, and
        // control carries on below. While it waits, the macro processes events, which lets the
        // callbacks run.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(c.finales > 0, 10000); }();
        // Keeps events flowing for a moment after the ending, so that a late line or a second
        // ending has time to show up before the result is handed back.
        QTest::qWait(50);
        [&] { QVERIFY(!lineaTrasFinal); }();
        return c;
    }

private Q_SLOTS:
    // Each row pairs the steps the fake plays with the lines the caller should receive. Text under
    // "crudo" carries its own line endings, or none, so a row controls exactly where the output
    // breaks.
    void lineas_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<QStringList>("esperadas");
        auto crudo = [](const char *t) { return QJsonObject{{QStringLiteral("crudo"), QString::fromUtf8(t)}}; };
        // A carriage return ends a line just as a newline does, so a progress counter that
        // rewrites itself arrives as three lines and not as one.
        QTest::newRow("retornos de carro") << QJsonArray{crudo("10%\r20%\r30%\n")}
                                           << QStringList{QStringLiteral("10%"), QStringLiteral("20%"), QStringLiteral("30%")};
        // The pause makes the two halves arrive in separate reads. The first read holds "primera
        // mi" with no line end, which must be kept until "tad\n" completes it as "primera mitad".
        QTest::newRow("linea partida en dos lecturas")
            << QJsonArray{crudo("primera mi"), QJsonObject{{QStringLiteral("dormir"), 0.3}}, crudo("tad\nsegunda\n")}
            << QStringList{QStringLiteral("primera mitad"), QStringLiteral("segunda")};
        // "dos" has no line end after it, so it can be delivered only once the output closes, and
        // still has to come before the ending.
        QTest::newRow("ultima sin fin de linea") << QJsonArray{crudo("una\ndos")}
                                                 << QStringList{QStringLiteral("una"), QStringLiteral("dos")};
        // Lines are trimmed at both ends and dropped if nothing is left: of the five written here,
        // just "  hola\t" survives, as "hola".
        QTest::newRow("blancos") << QJsonArray{crudo("\n   \n\t\n  hola\t\n\r\n")} << QStringList{QStringLiteral("hola")};
        // The two characters of a CRLF must not count as two lines with an empty one between them.
        QTest::newRow("crlf") << QJsonArray{crudo("a\r\nb\r\n")} << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // Standard error goes to the same line callback as standard output. The two are separate
        // streams, so the pause fixes which line comes first.
        QTest::newRow("error mezclado")
            << QJsonArray{crudo("fuera\n"), QJsonObject{{QStringLiteral("dormir"), 0.2}},
                          QJsonObject{{QStringLiteral("error"), QStringLiteral("fallo interno\n")}}}
            << QStringList{QStringLiteral("fuera"), QStringLiteral("fallo interno")};
        // The bytes ff and fe cannot occur in UTF-8, so that whole line is dropped, without
        // replacement characters. The row ends with an accented word to show that valid multibyte
        // text after it still gets through.
        QTest::newRow("no utf8 descartada")
            << QJsonArray{crudo("bien\n"), QJsonObject{{QStringLiteral("hex"), QStringLiteral("ff fe 0a")}}, crudo("también\n")}
            << QStringList{QStringLiteral("bien"), QStringLiteral("también")};
    }

    void lineas()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(QStringList, esperadas);
        Banco banco;
        banco.instalarFalsos({QStringLiteral("mvt-ios")});
        // A status other than zero shows that the fake's own exit code reaches the ending
        // callback.
        banco.escenario(QStringLiteral("mvt-ios"), QJsonArray{QJsonObject{{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), 3}}});
        Ejecutor e;
        const Corrida c = lanzarYEsperar(e, banco.bin() + QStringLiteral("/mvt-ios"));
        QCOMPARE(c.lineas, esperadas);
        QCOMPARE(c.estado, 3);
        QCOMPARE(c.finales, 1);
        QVERIFY(!e.enMarcha());
    }

    // A program that cannot start must still end its run in the usual way: one explanatory line,
    // then one ending with -1. The blocking calls report the same failure through an empty text,
    // or through arranco being false.
    void programaQueFalta()
    {
        Banco banco;
        Ejecutor e;
        const Corrida c = lanzarYEsperar(e, banco.bin() + QStringLiteral("/no-existe"));
        QCOMPARE(c.estado, -1);
        QCOMPARE(c.finales, 1);
        QCOMPARE(c.lineas.size(), 1);
        QVERIFY(c.lineas.first().startsWith(QStringLiteral("No se pudo arrancar: ")));
        // Longer than the prefix alone, so some reason has to follow it, whatever its wording or
        // language.
        QVERIFY(c.lineas.first().size() > QStringLiteral("No se pudo arrancar: ").size());
        QCOMPARE(Ejecutor::rapido(banco.bin() + QStringLiteral("/no-existe"), {}, 2), QString());
        const ResultadoProceso r = Ejecutor::correr(banco.bin() + QStringLiteral("/no-existe"), {}, 2);
        QVERIFY(!r.arranco);
        QCOMPARE(r.estado, -1);
    }

    // An environment set in entornoExtra serves a single launch. Two runs on the same Ejecutor
    // show that the second no longer sees it, and that PATH and PYTHONUNBUFFERED are imposed on
    // both.
    void entornoDeUnaVez()
    {
        Banco banco;
        banco.instalarFalsos({QStringLiteral("motor")});
        const QString motor = banco.recursos() + QStringLiteral("/motor/motor");
        Ejecutor e;
        QProcessEnvironment extra = QProcessEnvironment::systemEnvironment();
        extra.insert(QStringLiteral("CONFIRMADO"), QStringLiteral("SI"));
        // A useless PATH on purpose: the run must replace it with the search folders, even when
        // the caller supplies the environment.
        extra.insert(QStringLiteral("PATH"), QStringLiteral("/nada"));
        e.entornoExtra = extra;
        lanzarYEsperar(e, motor, {QStringLiteral("primera")});
        QVERIFY(!e.entornoExtra);
        lanzarYEsperar(e, motor, {QStringLiteral("segunda")});

        const auto llamadas = banco.llamadas(QStringLiteral("motor"));
        QCOMPARE(llamadas.size(), 2);
        const QString path = Herramientas::rutasBusqueda().join(QLatin1Char(':'));
        const QJsonObject primera = llamadas[0].value(QStringLiteral("entorno")).toObject();
        const QJsonObject segunda = llamadas[1].value(QStringLiteral("entorno")).toObject();
        QCOMPARE(primera.value(QStringLiteral("CONFIRMADO")).toString(), QStringLiteral("SI"));
        // isNull is false for a key that is absent from a JSON object, so this relies on the fake
        // recording an unset variable as an explicit null.
        QVERIFY(segunda.value(QStringLiteral("CONFIRMADO")).isNull());
        for (const auto &en : {primera, segunda}) {
            QCOMPARE(en.value(QStringLiteral("PATH")).toString(), path);
            QCOMPARE(en.value(QStringLiteral("PYTHONUNBUFFERED")).toString(), QStringLiteral("1"));
        }
    }

    // Covers the three states of a child's standard input in turn: text given before the launch,
    // text written while it runs, and none at all. The fake asks for two lines, and the same
    // scenario serves all three runs.
    void entradaEntregada()
    {
        Banco banco;
        banco.instalarFalsos({QStringLiteral("idevicebackup2")});
        banco.escenario(QStringLiteral("idevicebackup2"), QJsonArray{QJsonObject{
            {QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("crudo"), QStringLiteral("Enter backup password: ")}},
                                                 QJsonObject{{QStringLiteral("leer"), 2}}}}}});
        Ejecutor e;
        e.entradaExtra = QByteArray("secreta\nsecreta\n");
        lanzarYEsperar(e, banco.bin() + QStringLiteral("/idevicebackup2"), {QStringLiteral("-i")});
        auto llamadas = banco.llamadas(QStringLiteral("idevicebackup2"));
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(llamadas[0].value(QStringLiteral("entrada")).toArray(),
                 (QJsonArray{QStringLiteral("secreta"), QStringLiteral("secreta")}));

        // Written on demand while the child waits for it.
        banco.olvidarLlamadas();
        // Asks for the input to stay open after the launch, so that escribir can still reach the
        // child.
        e.entradaAbierta = true;
        Corrida c;
        e.lanzar(banco.bin() + QStringLiteral("/idevicebackup2"), {}, [&](const QString &l) {
            c.lineas << l;
        }, [&](int s) { c.estado = s; ++c.finales; });
        // Gives the child time to start and block on its read, so that the writes below meet a
        // program already waiting.
        QTest::qWait(300);
        QVERIFY(e.escribir("una\n"));
        QVERIFY(e.escribir("otra\n"));
        QTRY_COMPARE_WITH_TIMEOUT(c.finales, 1, 10000);
        llamadas = banco.llamadas(QStringLiteral("idevicebackup2"));
        QCOMPARE(llamadas[0].value(QStringLiteral("entrada")).toArray(), (QJsonArray{QStringLiteral("una"), QStringLiteral("otra")}));

        // Without any input the child reads the end at once instead of hanging.
        banco.olvidarLlamadas();
        // The same Ejecutor is used again without resetting entradaExtra or entradaAbierta, so
        // this also shows that neither carries over from the earlier launches.
        const Corrida sin = lanzarYEsperar(e, banco.bin() + QStringLiteral("/idevicebackup2"));
        QCOMPARE(sin.estado, 0);
        QVERIFY(!banco.llamadas(QStringLiteral("idevicebackup2"))[0].contains(QStringLiteral("entrada")));
    }

    // A cancelled run ends through the normal callback, once, with the number of the signal that
    // stopped the child. Cancelling with nothing running must have no effect on the launch that
    // follows.
    void cancelar()
    {
        Banco banco;
        banco.instalarFalsos({QStringLiteral("motor")});
        banco.escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{
            {QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("linea"), QStringLiteral("empiezo")}},
                                                 QJsonObject{{QStringLiteral("colgar"), true}}}}}});
        Ejecutor e;
        e.cancelar();   // nothing runs: nothing happens
        Corrida c;
        e.lanzar(banco.recursos() + QStringLiteral("/motor/motor"), {}, [&](const QString &l) { c.lineas << l; },
                 [&](int s) { c.estado = s; ++c.finales; });
        // Waiting for the first line makes sure the child is up and hanging before it is
        // cancelled.
        QTRY_COMPARE_WITH_TIMEOUT(c.lineas, QStringList{QStringLiteral("empiezo")}, 10000);
        e.cancelar();
        QTRY_COMPARE_WITH_TIMEOUT(c.finales, 1, 10000);
        // 15 is SIGTERM: the fake does not catch it here, so the first, polite signal is enough.
        QCOMPARE(c.estado, 15);
        QTest::qWait(100);
        QCOMPARE(c.finales, 1);
    }

    // idevicebackup2 answers SIGTERM with "Exiting..." and goes on spinning
    // at its password prompt: the cancel must still end it.
    void cancelarUnaHerramientaSorda()
    {
        Banco banco;
        banco.instalarFalsos({QStringLiteral("idevicebackup2")});
        banco.escenario(QStringLiteral("idevicebackup2"), QJsonArray{QJsonObject{
            {QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("sordo"), true}},
                                                 QJsonObject{{QStringLiteral("leer"), 1}},
                                                 QJsonObject{{QStringLiteral("error"), QStringLiteral("Enter old backup password: ")}},
                                                 QJsonObject{{QStringLiteral("colgar"), true}}}}}});
        Ejecutor e;
        Corrida c;
        e.entradaExtra = QByteArray("vieja\n");
        e.lanzar(banco.bin() + QStringLiteral("/idevicebackup2"), {QStringLiteral("-i"), QStringLiteral("changepw")},
                 [&](const QString &l) { c.lineas << l; }, [&](int s) { c.estado = s; ++c.finales; });
        // Once it has read its input it catches SIGTERM.
        QTRY_VERIFY_WITH_TIMEOUT(!banco.llamadas(QStringLiteral("idevicebackup2")).isEmpty()
                                     && banco.llamadas(QStringLiteral("idevicebackup2"))[0].contains(QStringLiteral("entrada")),
                                 10000);
        e.cancelar();
        QTRY_COMPARE_WITH_TIMEOUT(c.finales, 1, 10000);
        // The handler's word lands after the prompt, which ends no line.
        QVERIFY2(c.lineas.join(QLatin1Char('|')).contains(QStringLiteral("Exiting...")),
                 qPrintable(c.lineas.join(QLatin1Char('|'))));
        // 9 is SIGKILL, which a program cannot catch. It shows that the cancel went beyond the
        // SIGTERM answered above.
        QCOMPARE(c.estado, 9);
    }

    // Covers the blocking calls: rapido gives just the text of standard output, while correr also
    // tells apart status, error text and timeout. The first argument picks the scenario, and the
    // last entry, which names no arguments, serves "normal".
    void rapido()
    {
        Banco banco;
        banco.instalarFalsos({QStringLiteral("ideviceinfo")});
        banco.escenario(QStringLiteral("ideviceinfo"), QJsonArray{
            QJsonObject{{QStringLiteral("args"), QJsonArray{QStringLiteral("mudo")}},
                        {QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("colgar"), true}}}}},
            QJsonObject{{QStringLiteral("args"), QJsonArray{QStringLiteral("medio")}},
                        {QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("linea"), QStringLiteral("antes")}},
                                                             QJsonObject{{QStringLiteral("colgar"), true}}}}},
            QJsonObject{{QStringLiteral("args"), QJsonArray{QStringLiteral("raro")}},
                        {QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("hex"), QStringLiteral("41ff0a")}}}}},
            QJsonObject{{QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("crudo"), QStringLiteral("salida\n")}},
                                                             QJsonObject{{QStringLiteral("error"), QStringLiteral("ruido\n")}}}},
                        {QStringLiteral("estado"), 4}}});
        const QString tool = banco.bin() + QStringLiteral("/ideviceinfo");

        // The text comes back although the tool exits with 4, and without what it wrote to
        // standard error. A caller that needs to know about the failure has to use correr, as
        // below.
        QCOMPARE(Ejecutor::rapido(tool, {QStringLiteral("normal")}, 10), QStringLiteral("salida\n"));
        const ResultadoProceso r = Ejecutor::correr(tool, {QStringLiteral("normal")}, 10);
        QVERIFY(r.arranco);
        QVERIFY(!r.agotado);
        QCOMPARE(r.estado, 4);
        QCOMPARE(r.error, QStringLiteral("ruido\n"));
        QVERIFY(!r.bien());

        QElapsedTimer reloj;
        reloj.start();
        QCOMPARE(Ejecutor::rapido(tool, {QStringLiteral("mudo")}, 0.5), QString());
        // A loose bound that tolerates a slow machine, yet still proves that the half-second limit
        // cut the hanging tool short.
        QVERIFY(reloj.elapsed() < 5000);
        // Output written before the limit is kept: the tool prints "antes" and then hangs, so the
        // result is marked agotado but still carries that line.
        const ResultadoProceso agotado = Ejecutor::correr(tool, {QStringLiteral("medio")}, 1);
        QVERIFY(agotado.agotado);
        QCOMPARE(agotado.salida, QStringLiteral("antes\n"));

        // The bytes are an "A", an invalid ff and a newline. One bad byte empties the whole text,
        // rather than returning the readable part.
        QCOMPARE(Ejecutor::rapido(tool, {QStringLiteral("raro")}, 5), QString());
    }

    // Follows queFalta as tools appear one by one. It names packages, not programs, so one missing
    // program is enough to keep its package on the list.
    void herramientas()
    {
        Banco banco;
        QCOMPARE(Herramientas::queFalta(), (QStringList{QStringLiteral("libimobiledevice"), QStringLiteral("pymobiledevice3")}));
        QVERIFY(!Herramientas::todoListo());
        banco.instalarFalsos({QStringLiteral("ideviceinfo"), QStringLiteral("idevicebackup2"), QStringLiteral("pymobiledevice3")});
        // ideviceinfo and idevicebackup2 are there now, but idevice_id is not, so libimobiledevice
        // still counts as missing.
        QCOMPARE(Herramientas::queFalta(), QStringList{QStringLiteral("libimobiledevice")});
        banco.instalarFalsos({QStringLiteral("idevice_id")});
        QCOMPARE(Herramientas::queFalta(), QStringList());
        QVERIFY(Herramientas::todoListo());
        QCOMPARE(*Herramientas::ideviceID(), banco.bin() + QStringLiteral("/idevice_id"));
        QVERIFY(!Herramientas::localizar(QStringLiteral("mvt-ios")));

        // A file that is not executable is not a tool; the first folder wins.
        banco.escribirFichero(banco.recursos() + QStringLiteral("/motor/mvt-ios"), "#!/bin/sh\n");
        QVERIFY(!Herramientas::localizar(QStringLiteral("mvt-ios")));
        banco.instalarFalsos({QStringLiteral("mvt-ios")});
        // With the execute permission, the copy under motor becomes a tool and wins over the one
        // just installed in bin, because its folder is searched first.
        QFile::setPermissions(banco.recursos() + QStringLiteral("/motor/mvt-ios"), QFile::ReadOwner | QFile::ExeOwner);
        QCOMPARE(*Herramientas::localizar(QStringLiteral("mvt-ios")), banco.recursos() + QStringLiteral("/motor/mvt-ios"));
    }

    // Whatever the desktop's environment says about colour and terminal size
    // reaches no tool, by either way of running one: the readers expect the
    // plain output a tool gives on a pipe.
    void formaDeLaSalida_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("delEscritorio");
        QTest::addColumn<QString>("queLlega");   // empty: none
        QTest::newRow("color forzado") << "FORCE_COLOR" << "1" << "";
        QTest::newRow("color forzado a la antigua") << "CLICOLOR_FORCE" << "1" << "";
        QTest::newRow("consola compatible") << "TTY_COMPATIBLE" << "1" << "";
        QTest::newRow("ancho de la terminal") << "COLUMNS" << "200" << "";
        QTest::newRow("alto de la terminal") << "LINES" << "50" << "";
        // TERM is replaced rather than removed, so that a tool which looks it up finds a terminal
        // without colours.
        QTest::newRow("terminal de colores") << "TERM" << "xterm-256color" << "dumb";
        // The one row where the desktop says nothing and the run has to add the variable itself.
        QTest::newRow("sin color pedido") << "NO_COLOR" << "" << "1";
    }

    // Runs the tool four times with the variable set: blocking and streamed, each with the
    // inherited environment and with one passed by the caller. All four must see the same value,
    // so a caller's own environment gives no way round the rule.
    void formaDeLaSalida()
    {
        QFETCH(QString, variable);
        QFETCH(QString, delEscritorio);
        QFETCH(QString, queLlega);
        Banco banco;
        banco.instalarFalsos({QStringLiteral("mvt-ios")});
        const QString tool = banco.bin() + QStringLiteral("/mvt-ios");
        const QByteArray nombre = variable.toLatin1();
        const QByteArray antes = qgetenv(nombre.constData());
        // Set before systemEnvironment is read below, and before any run, so that inherited and
        // explicit environments both carry the desktop's value.
        qputenv(nombre.constData(), delEscritorio.toUtf8());

        QVERIFY(Ejecutor::correr(tool, {QStringLiteral("corre")}, 20).bien());
        QProcessEnvironment propio = QProcessEnvironment::systemEnvironment();
        propio.insert(variable, delEscritorio);
        QVERIFY(Ejecutor::correr(tool, {QStringLiteral("corre con entorno")}, 20, std::nullopt, propio).bien());
        Ejecutor e;
        QCOMPARE(lanzarYEsperar(e, tool, {QStringLiteral("lanza")}).estado, 0);
        e.entornoExtra = propio;
        QCOMPARE(lanzarYEsperar(e, tool, {QStringLiteral("lanza con entorno")}).estado, 0);

        // Put back before the recorded calls are compared, because a comparison that fails returns
        // from the method at once.
        qputenv(nombre.constData(), antes);
        const auto llamadas = banco.llamadas(QStringLiteral("mvt-ios"));
        QCOMPARE(llamadas.size(), 4);
        for (const QJsonObject &l : llamadas) {
            const QJsonValue v = l.value(QStringLiteral("entorno")).toObject().value(variable);
            if (queLlega.isEmpty())
                QVERIFY2(v.isNull(), qPrintable(textos(l.value(QStringLiteral("argv")).toArray()).join(' ') + ": " + v.toString()));
            else
                QCOMPARE(v.toString(), queLlega);
        }
    }

    // A tool started for a run that works in a held folder keeps its own
    // temporary files inside it, so that they go with the folder; any other
    // keeps the desktop's.
    void temporalesEnLaCarpeta()
    {
        Banco banco;
        banco.instalarFalsos({QStringLiteral("mvt-ios")});
        const QString tool = banco.bin() + QStringLiteral("/mvt-ios");
        const QString delEscritorio = banco.raiz() + QStringLiteral("/tmp-del-escritorio");
        QVERIFY(QDir().mkpath(delEscritorio));
        const QByteArray antes = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(delEscritorio));
        {
            CarpetaDeTrabajo carpeta(QStringLiteral("prueba"));
            QVERIFY(carpeta.valida());
            {
                // While this object lives, launches take the folder's temporary directory. The
                // inner block ends it before the third run, although the folder itself still
                // exists, so the effect is shown to depend on this object and not on the folder.
                const CarpetaDeTrabajo::ParaSusHijos paraElHijo(carpeta);
                QVERIFY(Ejecutor::correr(tool, {QStringLiteral("corre")}, 20).bien());
                Ejecutor e;
                QCOMPARE(lanzarYEsperar(e, tool, {QStringLiteral("lanza")}).estado, 0);
            }
            Ejecutor e;
            QCOMPARE(lanzarYEsperar(e, tool, {QStringLiteral("fuera")}).estado, 0);

            const auto llamadas = banco.llamadas(QStringLiteral("mvt-ios"));
            QCOMPARE(llamadas.size(), 3);
            const QString dentro = carpeta.ruta() + QStringLiteral("/.tmp");
            for (int i = 0; i < 3; ++i) {
                const QJsonObject entorno = llamadas[i].value(QStringLiteral("entorno")).toObject();
                // Calls are recorded in order: 0 and 1 ran inside the block, 2 after it.
                const QString esperada = i < 2 ? dentro : delEscritorio;
                QCOMPARE(llamadas[i].value(QStringLiteral("temporal")).toString(), esperada);
                // Inside, all three names point to the folder. Outside, TMPDIR keeps the desktop's
                // value and the other two are unset, which toString turns into an empty text. For
                // run 2, "TEMP" differs from "TMPDIR", so qstrcmp is not zero and an empty text is
                // expected.
                for (const char *v : {"TMPDIR", "TEMP", "TMP"})
                    QCOMPARE(entorno.value(QLatin1String(v)).toString(), i < 2 ? dentro : (qstrcmp(v, "TMPDIR") ? QString() : delEscritorio));
            }
            // Qt's permission flags use one hexadecimal digit per class of user, so 0x0077 covers
            // group and others. None of those bits may be set: the directory belongs to its owner
            // alone.
            QCOMPARE(QFileInfo(dentro).permissions() & 0x0077, QFileDevice::Permissions());
        }
        qputenv("TMPDIR", antes);
    }

    // Python, asked for a temporary folder, tries TMPDIR by writing a few
    // bytes there and, when the disk is full, goes on to the system's own,
    // where nothing removes what a killed run leaves. A tool of a held
    // folder keeps to that folder's, however full its disk is.
    void temporalesEnUnDiscoLleno()
    {
        Banco banco;
        banco.instalarFalsos({QStringLiteral("mvt-ios")});
        DiscoPequeno disco(banco.raiz() + QStringLiteral("/pequeno"), QStringLiteral("size=4m"));
        // Mounting a small disk depends on the machine, so where it is not possible the test is
        // skipped with the reason instead of failing.
        if (!disco.montado())
            QSKIP(qPrintable(disco.porQueNo()));
        // Has to come before the working folder is created, so that the folder lands on the small
        // disk.
        Entorno::ponerTemporalEnDisco(banco.raiz() + QStringLiteral("/pequeno/trabajo"));
        CarpetaDeTrabajo carpeta(QStringLiteral("prueba"));
        QVERIFY(carpeta.valida());
        QVERIFY(!carpeta.temporal().isEmpty());
        // The disk is filled only after the folder and its temporary directory exist, since
        // neither could be relied on to be created without free space.
        QVERIFY(disco.dejarLibres(0));
        {
            const CarpetaDeTrabajo::ParaSusHijos paraElHijo(carpeta);
            QVERIFY(Ejecutor::correr(banco.bin() + QStringLiteral("/mvt-ios"), {QStringLiteral("corre")}, 20).bien());
        }
        const auto llamadas = banco.llamadas(QStringLiteral("mvt-ios"));
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(llamadas[0].value(QStringLiteral("temporal")).toString(), carpeta.ruta() + QStringLiteral("/.tmp"));
    }

    // A tool's own workers end with its run, however the run ends: their
    // whole process group goes, not only the child that was started.
    void grupoEntero_data()
    {
        // The first column says how the run ends, the second whether the worker closes the
        // descriptors it inherited. A worker that keeps them holds the output pipe open after its
        // parent has gone, so a run that waited for the end of output would not finish.
        QTest::addColumn<QString>("como");
        QTest::addColumn<bool>("cerrarDescriptores");
        QTest::newRow("acaba bien") << "acaba" << true;
        QTest::newRow("acaba bien, descriptores heredados") << "acaba" << false;
        QTest::newRow("cancelada") << "cancela" << true;
        QTest::newRow("el ejecutor desaparece") << "destruye" << false;
        QTest::newRow("síncrona que acaba") << "correr" << true;
        QTest::newRow("síncrona con el tiempo agotado") << "agotar" << false;
    }

    void grupoEntero()
    {
        QFETCH(QString, como);
        QFETCH(bool, cerrarDescriptores);
        Banco banco;
        banco.instalarFalsos({QStringLiteral("motor")});
        const QJsonObject nieto{{QStringLiteral("nieto"), QJsonObject{{QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("colgar"), true}}}}}},
                                {QStringLiteral("cerrar_descriptores"), cerrarDescriptores}};
        const QJsonObject empiezo{{QStringLiteral("linea"), QStringLiteral("empiezo")}};
        // Only these three endings need a parent that is still running. In the other cases it
        // exits by itself after its line.
        const bool cuelga = como == QLatin1String("cancela") || como == QLatin1String("destruye") || como == QLatin1String("agotar");
        // The worker is started before the line is printed, so once "empiezo" arrives there is
        // already a worker to look for.
        QJsonArray pasos{nieto, empiezo};
        if (cuelga)
            pasos.append(QJsonObject{{QStringLiteral("colgar"), true}});
        banco.escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{QStringLiteral("pasos"), pasos}}});
        const QString motor = banco.recursos() + QStringLiteral("/motor/motor");
        // A worker left alive by a failure would sleep on for ever.
        const auto alFinal = qScopeGuard([&banco] {
            for (const qint64 pid : banco.nietos(QStringLiteral("motor")))
                ::kill(pid_t(pid), SIGKILL);
        });

        if (como == QLatin1String("correr") || como == QLatin1String("agotar")) {
            // The 3 seconds leave time for the worker to start before the limit cuts the run,
            // while 20 are ample for a parent that exits by itself.
            const ResultadoProceso r = Ejecutor::correr(motor, {}, como == QLatin1String("agotar") ? 3 : 20);
            QCOMPARE(r.agotado, como == QLatin1String("agotar"));
        } else {
            // Held by pointer so that the "destruye" row can destroy it while its child is still
            // running.
            auto e = std::make_unique<Ejecutor>();
            Corrida c;
            e->lanzar(motor, {}, [&](const QString &l) { c.lineas << l; }, [&](int s) { c.estado = s; ++c.finales; });
            QTRY_COMPARE(c.lineas, QStringList{QStringLiteral("empiezo")});
            // Waits until the worker's process number has been recorded, since without it the
            // check at the end would have nothing to look up.
            QTRY_COMPARE(banco.nietos(QStringLiteral("motor")).size(), 1);
            if (como == QLatin1String("cancela"))
                e->cancelar();
            // With the Ejecutor gone no ending is awaited, and the worker's death is what remains
            // to be checked. In the other rows the ending must arrive first.
            if (como == QLatin1String("destruye"))
                e.reset();
            else
                QTRY_COMPARE(c.finales, 1);
        }
        const QList<qint64> nietos = banco.nietos(QStringLiteral("motor"));
        QCOMPARE(nietos.size(), 1);
        // Retried for a while, because a signalled process does not disappear at the very instant
        // the run ends.
        QTRY_VERIFY2(!Banco::vivo(nietos.first()), qPrintable(como));
    }

    void rutasReales()
    {
        // Without a test list: resources first, then the fixed folders.
        Entorno::restablecer();
        Herramientas::olvidar();
        const QStringList rutas = Herramientas::rutasBusqueda();
        // Checked first because the comparison below counts back four places from the end of the
        // list.
        QVERIFY(rutas.size() >= 4);
        QCOMPARE(rutas.mid(rutas.size() - 4),
                 (QStringList{QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin"),
                              QDir::homePath() + QStringLiteral("/.local/bin"), QStringLiteral("/usr/bin")}));
    }
};

// Creates an application object without a graphical interface, which is enough for the event loop
// that child processes and timed waits need, and lets the tests run with no display. The include
// after it brings in the generated code for the Q_OBJECT class defined in this source.
QTEST_GUILESS_MAIN(PruebaEjecutor)
#include "tst_ejecutor.moc"
