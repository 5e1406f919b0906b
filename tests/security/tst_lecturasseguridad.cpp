/*
 * Tests how engine notices about security and sale state turn into C++ values, and how the two
 * task readings that fetch them end. The parsing tests pass JSON through Motor::interpretar and
 * ChequeoSeguridad::desdeAviso; the run tests play scripted steps against a fake `motor` and
 * record what Tarea hands to its callbacks. Both kinds flatten a result into one line with
 * comoTexto, so a row states its whole expected value as text. The Banco and the activity log are
 * shared by a test and the code it runs, so init and cleanup renew them around every row.
 */
#include "Banco.h"
#include "CorridaDePrueba.h"

#include "core/Motor.h"
#include "security/ChequeoSeguridad.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QSet>
#include <QtTest>

#include <memory>

namespace {

using C = CorridaDePrueba;

// Also used to build the expected arguments, among them the backup path "/copias/" + kUdid, so an
// expectation cannot drift from the call it checks.
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// Joins all the compared values into one string, so a failed QCOMPARE prints the complete
// difference at once. An empty list leaves nothing between its label and the bar, which is why the
// expected texts hold two spaces, as in "puntos  |".
QString comoTexto(const ChequeoSeguridad &c)
{
    QStringList puntos;
    // The four strings are filled in by one call, leaving %5 as the remaining marker for the
    // numeric weight. A point without text therefore reads "copia/Copia cifrada/mal//0", with
    // nothing between the last two slashes.
    for (const auto &p : c.puntos)
        puntos << QStringLiteral("%1/%2/%3/%4/%5").arg(p.id, p.titulo, p.bien ? "bien" : "mal", p.texto).arg(p.peso);
    QStringList perfiles;
    // Defaults supplied by the reading become visible here: an empty profile object prints as
    // "?//se quita", that is, no name, no organisation and removable.
    for (const auto &p : c.perfiles)
        perfiles << p.nombre() + QLatin1Char('/') + p.organizacion() + QLatin1Char('/') + (p.sePuedeQuitar() ? "se quita" : "fijo");
    return QStringLiteral("nota %1 | puntos %2 | perfiles %3 | rastreadoras %4 | avisos %5")
        .arg(c.nota)
        .arg(puntos.join(QStringLiteral("; ")), perfiles.join(QStringLiteral("; ")))
        .arg(c.rastreadoras)
        .arg(c.avisos.join(QStringLiteral("; ")));
}

QString comoTexto(const EstadoParaVender &e)
{
    // Just three values are compared. With an empty account two spaces stay side by side, as in
    // "libre  con código".
    return QStringLiteral("%1 %2 %3").arg(e.bloqueado ? "bloqueado" : "libre", e.cuenta, e.conCodigo ? "con código" : "sin código");
}

} // namespace

class PruebaLecturasSeguridad : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        // The log is reached through a shared instance, so entries from an earlier row would
        // otherwise still be there when desenlaces looks at the first one.
        Diario::reiniciarParaPruebas();
        // Both readings run `motor`, so faking this one program is enough to script every answer
        // in these tests.
        banco->instalarFalsos({QStringLiteral("motor")});
    }

    void cleanup()
    {
        // Undoes init backwards: the log is emptied while the Banco still exists, and the Banco
        // goes last.
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // The rows pin down how forgiving the parser is: a value of the wrong type falls back to a
    // default instead of making the whole notice fail. A notice holding nothing but its type is
    // valid and gives mark 0 with empty lists.
    void chequeoDesdeAviso_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("esperado");

        QTest::newRow("solo el tipo") << QByteArray(R"({"tipo":"chequeo_seguridad"})")
                                      << "nota 0 | puntos  | perfiles  | rastreadoras 0 | avisos ";
        // Decimals are cut, not rounded: 87.9 gives 87, where rounding would give 88.
        QTest::newRow("nota con decimales se corta") << QByteArray(R"({"tipo":"chequeo_seguridad","nota":87.9})")
                                                     << "nota 87 | puntos  | perfiles  | rastreadoras 0 | avisos ";
        QTest::newRow("nota como texto vale 0") << QByteArray(R"({"tipo":"chequeo_seguridad","nota":"90"})")
                                                << "nota 0 | puntos  | perfiles  | rastreadoras 0 | avisos ";
        // The parser does not limit the range. The limit is applied when the mark is drawn, where
        // the ring's fraction stops at 1.0.
        QTest::newRow("nota por encima de 100 se deja") << QByteArray(R"({"tipo":"chequeo_seguridad","nota":130})")
                                                        << "nota 130 | puntos  | perfiles  | rastreadoras 0 | avisos ";
        // Eight points go in and five come out: a point needs both `clave` and `titulo` as
        // strings, so the ones lacking either, or with the number 7 as key, are dropped without
        // disturbing the order. For `bien`, 1 counts as true and 0 as false, while 2 is not
        // accepted and gives false. A weight of "20" becomes 0 and 12.7 becomes 12.
        QTest::newRow("puntos: sin título fuera, orden kept")
            << QByteArray(R"({"tipo":"chequeo_seguridad","puntos":[)"
                          R"({"clave":"codigo","titulo":"Código","bien":true,"texto":"Tienes código","peso":"20"},)"
                          R"({"clave":"buscar","bien":true},)"
                          R"({"clave":"copia","titulo":"Copia cifrada"},)"
                          R"({"titulo":"Sin clave","bien":true},)"
                          R"({"clave":7,"titulo":"Clave numérica"},)"
                          R"({"clave":"rastreo","titulo":"Rastreo","bien":1,"peso":12.7},)"
                          R"({"clave":"x","titulo":"Cero","bien":0},)"
                          R"({"clave":"y","titulo":"Dos","bien":2,"texto":3}]})")
            << "nota 0 | puntos codigo/Código/bien/Tienes código/0; copia/Copia cifrada/mal//0; rastreo/Rastreo/bien//12; "
               "x/Cero/mal//0; y/Dos/mal//0 | perfiles  | rastreadoras 0 | avisos ";
        // The list is read as a whole: a single element that is not an object discards the valid
        // point beside it too, unlike a point with missing keys, which is dropped alone.
        QTest::newRow("puntos con un elemento que no es objeto: ninguno")
            << QByteArray(R"({"tipo":"chequeo_seguridad","puntos":[{"clave":"a","titulo":"A"},"b"]})")
            << "nota 0 | puntos  | perfiles  | rastreadoras 0 | avisos ";
        // Profiles are kept even when nothing in them can be read, so the user still learns that
        // one is installed. `se_puede_quitar` is false for false and 0; when it is absent or
        // unreadable, like "no", the profile counts as removable.
        QTest::newRow("perfiles: nada se deja fuera")
            << QByteArray(R"({"tipo":"chequeo_seguridad","perfiles":[{},)"
                          R"({"nombre":"VPN","organizacion":"Acme","se_puede_quitar":false},)"
                          R"({"nombre":"MDM","se_puede_quitar":0},{"nombre":5,"organizacion":null,"se_puede_quitar":"no"}]})")
            << "nota 0 | puntos  | perfiles ?//se quita; VPN/Acme/fijo; MDM//fijo; ?//se quita | rastreadoras 0 | avisos ";
        // Only the length of the list matters, so elements of any type count: a string, a number
        // and an object make 3.
        QTest::newRow("rastreadoras de todo tipo cuentan")
            << QByteArray(R"({"tipo":"chequeo_seguridad","rastreadoras":["a",1,{}]})")
            << "nota 0 | puntos  | perfiles  | rastreadoras 3 | avisos ";
        // A bare number is not taken as a count: 5 is not a list and therefore gives 0.
        QTest::newRow("rastreadoras como número: 0") << QByteArray(R"({"tipo":"chequeo_seguridad","rastreadoras":5})")
                                                      << "nota 0 | puntos  | perfiles  | rastreadoras 0 | avisos ";
        // One entry that is not a string empties the whole list; "uno" is not kept by itself.
        QTest::newRow("avisos mezclados: ninguno") << QByteArray(R"({"tipo":"chequeo_seguridad","avisos":["uno",2]})")
                                                    << "nota 0 | puntos  | perfiles  | rastreadoras 0 | avisos ";
        QTest::newRow("avisos en orden") << QByteArray(R"({"tipo":"chequeo_seguridad","nota":55,"avisos":["uno","dos"]})")
                                         << "nota 55 | puntos  | perfiles  | rastreadoras 0 | avisos uno; dos";
    }

    void chequeoDesdeAviso()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, esperado);
        // The parse result may be empty, so it has to be checked before it is dereferenced below.
        const auto aviso = Motor::interpretar(QString::fromUtf8(json));
        QVERIFY(aviso);
        QCOMPARE(comoTexto(ChequeoSeguridad::desdeAviso(*aviso)), esperado);
    }

    void pasados()
    {
        const auto aviso = Motor::interpretar(QStringLiteral(
            R"({"tipo":"chequeo_seguridad","puntos":[{"clave":"a","titulo":"A","bien":true},{"clave":"b","titulo":"B"},{"clave":"c","titulo":"C","bien":1}]})"));
        QVERIFY(aviso);
        // Two of three: `a` passes with true, `c` passes with 1, and `b` has no `bien` and so
        // counts as failed.
        QCOMPARE(ChequeoSeguridad::desdeAviso(*aviso).pasados(), qsizetype(2));
        QCOMPARE(ChequeoSeguridad().pasados(), qsizetype(0));
    }

    // Each reading, by how its run ends: what the task says, what reaches the
    // caller and how the caller hears the end.
    void desenlaces_data()
    {
        // `bien` and `final` are separate on purpose: `final` tells whether an answer reached the
        // caller, `bien` whether the run as a whole ended well. A run can answer and still end
        // badly.
        QTest::addColumn<QString>("lectura");
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("bien");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QStringList>("resultados");
        QTest::addColumn<QString>("final");

        const QJsonObject error{{"tipo", "error"}, {"motivo", "El iPhone está bloqueado"}};
        // Progress is not an answer. A run that prints only this and exits with 0 must still end
        // with the sinRespuesta sentence.
        const QJsonObject progreso{{"tipo", "progreso"}, {"texto", "mirando"}};
        const QJsonObject chequeo{{"tipo", "chequeo_seguridad"}, {"nota", 72},
                                  {"avisos", QJsonArray{"Perfil raro"}}};
        const QJsonObject venta{{"tipo", "estado_venta"}, {"bloqueado", false}, {"codigo", true}};
        const QString sinRespuesta = QStringLiteral("El iPhone no dio la respuesta.");

        QTest::newRow("chequeo, con respuesta")
            << "chequeo" << QJsonArray{C::aviso(progreso), C::aviso(chequeo)} << 0 << true << "Nota: 72/100"
            << QStringList{"nota 72 | puntos  | perfiles  | rastreadoras 0 | avisos Perfil raro"} << "con respuesta";
        QTest::newRow("chequeo, solo el tipo")
            << "chequeo" << QJsonArray{C::aviso({{"tipo", "chequeo_seguridad"}})} << 0 << true << "Nota: 0/100"
            << QStringList{"nota 0 | puntos  | perfiles  | rastreadoras 0 | avisos "} << "con respuesta";
        // The answer comes through C::conFichero here instead of as a printed notice, and must be
        // treated the same. The negative mark passes unchanged into both the detail and the
        // result.
        QTest::newRow("chequeo, nota negativa en fichero")
            << "chequeo" << QJsonArray{C::conFichero("chequeo_seguridad", {{"nota", -5}})} << 0 << true << "Nota: -5/100"
            << QStringList{"nota -5 | puntos  | perfiles  | rastreadoras 0 | avisos "} << "con respuesta";
        // An error notice outweighs the exit status: the process leaves with 0, yet the run ends
        // badly and the notice's reason becomes both the detail and the motive.
        QTest::newRow("chequeo, aviso de error") << "chequeo" << QJsonArray{C::aviso(error)} << 0 << false
                                                 << "El iPhone está bloqueado" << QStringList{}
                                                 << "sin respuesta: El iPhone está bloqueado";
        QTest::newRow("chequeo, sale 0 sin nada") << "chequeo" << QJsonArray{C::aviso(progreso)} << 0 << false << sinRespuesta
                                                  << QStringList{} << "sin respuesta: " + sinRespuesta;
        QTest::newRow("chequeo, sale 1") << "chequeo" << QJsonArray{C::linea("Traceback")} << 1 << false << sinRespuesta
                                         << QStringList{} << "sin respuesta: " + sinRespuesta;
        // The answer was delivered before the process failed, so the caller keeps it and hears
        // "con respuesta"; only the task's own outcome turns false.
        QTest::newRow("chequeo, respuesta pero sale 1")
            << "chequeo" << QJsonArray{C::aviso(chequeo)} << 1 << false << "Nota: 72/100"
            << QStringList{"nota 72 | puntos  | perfiles  | rastreadoras 0 | avisos Perfil raro"} << "con respuesta";
        QTest::newRow("venta, con respuesta") << "venta" << QJsonArray{C::aviso(venta)} << 0 << true << "Listo para borrar"
                                              << QStringList{"libre  con código"} << "con respuesta";
        // Without a `bloqueado` key the phone counts as locked, so a phone is never announced as
        // ready to wipe merely because the engine left the fact out.
        QTest::newRow("venta, sin claves: bloqueado")
            << "venta" << QJsonArray{C::aviso({{"tipo", "estado_venta"}})} << 0 << true << "Bloqueado por «Buscar mi iPhone»"
            << QStringList{"bloqueado  sin código"} << "con respuesta";
        QTest::newRow("venta, aviso de error") << "venta" << QJsonArray{C::aviso(error)} << 0 << false
                                               << "El iPhone está bloqueado" << QStringList{}
                                               << "sin respuesta: El iPhone está bloqueado";
        // The reason 3 is not a string and cannot be shown, so the general sentence takes its
        // place.
        QTest::newRow("venta, error sin motivo") << "venta" << QJsonArray{C::aviso({{"tipo", "error"}, {"motivo", 3}})} << 1
                                                 << false << sinRespuesta << QStringList{} << "sin respuesta: " + sinRespuesta;
        QTest::newRow("venta, sale 0 sin nada") << "venta" << QJsonArray{} << 0 << false << sinRespuesta << QStringList{}
                                                << "sin respuesta: " + sinRespuesta;
        QTest::newRow("venta, sale 1") << "venta" << QJsonArray{} << 1 << false << sinRespuesta << QStringList{}
                                       << "sin respuesta: " + sinRespuesta;
    }

    void desenlaces()
    {
        QFETCH(QString, lectura);
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(bool, bien);
        QFETCH(QString, detalle);
        QFETCH(QStringList, resultados);
        QFETCH(QString, final);

        Tarea t;
        // Lists rather than single values: a result or an ending delivered twice would make the
        // comparison fail instead of overwriting the first one.
        QStringList recibidos;
        QStringList finales;
        // The conditional covers the whole sum, so the motive is appended only when there was no
        // answer.
        auto alAcabar = [&finales](bool conRespuesta, const QString &motivo) {
            finales << (conRespuesta ? QStringLiteral("con respuesta") : QStringLiteral("sin respuesta: ") + motivo);
        };
        const C c = C::jugar(*banco, t, pasos, estado, [&] {
            if (lectura == QLatin1String("chequeo"))
                return t.chequeoSeguridad(kUdid, QStringLiteral("/copias"),
                                          [&](const ChequeoSeguridad &r) { recibidos << comoTexto(r); }, alAcabar);
            return t.mirarSiSePuedeVender(kUdid, [&](const EstadoParaVender &e) { recibidos << comoTexto(e); }, alAcabar);
        });

        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        if (lectura == QLatin1String("chequeo")) {
            QCOMPARE(c.titulo, QStringLiteral("Revisando la seguridad"));
            // The caller passes just the folder that holds the backups; the reading adds the UDID
            // itself to reach this iPhone's own one.
            QCOMPARE(c.argv, (QStringList{"chequeo-seguridad", kUdid, "/copias/" + kUdid}));
        } else {
            QCOMPARE(c.titulo, QStringLiteral("Comprobando el iPhone"));
            QCOMPARE(c.argv, (QStringList{"estado-venta", kUdid}));
        }
        QCOMPARE(c.confirmado, std::nullopt);
        QCOMPARE(c.bien, std::optional<bool>(bien));
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(recibidos, resultados);
        // Exactly one ending per run, whether it worked or not; a caller that shows a waiting
        // state relies on it to stop.
        QCOMPARE(finales, QStringList{final});
        // The activity log closes the run with the same reason.
        const auto entradas = Diario::compartido().lista();
        // first() needs a non-empty list. As init emptied the log, an entry found here belongs to
        // this run.
        QVERIFY(!entradas.isEmpty());
        QCOMPARE(entradas.first().detalle, detalle);
    }

    // A cancelled reading is heard as ended, so nobody keeps waiting for it.
    void cancelarAcabaLaEspera()
    {
        // The `colgar` step keeps the engine from finishing by itself, so cancelling is what ends
        // the run.
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"pasos", QJsonArray{QJsonObject{{"colgar", true}}}}}});
        Tarea t;
        QStringList finales;
        QVERIFY(t.mirarSiSePuedeVender(kUdid, {}, [&finales](bool conRespuesta, const QString &motivo) {
            finales << (conRespuesta ? QStringLiteral("sí") : motivo);
        }));
        // Waits until the engine has really been called, so that the cancel meets a running
        // process and not one still being launched.
        QTRY_COMPARE_WITH_TIMEOUT(banco->llamadas(QStringLiteral("motor")).size(), qsizetype(1), 10000);
        t.cancelar();
        // Checked right after cancelar with no event loop in between, so the ending has to be
        // delivered before cancelar returns.
        QCOMPARE(finales, QStringList{QStringLiteral("Se paró antes de la respuesta.")});
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
    }

    // A reading refused because the task is busy leaves the running task alone
    // and never hears an ending of someone else's run.
    void ocupadaNoSeToca()
    {
        // The `dormir` step keeps the crash report run busy while the second request arrives, and
        // then lets it finish normally.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"crashes"}}, {"pasos", QJsonArray{QJsonObject{{"dormir", 1}}}}}});
        Tarea t;
        QVERIFY(t.traerInformesDeFallos(kUdid, QStringLiteral("/tmp/fallos")));
        const QString titulo = t.titulo();
        int finales = 0;
        // The refusal is told by the return value alone. The callback must stay silent, or the
        // caller would take the end of the crash report run for its own.
        QVERIFY(!t.chequeoSeguridad(kUdid, QStringLiteral("/copias"), {}, [&finales](bool, const QString &) { ++finales; }));
        QCOMPARE(t.titulo(), titulo);
        QVERIFY(t.enMarcha());
        // The count is read only after the first run is over, because a callback wrongly attached
        // to it would not fire before then.
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(finales, 0);
        QCOMPARE(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("chequeo-seguridad")).size(), qsizetype(0));
    }
};

// No widgets are used here, so an application without a GUI is enough. The .moc include below is
// needed because a class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(PruebaLecturasSeguridad)
#include "tst_lecturasseguridad.moc"
