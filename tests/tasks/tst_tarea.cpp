/*
 * Exercises the life of a Tarea from start to end: its counters and time estimates, the log, the
 * journal entry it opens and closes, and the child processes it runs. Pure calculations are
 * checked through data tables; the run tests play scenarios on fake programs installed by Banco
 * and wait in the event loop for the endings. Much of the rest is about separation between runs,
 * where a run id decides whether a late line or ending still counts. The journal is shared by the
 * whole process, so init and cleanup reset it.
 */
#include "Banco.h"

#include "tasks/Actividad.h"
#include "tasks/Desvelador.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <memory>

#include <signal.h>

using Estado = Actividad::Estado;

// Reaches the start routine and the run-id helpers as the task's own
// operations do.
class TareaDePrueba : public Tarea
{
public:
    using Tarea::Arranque;
    using Tarea::empezarCorrida;
    using Tarea::ejecutor;
    using Tarea::finalDe;
    using Tarea::lineasDe;
    using Tarea::ponerEnMarcha;
};

namespace {

// The confirmation a run might inherit: there before any thread, emptied,
// so that a test only replaces its value.
void variablesDeLaPrueba()
{
    qputenv("CONFIRMADO", QByteArray());
}
// Runs during static initialisation, before main, so the variable exists by the time the
// application object is created.
Q_CONSTRUCTOR_FUNCTION(variablesDeLaPrueba)

QJsonObject linea(const QString &t) { return {{QStringLiteral("linea"), t}}; }
QJsonObject json(const QJsonObject &o) { return {{QStringLiteral("json"), o}}; }
QJsonObject dormir(double s) { return {{QStringLiteral("dormir"), s}}; }
QJsonObject colgar() { return {{QStringLiteral("colgar"), true}}; }

// One run of a fake program: the steps it plays and the status it then exits with. The prefix,
// added when given, ties the case to calls whose arguments begin with it, as cancelarYEmpezarOtra
// does with a and b.
QJsonObject caso(const QJsonArray &pasos, int estado = 0, const QStringList &prefijo = {})
{
    QJsonObject c{{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), estado}};
    if (!prefijo.isEmpty())
        c.insert(QStringLiteral("prefijo"), QJsonArray::fromStringList(prefijo));
    return c;
}

// Signal 0 delivers nothing and just tests whether the process can be signalled. The check on pid
// comes first because kill gives 0 and negative numbers another meaning, process groups, and 0
// would report the test itself as alive.
bool vivo(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

} // namespace

class PruebaTarea : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Banco> banco;

    // What an engine run handed back to its operation, in order.
    struct Escucha
    {
        QStringList sucesos;
        QList<Motor::Aviso> avisos;
        int finales = 0;
        int estado = 12345;

        // The returned callback captures this object by address, so an Escucha must not be copied
        // or moved between making the callbacks and the end of the run.
        Tarea::AlAvisar alAvisar()
        {
            return [this](const Motor::Aviso &a) {
                avisos << a;
                sucesos << QStringLiteral("aviso ") + a.tipo;
            };
        }
        // Closes the task as well as recording the ending, since an operation's own ending handler
        // is where its run gets closed. Status 0 is the one that counts as success.
        Tarea::AlTerminar alTerminar(Tarea &t)
        {
            return [this, &t](int s) {
                ++finales;
                estado = s;
                sucesos << QStringLiteral("final %1").arg(s);
                t.cerrar(s == 0);
            };
        }
    };

    // The live list, newest entry first: index 0 moves to another run as soon as one starts. Tests
    // that compare an entry before and after therefore take a copy of it.
    const QList<Actividad> &diario() { return Diario::compartido().lista(); }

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

    void enPalabras_data()
    {
        QTest::addColumn<double>("segundos");
        QTest::addColumn<QString>("texto");
        // Below 45 s there is no number at all: 44.9 would round to one minute, yet it must read
        // as less than one. Zero and negative times fall in the same case.
        QTest::newRow("44.9 s") << 44.9 << QStringLiteral("menos de un minuto");
        QTest::newRow("nada") << 0.0 << QStringLiteral("menos de un minuto");
        QTest::newRow("negativo") << -300.0 << QStringLiteral("menos de un minuto");
        QTest::newRow("45 s") << 45.0 << QStringLiteral("un minuto");
        QTest::newRow("89 s") << 89.0 << QStringLiteral("un minuto");
        // Minutes are rounded to the nearest, with halves going up: 90 / 60 = 1.5 gives 2, while
        // 89 / 60 = 1.48 gives 1.
        QTest::newRow("90 s") << 90.0 << QStringLiteral("unos 2 minutos");
        QTest::newRow("7 min") << 420.0 << QStringLiteral("unos 7 minutos");
        // Rounding comes before the split into hours: 3569 / 60 = 59.48 stays at 59 minutes, 3570
        // / 60 = 59.5 becomes 60 and so an hour, and 3630 / 60 = 60.5 becomes 61, shown as 1 h 1
        // min.
        QTest::newRow("3569 s") << 3569.0 << QStringLiteral("unos 59 minutos");
        QTest::newRow("3570 s") << 3570.0 << QStringLiteral("una hora");
        QTest::newRow("3630 s") << 3630.0 << QStringLiteral("1 h 1 min");
        QTest::newRow("65 min") << 3900.0 << QStringLiteral("1 h 5 min");
        QTest::newRow("7200 s") << 7200.0 << QStringLiteral("unas 2 horas");
        QTest::newRow("7260 s") << 7260.0 << QStringLiteral("2 h 1 min");
        QTest::newRow("30 h sin separar miles") << 108000.0 << QStringLiteral("unas 30 horas");
        // A four-digit hour count, written without a group separator.
        QTest::newRow("1000 h y pico") << 3600.0 * 1000 + 60 << QStringLiteral("1000 h 1 min");
    }

    void enPalabras()
    {
        QFETCH(double, segundos);
        QFETCH(QString, texto);
        QCOMPARE(Tarea::enPalabras(segundos), texto);
    }

    void porcentaje_data()
    {
        QTest::addColumn<qint64>("hechos");
        QTest::addColumn<qint64>("deTotal");
        QTest::addColumn<int>("esperado");   // -1: none
        // A total of zero or less means unknown: there is no percentage, and nothing is divided by
        // it.
        QTest::newRow("total 0") << qint64(3) << qint64(0) << -1;
        QTest::newRow("total negativo") << qint64(3) << qint64(-5) << -1;
        // More done than the total is capped at 100 instead of giving 166.
        QTest::newRow("5 de 3") << qint64(5) << qint64(3) << 100;
        QTest::newRow("1 de 3") << qint64(1) << qint64(3) << 33;
        // 200 / 3 = 66.67 is cut to 66; rounding up would announce progress not yet made.
        QTest::newRow("2 de 3 se trunca") << qint64(2) << qint64(3) << 66;
        QTest::newRow("nada hecho") << qint64(0) << qint64(10) << 0;
        QTest::newRow("todo") << qint64(10) << qint64(10) << 100;
        // Neither count fits in a signed 32-bit integer, so this row catches a narrowing on the
        // way.
        QTest::newRow("grandes") << qint64(3000000000LL) << qint64(6000000000LL) << 50;
    }

    void porcentaje()
    {
        QFETCH(qint64, hechos);
        QFETCH(qint64, deTotal);
        QFETCH(int, esperado);
        Tarea t;
        t.ponerHechos(hechos);
        t.ponerDeTotal(deTotal);
        QCOMPARE(t.porcentaje(), esperado < 0 ? std::nullopt : std::optional<int>(esperado));
    }

    void tiempoRestante_data()
    {
        QTest::addColumn<bool>("enMarcha");
        QTest::addColumn<bool>("conInicio");
        QTest::addColumn<qint64>("transcurrido");
        QTest::addColumn<qint64>("hechos");
        QTest::addColumn<qint64>("deTotal");
        QTest::addColumn<QString>("esperado");   // empty: none
        // The estimate is the elapsed time times (1 - f) / f, where f is the fraction done. Here
        // 60 times 0.5 / 0.5 is 60 s, and at 3 % after 30 s it is 30 times 0.97 / 0.03 = 970 s,
        // about 16 minutes.
        QTest::newRow("mitad tras un minuto")
            << true << true << qint64(60) << qint64(50) << qint64(100) << QStringLiteral("un minuto");
        QTest::newRow("3% tras 30 s") << true << true << qint64(30) << qint64(3) << qint64(100) << QStringLiteral("unos 16 minutos");
        QTest::newRow("10% tras 10 min") << true << true << qint64(600) << qint64(10) << qint64(100) << QStringLiteral("1 h 30 min");
        QTest::newRow("9 s") << true << true << qint64(9) << qint64(50) << qint64(100) << QStringLiteral("menos de un minuto");
        // Both limits are exclusive: at exactly 8 s, or with exactly 0.02 done, there is no
        // estimate yet, whereas 9 s and 3 % in the rows above do give one.
        QTest::newRow("8 s justos") << true << true << qint64(8) << qint64(50) << qint64(100) << QString();
        QTest::newRow("fracción 0.02 justa") << true << true << qint64(100) << qint64(2) << qint64(100) << QString();
        QTest::newRow("sin nada hecho") << true << true << qint64(100) << qint64(0) << qint64(100) << QString();
        QTest::newRow("total desconocido") << true << true << qint64(100) << qint64(5) << qint64(0) << QString();
        QTest::newRow("sin inicio") << true << false << qint64(60) << qint64(50) << qint64(100) << QString();
        QTest::newRow("parada") << false << true << qint64(60) << qint64(50) << qint64(100) << QString();
    }

    void tiempoRestante()
    {
        QFETCH(bool, enMarcha);
        QFETCH(bool, conInicio);
        QFETCH(qint64, transcurrido);
        QFETCH(qint64, hechos);
        QFETCH(qint64, deTotal);
        QFETCH(QString, esperado);
        TareaDePrueba t;
        TareaDePrueba::Arranque a;
        a.titulo = QStringLiteral("Copia de seguridad completa");
        a.conInicio = conInicio;
        QVERIFY(t.empezarCorrida(a));
        QCOMPARE(t.inicio().has_value(), conInicio);
        t.ponerHechos(hechos);
        t.ponerDeTotal(deTotal);
        // The bench moves the clock, so no real time passes; it has to happen after the start,
        // because the elapsed time is measured from inicio.
        banco->avanzar(transcurrido);
        // Closing leaves the counters and the start in place, so the missing estimate in this row
        // comes from the task being stopped.
        if (!enMarcha)
            t.cerrar(true);
        QCOMPARE(t.tiempoRestante(), esperado.isEmpty() ? std::nullopt : std::optional<QString>(esperado));
    }

    // What one run shows (its time left, its folder) is that run's own, never
    // what an earlier run left in the task.
    void cadaCorridaConLoSuyo_data()
    {
        QTest::addColumn<QString>("carpetaDeLaSegunda");   // empty: the second run produces none
        QTest::addColumn<bool>("conInicio");
        QTest::newRow("copia de fotos con carpeta") << QStringLiteral("/tmp/fotos") << true;
        QTest::newRow("operación sin carpeta") << QString() << true;
        QTest::newRow("sin estimación") << QString() << false;
    }

    void cadaCorridaConLoSuyo()
    {
        QFETCH(QString, carpetaDeLaSegunda);
        QFETCH(bool, conInicio);
        TareaDePrueba t;
        TareaDePrueba::Arranque copia;
        copia.titulo = QStringLiteral("Copia de seguridad completa");
        copia.carpetaResultado = QStringLiteral("/tmp/copias");
        QVERIFY(t.empezarCorrida(copia));
        t.cerrar(true);

        // Three hours between the runs make a start time left over from the first one show up
        // clearly in the estimate.
        banco->avanzar(3 * 3600);
        TareaDePrueba::Arranque segunda;
        segunda.titulo = QStringLiteral("Copiando fotos y vídeos");
        if (!carpetaDeLaSegunda.isEmpty())
            segunda.carpetaResultado = carpetaDeLaSegunda;
        segunda.conInicio = conInicio;
        QVERIFY(t.empezarCorrida(segunda));
        QCOMPARE(t.carpetaResultado(),
                 carpetaDeLaSegunda.isEmpty() ? std::nullopt : std::optional<QString>(carpetaDeLaSegunda));
        // A quarter done in one minute: three more minutes, not the hours
        // that measuring from the backup's start would give.
        banco->avanzar(60);
        t.ponerDeTotal(100);
        t.ponerHechos(25);
        // 60 s times 0.75 / 0.25 is 180 s. Measured from the first run's start it would be 10860 s
        // times 3, shown as 9 h 3 min.
        QCOMPARE(t.tiempoRestante(), conInicio ? std::optional<QString>(QStringLiteral("unos 3 minutos")) : std::nullopt);
        t.cerrar(true);
        QCOMPARE(diario().size(), 2);
        // The second run is entry 0, and its folder must be its own or none, not the /tmp/copias
        // of the first.
        QCOMPARE(diario()[0].carpeta,
                 carpetaDeLaSegunda.isEmpty() ? std::nullopt : std::optional<QString>(carpetaDeLaSegunda));
    }

    void registroDe400Lineas()
    {
        Tarea t;
        for (int i = 1; i <= 400; ++i)
            t.apunta(QString::number(i));
        QCOMPARE(t.registro().size(), 400);
        QCOMPARE(t.registro().first(), QStringLiteral("1"));
        // An empty text is a line like the others: it takes a place and pushes out the oldest, 1,
        // which leaves 2 in front.
        t.apunta(QString());
        QCOMPARE(t.registro().size(), 400);
        QCOMPARE(t.registro().first(), QStringLiteral("2"));
        QCOMPARE(t.registro().last(), QString());
        for (int i = 0; i < 1000; ++i)
            t.apunta(QStringLiteral("otra"));
        QCOMPARE(t.registro().size(), 400);
    }

    void entradaAlEmpezar_data()
    {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("enElDiario");
        QTest::newRow("con título") << QStringLiteral("Copia de seguridad completa") << QStringLiteral("Copia de seguridad completa");
        // An entry without a title would be blank in the journal, so a general word takes its
        // place.
        QTest::newRow("sin título") << QString() << QStringLiteral("Trabajando");
    }

    void entradaAlEmpezar()
    {
        QFETCH(QString, titulo);
        QFETCH(QString, enElDiario);
        TareaDePrueba t;
        t.ponerTitulo(titulo);
        t.ponerDetalle(QStringLiteral("Preparando..."));
        // Setting a title and a detail writes nothing to the journal while the task is stopped.
        QVERIFY(diario().isEmpty());
        t.ponerEnMarcha(true);
        QCOMPARE(diario().size(), 1);
        QCOMPARE(diario()[0].titulo, enElDiario);
        // The entry opens with a fixed text, not with the Preparando... set before the start.
        QCOMPARE(diario()[0].detalle, QStringLiteral("Empezando…"));
        QCOMPARE(t.idActividad(), std::optional<QUuid>(diario()[0].id));
        // Only the change from stopped to running opens an entry.
        t.ponerEnMarcha(true);
        QCOMPARE(diario().size(), 1);
    }

    void detalleEnElDiario()
    {
        TareaDePrueba t;
        t.ponerDetalle(QStringLiteral("sin entrada abierta"));
        QVERIFY(diario().isEmpty());

        t.ponerEnMarcha(true);
        const QUuid id = *t.idActividad();
        t.ponerDetalle(QStringLiteral("10% de la copia"));
        QCOMPARE(diario()[0].detalle, QStringLiteral("10% de la copia"));

        // Mark the entry behind the task's back to see whether anything more is sent.
        Diario::compartido().actualizar(id, QStringLiteral("marca"));
        // The same text as last time is not sent again, and an empty one is not sent either: marca
        // stays in both cases until a new, non-empty detail comes.
        t.ponerDetalle(QStringLiteral("10% de la copia"));
        QCOMPARE(diario()[0].detalle, QStringLiteral("marca"));
        t.ponerDetalle(QString());
        QCOMPARE(diario()[0].detalle, QStringLiteral("marca"));
        t.ponerDetalle(QStringLiteral("20% de la copia"));
        QCOMPARE(diario()[0].detalle, QStringLiteral("20% de la copia"));
    }

    void cerrarEnElDiario_data()
    {
        QTest::addColumn<bool>("bien");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<QString>("final");
        // Without a detail the journal gets a closing phrase that depends on the result, in place
        // of the opening one.
        QTest::newRow("mal sin detalle") << false << QString() << QString() << QStringLiteral("No se completó");
        QTest::newRow("bien sin detalle") << true << QString() << QString() << QStringLiteral("Terminado");
        QTest::newRow("con detalle y carpeta") << true << QStringLiteral("Copia completa guardada")
                                               << QStringLiteral("/home/ana/Brezal/iPhone/Copias de seguridad")
                                               << QStringLiteral("Copia completa guardada");
    }

    void cerrarEnElDiario()
    {
        QFETCH(bool, bien);
        QFETCH(QString, detalle);
        QFETCH(QString, carpeta);
        QFETCH(QString, final);
        TareaDePrueba t;
        if (!carpeta.isEmpty())
            t.ponerCarpetaResultado(carpeta);
        t.ponerEnMarcha(true);
        t.ponerDetalle(detalle);
        banco->avanzar(90);
        t.cerrar(bien);
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.terminadaBien(), std::optional<bool>(bien));
        QVERIFY(!t.idActividad());
        // The closing phrase goes to the journal alone; the task's own detail stays empty if it
        // was empty.
        QCOMPARE(t.detalle(), detalle);
        // Copied, because the entry is compared again after the second close.
        const Actividad a = diario()[0];
        QCOMPARE(a.estado, bien ? Estado::bien : Estado::mal);
        QCOMPARE(a.detalle, final);
        QCOMPARE(a.carpeta, carpeta.isEmpty() ? std::nullopt : std::optional<QString>(carpeta));
        // 90 s is 1.5 minutes and rounds up to 2.
        QCOMPARE(a.duracion(), std::optional<QString>(QStringLiteral("2 minutos")));

        // A second close has no entry left to touch.
        banco->avanzar(600);
        t.cerrar(!bien);
        // The second close does change the task's own result; the journal entry, already closed,
        // keeps its state, detail and duration although 600 s more have passed.
        QCOMPARE(t.terminadaBien(), std::optional<bool>(!bien));
        QCOMPARE(diario().size(), 1);
        QVERIFY(diario()[0] == a);
    }

    void elFinEsUnSoloCambio_data()
    {
        QTest::addColumn<bool>("bien");
        QTest::newRow("bien") << true;
        QTest::newRow("mal") << false;
    }

    // Whoever reads the task at each change never sees it stopped without
    // a result: the ending is one change, not two.
    void elFinEsUnSoloCambio()
    {
        QFETCH(bool, bien);
        TareaDePrueba t;
        t.ponerEnMarcha(true);
        QList<std::pair<bool, std::optional<bool>>> vistos;
        // The slot runs synchronously inside cambiado, being in the same thread, so it reads the
        // task in the very state in which the signal was sent.
        connect(&t, &Tarea::cambiado, this, [&] { vistos.append({t.enMarcha(), t.terminadaBien()}); });
        t.cerrar(bien);
        const QList<std::pair<bool, std::optional<bool>>> esperado{{false, std::optional<bool>(bien)}};
        // Comparing the whole list also fixes the number of signals: one for the ending, already
        // stopped and with its result.
        QCOMPARE(vistos, esperado);
    }

    void cerrarAviso()
    {
        TareaDePrueba t;
        TareaDePrueba::Arranque a;
        a.titulo = QStringLiteral("Ordenando fotos");
        a.detalle = QStringLiteral("Empiezo");
        a.carpetaResultado = QStringLiteral("/tmp/fotos");
        a.conInicio = true;
        QVERIFY(t.empezarCorrida(a));
        t.ponerHechos(4);
        t.ponerDeTotal(9);
        t.apunta(QStringLiteral("una línea"));
        t.ponerDetalle(QStringLiteral("4 de 9"));
        t.cerrar(true);

        // Hiding the notice clears the result, the detail and the log. Title, counters, start and
        // folder remain, and the journal entry, closed before this, keeps its 4 de 9.
        t.cerrarAviso();
        QVERIFY(t.oculta());
        QVERIFY(!t.terminadaBien());
        QCOMPARE(t.detalle(), QString());
        QVERIFY(t.registro().isEmpty());
        QCOMPARE(t.titulo(), QStringLiteral("Ordenando fotos"));
        QCOMPARE(t.hechos(), qint64(4));
        QCOMPARE(t.deTotal(), qint64(9));
        QVERIFY(t.inicio());
        QCOMPARE(t.carpetaResultado(), std::optional<QString>(QStringLiteral("/tmp/fotos")));
        QCOMPARE(diario()[0].detalle, QStringLiteral("4 de 9"));
    }

    void motorAvisosYLineas()
    {
        banco->instalarFalsos({QStringLiteral("motor")});
        // The steps mix the two kinds of output: notices, which are JSON objects with a tipo, and
        // the rest. The last step keeps its contents apart in datos, with a notice that announces
        // them.
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso({
            json({{"tipo", "progreso"}, {"hechos", 1}, {"total", 3}}),
            linea(QStringLiteral("WARNING: algo de python")),
            json({{"tipo", "progreso"}, {"hechos", 2}, {"total", 3}}),
            linea(QStringLiteral("{esto no es json")),
            json({{"sin_tipo", 1}}),
            QJsonObject{{"datos", QJsonObject{{"fotos", 7}}}, {"aviso", QJsonObject{{"tipo", "resumen"}}}},
        })});

        Tarea t;
        // Leftovers of an earlier job are planted first, to see that the start clears each of
        // them.
        t.apunta(QStringLiteral("de la tarea anterior"));
        t.ponerHechos(5);
        t.ponerDeTotal(8);
        t.ponerCarpetaResultado(QStringLiteral("/tmp/fotos"));
        Escucha e;
        // Records the notice first and then updates the task from it. The scenario gives both
        // numbers in its progreso steps, which the dereferences rely on.
        auto alAvisar = [&](const Motor::Aviso &a) {
            e.alAvisar()(a);
            if (a.tipo == QLatin1String("progreso")) {
                t.ponerHechos(*a.entero(QStringLiteral("hechos")));
                t.ponerDeTotal(*a.entero(QStringLiteral("total")));
                t.ponerDetalle(QStringLiteral("%1 de %2").arg(t.hechos()).arg(t.deTotal()));
            }
        };
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("ordenar"), QStringLiteral("x"), QStringLiteral("/tmp/fotos")},
                                     QStringLiteral("Ordenando fotos"), false, alAvisar, e.alTerminar(t)));

        // Set up at once, before the engine says anything.
        QVERIFY(t.enMarcha());
        QCOMPARE(t.titulo(), QStringLiteral("Ordenando fotos"));
        QCOMPARE(t.detalle(), QStringLiteral("Conectando con el iPhone…"));
        QVERIFY(t.registro().isEmpty());
        QCOMPARE(t.hechos(), qint64(0));
        QCOMPARE(t.deTotal(), qint64(0));
        QVERIFY(!t.terminadaBien());
        // The folder the task showed before was another run's.
        QCOMPARE(t.carpetaResultado(), std::nullopt);
        QCOMPARE(diario().size(), 1);
        QCOMPARE(diario()[0].titulo, QStringLiteral("Ordenando fotos"));
        QCOMPARE(diario()[0].detalle, QStringLiteral("Empezando…"));

        QTRY_COMPARE_WITH_TIMEOUT(e.finales, 1, 10000);
        // The three lines that are not notices leave no trace here, and the ending comes after the
        // last notice.
        QCOMPARE(e.sucesos, (QStringList{"aviso progreso", "aviso progreso", "aviso resumen", "final 0"}));
        QCOMPARE(e.avisos[0].entero(QStringLiteral("hechos")), std::optional<qint64>(1));
        QCOMPARE(e.avisos[1].entero(QStringLiteral("hechos")), std::optional<qint64>(2));
        // fotos was in the separate contents, not in the notice itself; by the time the callback
        // sees it the two have been merged.
        QCOMPARE(e.avisos[2].entero(QStringLiteral("fotos")), std::optional<qint64>(7));
        // Broken JSON and an object without tipo are kept in the log as they came instead of being
        // dropped.
        QCOMPARE(t.registro(), (QStringList{"WARNING: algo de python", "{esto no es json", "{\"sin_tipo\": 1}"}));
        QCOMPARE(t.porcentaje(), std::optional<int>(66));
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(diario()[0].estado, Estado::bien);
        QCOMPARE(diario()[0].detalle, QStringLiteral("2 de 3"));
        QCOMPARE(diario()[0].carpeta, std::nullopt);

        const auto llamadas = banco->llamadas(QStringLiteral("motor"));
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(llamadas[0].value("argv").toArray(), (QJsonArray{"ordenar", "x", "/tmp/fotos"}));
        // Unbuffered output lets Python's lines arrive as they are written and not in a block at
        // the end.
        QCOMPARE(llamadas[0].value("entorno").toObject().value("PYTHONUNBUFFERED").toString(), QStringLiteral("1"));
        // Gives a repeated ending the time to show up before the count is checked again.
        QTest::qWait(100);
        QCOMPARE(e.finales, 1);
    }

    void motorEstadoDeSalida_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("bien");
        QTest::newRow("0") << 0 << true;
        QTest::newRow("1") << 1 << false;
        QTest::newRow("3") << 3 << false;
    }

    void motorEstadoDeSalida()
    {
        QFETCH(int, estado);
        QFETCH(bool, bien);
        banco->instalarFalsos({QStringLiteral("motor")});
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso({linea(QStringLiteral("Traceback: algo"))}, estado)});
        Tarea t;
        // cierreComun closes the task by the exit status, and with no notice callback nothing
        // replaces the opening detail, which therefore ends up in the journal.
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("red"), QStringLiteral("x")}, QStringLiteral("Mirando la red"),
                                     false, nullptr, t.cierreComun()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(bien));
        QCOMPARE(t.registro(), QStringList{QStringLiteral("Traceback: algo")});
        QCOMPARE(diario()[0].estado, bien ? Estado::bien : Estado::mal);
        QCOMPARE(diario()[0].detalle, QStringLiteral("Conectando con el iPhone…"));
    }

    void motorQueFalta()
    {
        Tarea t;
        t.apunta(QStringLiteral("de antes"));
        t.ponerDetalle(QStringLiteral("Copia completa guardada"));
        t.ponerOculta(true);
        Escucha e;
        // The start does prepare the panel before it fails: new title, old log and detail gone,
        // hidden state lifted. But the task was not running at any point, so no journal entry
        // exists and neither callback may come, not even later.
        QVERIFY(!t.lanzarMotorPublico({QStringLiteral("red"), QStringLiteral("x")}, QStringLiteral("Mirando la red"),
                                      false, e.alAvisar(), e.alTerminar(t)));
        QCOMPARE(t.titulo(), QStringLiteral("Mirando la red"));
        QCOMPARE(t.registro(), QStringList{QStringLiteral("No encuentro el motor del iPhone dentro de la app.")});
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QVERIFY(!t.enMarcha());
        QVERIFY(!t.oculta());
        QCOMPARE(t.detalle(), QString());
        QVERIFY(diario().isEmpty());
        QTest::qWait(100);
        QVERIFY(e.sucesos.isEmpty());
    }

    void segundoArranqueRechazado()
    {
        banco->instalarFalsos({QStringLiteral("motor")});
        // The engine hangs after its first line, which keeps the run open for as long as the
        // refusals are tested.
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso({linea(QStringLiteral("trabajando")), colgar()})});
        TareaDePrueba t;
        Escucha primera;
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("copiar"), QStringLiteral("x")}, QStringLiteral("Copiando fotos"),
                                     false, primera.alAvisar(), primera.alTerminar(t)));
        // Waiting for that line fixes the log's contents before the second start adds to it.
        QTRY_COMPARE_WITH_TIMEOUT(t.registro(), QStringList{QStringLiteral("trabajando")}, 10000);
        t.ponerHechos(3);
        t.ponerDeTotal(10);
        t.ponerDetalle(QStringLiteral("3 de 10"));

        Escucha segunda;
        QVERIFY(!t.lanzarMotorPublico({QStringLiteral("red"), QStringLiteral("x")}, QStringLiteral("Mirando la red"),
                                      true, segunda.alAvisar(), segunda.alTerminar(t)));
        QCOMPARE(t.registro(), (QStringList{"trabajando", "Ya hay algo en marcha. Espera a que termine."}));
        QCOMPARE(t.titulo(), QStringLiteral("Copiando fotos"));
        QCOMPARE(t.detalle(), QStringLiteral("3 de 10"));
        QCOMPARE(t.hechos(), qint64(3));
        QCOMPARE(t.deTotal(), qint64(10));
        QVERIFY(t.enMarcha());
        QVERIFY(!t.terminadaBien());

        // The refusal comes before anything else is looked at, and holds for every start.
        banco->quitarFalso(QStringLiteral("motor"));
        QVERIFY(!t.lanzarMotorPublico({QStringLiteral("red"), QStringLiteral("x")}, QStringLiteral("Mirando la red"),
                                      false, nullptr, nullptr));
        TareaDePrueba::Arranque otra;
        otra.titulo = QStringLiteral("Copia de seguridad completa");
        QVERIFY(!t.empezarCorrida(otra));
        // One line from the engine and one for each of the three refusals.
        QCOMPARE(t.registro().size(), 4);
        QCOMPARE(t.registro().last(), QStringLiteral("Ya hay algo en marcha. Espera a que termine."));
        QCOMPARE(t.titulo(), QStringLiteral("Copiando fotos"));
        QCOMPARE(diario().size(), 1);
        QCOMPARE(diario()[0].estado, Estado::enMarcha);
        QCOMPARE(diario()[0].detalle, QStringLiteral("3 de 10"));

        QTest::qWait(300);
        QCOMPARE(banco->llamadas(QStringLiteral("motor")).size(), 1);
        QVERIFY(primera.sucesos.isEmpty());
        QVERIFY(segunda.sucesos.isEmpty());
        // The fake engine would go on hanging; cancelling stops it before the test ends.
        t.cancelar();
    }

    void cancelarYEmpezarOtra()
    {
        banco->instalarFalsos({QStringLiteral("motor")});
        banco->escenario(QStringLiteral("motor"), QJsonArray{
            caso({linea(QStringLiteral("A empieza")), colgar()}, 0, {QStringLiteral("a")}),
            caso({dormir(0.5), linea(QStringLiteral("B trabaja"))}, 0, {QStringLiteral("b")})});
        Tarea t;
        Escucha a;
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("a")}, QStringLiteral("Primera"), false, a.alAvisar(), a.alTerminar(t)));
        QTRY_COMPARE_WITH_TIMEOUT(t.registro(), QStringList{QStringLiteral("A empieza")}, 10000);
        const qint64 pidA = banco->llamadas(QStringLiteral("motor"))[0].value("pid").toInteger();
        QVERIFY(vivo(pidA));

        // cancelar takes effect on the task at once, without waiting for the child to die, so the
        // checks that follow need no event loop.
        t.cancelar();
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QCOMPARE(t.registro(), (QStringList{"A empieza", "Cancelado por ti."}));
        QCOMPARE(diario()[0].estado, Estado::mal);

        Escucha b;
        // Started while the first child may still be alive: its ending can then arrive during the
        // second run.
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("b")}, QStringLiteral("Segunda"), false, b.alAvisar(), b.alTerminar(t)));
        QTRY_VERIFY_WITH_TIMEOUT(!vivo(pidA), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(b.finales, 1, 10000);
        // Leaves time for a late ending of the first run, which would close the second one if it
        // were passed on.
        QTest::qWait(200);
        QCOMPARE(a.finales, 0);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(t.registro(), QStringList{QStringLiteral("B trabaja")});
        QCOMPARE(t.titulo(), QStringLiteral("Segunda"));
        QCOMPARE(diario().size(), 2);
        QCOMPARE(diario()[0].estado, Estado::bien);
        QCOMPARE(diario()[1].estado, Estado::mal);
    }

    void cancelarSinMas()
    {
        banco->instalarFalsos({QStringLiteral("motor")});
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso({linea(QStringLiteral("copiando")), colgar()})});
        TareaDePrueba t;
        Escucha e;
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("copiar"), QStringLiteral("x")}, QStringLiteral("Copiando fotos"),
                                     false, e.alAvisar(), e.alTerminar(t)));
        QTRY_COMPARE_WITH_TIMEOUT(t.registro(), QStringList{QStringLiteral("copiando")}, 10000);
        t.cancelar();
        // A copy, to prove at the end that the engine's death leaves the closed entry as it was.
        const Actividad cerrada = diario()[0];
        QCOMPARE(cerrada.estado, Estado::mal);
        QCOMPARE(cerrada.detalle, QStringLiteral("Conectando con el iPhone…"));

        // The stopped engine's ending still comes from the runner; the run is over.
        QTRY_VERIFY_WITH_TIMEOUT(!t.ejecutorMotor().enMarcha(), 10000);
        QTest::qWait(100);
        QCOMPARE(e.finales, 0);
        QCOMPARE(t.registro(), (QStringList{"copiando", "Cancelado por ti."}));
        QVERIFY(diario()[0] == cerrada);

        // Nor are late lines of an ended run heard.
        TareaDePrueba::Arranque arranque;
        arranque.titulo = QStringLiteral("Otra");
        const auto corrida = t.empezarCorrida(arranque);
        QVERIFY(corrida);
        // lineasDe wraps the function so that it runs while corrida is the current run. The same
        // wrapped function is called before and after cerrar, and the second call must do nothing.
        auto tardia = t.lineasDe(*corrida, [&t](const QString &l) { t.apunta(l); });
        tardia(QStringLiteral("a tiempo"));
        t.cerrar(true);
        tardia(QStringLiteral("tarde"));
        QCOMPARE(t.registro(), QStringList{QStringLiteral("a tiempo")});
    }

    void finalTardioDeOtroEjecutor()
    {
        // A cancelled backup tool on the other runner ends while the next run goes on.
        banco->instalarFalsos({QStringLiteral("motor"), QStringLiteral("idevicebackup2")});
        banco->escenario(QStringLiteral("idevicebackup2"), QJsonArray{caso({linea(QStringLiteral("Starting backup...")), colgar()})});
        // Three seconds of sleep keep the second run going while the cancelled tool dies, so that
        // the checks made in between see it still running.
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso({dormir(3), linea(QStringLiteral("B sigue"))})});
        TareaDePrueba t;
        TareaDePrueba::Arranque arranque;
        arranque.titulo = QStringLiteral("Copia de seguridad completa");
        arranque.detalle = QStringLiteral("Preparando...");
        const auto corrida = t.empezarCorrida(arranque);
        QVERIFY(corrida);
        int lineasA = 0;
        int finalesA = 0;
        // This goes to the other runner, apart from the one the engine uses, so both children can
        // be alive at once. The ending handler would rewrite the detail and close the task, and
        // finalDe is what keeps it from touching the run that came next.
        t.ejecutor().lanzar(banco->bin() + QStringLiteral("/idevicebackup2"), {},
                            t.lineasDe(*corrida, [&](const QString &l) { ++lineasA; t.apunta(l); }),
                            t.finalDe(*corrida, [&](int s) { ++finalesA; t.ponerDetalle(QStringLiteral("No se pudo completar")); t.cerrar(s == 0); }));
        QTRY_COMPARE_WITH_TIMEOUT(lineasA, 1, 10000);

        t.cancelar();
        Escucha b;
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("red"), QStringLiteral("x")}, QStringLiteral("Mirando la red"),
                                     false, b.alAvisar(), b.alTerminar(t)));
        // The runner hands over the cancelled child's ending; it must change nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!t.ejecutor().enMarcha(), 10000);
        QCOMPARE(finalesA, 0);
        QVERIFY(t.enMarcha());
        QCOMPARE(t.titulo(), QStringLiteral("Mirando la red"));
        QCOMPARE(t.detalle(), QStringLiteral("Conectando con el iPhone…"));
        QCOMPARE(diario()[0].estado, Estado::enMarcha);

        QTRY_COMPARE_WITH_TIMEOUT(b.finales, 1, 10000);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(t.registro(), QStringList{QStringLiteral("B sigue")});
        QCOMPARE(finalesA, 0);
    }

    void confirmado_data()
    {
        QTest::addColumn<bool>("confirmado");
        QTest::addColumn<QByteArray>("heredado");   // in the application's environment; empty: none
        QTest::addColumn<QJsonValue>("esperado");
        QTest::newRow("confirmado") << true << QByteArray() << QJsonValue(QStringLiteral("SI"));
        QTest::newRow("sin confirmar") << false << QByteArray() << QJsonValue(QJsonValue::Null);
        // An inherited SI must not pass for a confirmation of this run: without the flag the
        // engine has to see no value.
        QTest::newRow("sin confirmar, heredado") << false << QByteArray("SI") << QJsonValue(QJsonValue::Null);
        QTest::newRow("confirmado, heredado otro") << true << QByteArray("NO") << QJsonValue(QStringLiteral("SI"));
    }

    void confirmado()
    {
        QFETCH(bool, confirmado);
        QFETCH(QByteArray, heredado);
        QFETCH(QJsonValue, esperado);
        banco->instalarFalsos({QStringLiteral("motor")});
        qputenv("CONFIRMADO", heredado);
        Tarea t;
        const bool lanzado = t.lanzarMotorPublico({QStringLiteral("borrar"), QStringLiteral("x")}, QStringLiteral("Borrando"),
                                                  confirmado, nullptr, t.cierreComun());
        // Emptied before the first check, because a failing QVERIFY returns at once and would
        // leave the value to later tests.
        qputenv("CONFIRMADO", QByteArray());
        QVERIFY(lanzado);
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        const auto llamadas = banco->llamadas(QStringLiteral("motor"));
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(llamadas[0].value("entorno").toObject().value("CONFIRMADO"), esperado);
    }

    void entornoDeLaCorrida()
    {
        banco->instalarFalsos({QStringLiteral("motor")});
        Tarea t;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("BACKUP_PASSWORD"), QStringLiteral("no-se-ve"));
        // Given on purpose next to a false flag: a confirmation that comes in through the extra
        // variables has to be removed.
        extra.insert(QStringLiteral("CONFIRMADO"), QStringLiteral("SI"));
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("claves"), QStringLiteral("x")}, QStringLiteral("Leyendo"),
                                     false, nullptr, t.cierreComun(), extra));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        // The second run passes no extras, so the password of the first must be absent from its
        // environment.
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("red"), QStringLiteral("x")}, QStringLiteral("Mirando la red"),
                                     false, nullptr, t.cierreComun()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        const auto llamadas = banco->llamadas(QStringLiteral("motor"));
        QCOMPARE(llamadas.size(), 2);
        QVERIFY(llamadas[0].value("secretos").toArray().contains(QStringLiteral("BACKUP_PASSWORD")));
        // The confirmation is the caller's flag alone.
        QVERIFY(llamadas[0].value("entorno").toObject().value("CONFIRMADO").isNull());
        QVERIFY(!llamadas[1].value("secretos").toArray().contains(QStringLiteral("BACKUP_PASSWORD")));
    }

    void unArranqueMuestraElPanel()
    {
        banco->instalarFalsos({QStringLiteral("motor")});
        // One case is set for two runs, and the last check shows the second playing it too, since
        // it ends as a failure.
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso({linea(QStringLiteral("hola"))}, 1)});
        Tarea t;
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("red"), QStringLiteral("x")}, QStringLiteral("Mirando la red"),
                                     false, nullptr, t.cierreComun()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        t.cerrarAviso();
        QVERIFY(t.oculta());
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("red"), QStringLiteral("x")}, QStringLiteral("Mirando la red"),
                                     false, nullptr, t.cierreComun()));
        QVERIFY(!t.oculta());
        // The result of the first run is gone as soon as the second starts, and the panel stays
        // visible when that one fails in turn.
        QVERIFY(!t.terminadaBien());
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QVERIFY(!t.oculta());
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
    }

    void desveladorPorTarea()
    {
        banco->instalarFalsos({QStringLiteral("motor"), QStringLiteral("systemd-inhibit")});
        // The fake inhibitor hangs, as the real one does for as long as its command runs, so its
        // pid shows how long it is held.
        banco->escenario(QStringLiteral("systemd-inhibit"), QJsonArray{caso({colgar()})});
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso({dormir(0.8)})});
        Tarea t;
        // The lock lasts as long as the command it wraps: tail follows /dev/null, which yields
        // nothing, and --pid makes it exit when this process is gone. Even if the application dies
        // suddenly, the computer can sleep again.
        const QJsonArray argv{"--what=idle:sleep", "--who=Brezal", "--why=Hay una tarea en marcha", "--mode=block",
                              "tail", QStringLiteral("--pid=%1").arg(QCoreApplication::applicationPid()), "-f", "/dev/null"};

        qint64 anterior = 0;
        // Two rounds, to show that each run takes a child of its own: the call count equals the
        // round and the pid changes.
        for (int vuelta = 1; vuelta <= 2; ++vuelta) {
            QVERIFY(t.lanzarMotorPublico({QStringLiteral("red"), QStringLiteral("x")}, QStringLiteral("Mirando la red"),
                                         false, nullptr, t.cierreComun()));
            QTRY_COMPARE_WITH_TIMEOUT(banco->llamadas(QStringLiteral("systemd-inhibit")).size(), vuelta, 10000);
            const QJsonObject llamada = banco->llamadas(QStringLiteral("systemd-inhibit")).last();
            QCOMPARE(llamada.value("argv").toArray(), argv);
            const qint64 pid = llamada.value("pid").toInteger();
            QVERIFY(pid != anterior);
            anterior = pid;
            QVERIFY(vivo(pid));
            // Asked again within the same task: still the one child.
            t.desvelador().despierta();
            // Time for a second child, if there were one, to record its call.
            QTest::qWait(300);
            QCOMPARE(banco->llamadas(QStringLiteral("systemd-inhibit")).size(), vuelta);
            QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
            // The end of the run releases the inhibitor, so the process has to disappear without
            // puedeDormir being called here.
            QTRY_VERIFY_WITH_TIMEOUT(!vivo(pid), 10000);
        }
        // Closing with no child held touches no process.
        t.cerrar(true);
        QCOMPARE(banco->llamadas(QStringLiteral("systemd-inhibit")).size(), 2);
    }

    void desveladorSinHerramienta()
    {
        Desvelador d;
        d.despierta();
        QVERIFY(!d.despierto());
        // Releasing with nothing held must do nothing.
        d.puedeDormir();

        // One that gives up at once is not held: the next call tries again.
        banco->instalarFalsos({QStringLiteral("systemd-inhibit")});
        banco->escenario(QStringLiteral("systemd-inhibit"), QJsonArray{caso({}, 1)});
        d.despierta();
        // The child's exit is noticed through the event loop, and the next despierta must wait for
        // that: while the child counts as held, a further call starts nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!d.despierto(), 10000);
        d.despierta();
        QTRY_COMPARE_WITH_TIMEOUT(banco->llamadas(QStringLiteral("systemd-inhibit")).size(), 2, 10000);
    }

    void contarFicheros()
    {
        const QString raiz = banco->raiz() + QStringLiteral("/cuenta");
        // Eight files, some of them hidden or inside hidden folders, one in a folder named like a
        // photo library, plus an empty folder and two links. Just 4 of all this counts, so a
        // change to the tree means working the figure out again.
        for (const char *f : {"a.jpg", "sub/b.heic", "sub/mas/c.txt", ".DS_Store", "sub/.oculto",
                              ".carpeta/d.jpg", "sub/.escondida/e.jpg", "Foto.photoslibrary/f.jpg"})
            banco->escribirFichero(raiz + QLatin1Char('/') + QString::fromUtf8(f), "x");
        QDir().mkpath(raiz + QStringLiteral("/vacia"));
        QVERIFY(QFile::link(raiz + QStringLiteral("/a.jpg"), raiz + QStringLiteral("/enlace.jpg")));
        QVERIFY(QFile::link(raiz + QStringLiteral("/sub"), raiz + QStringLiteral("/enlace-carpeta")));
        QCOMPARE(Tarea::contarFicheros(raiz), qint64(4));
        // A folder that does not exist counts as empty rather than as an error.
        QCOMPARE(Tarea::contarFicheros(raiz + QStringLiteral("/no-existe")), qint64(0));
    }
};

QTEST_GUILESS_MAIN(PruebaTarea)
#include "tst_tarea.moc"
