/*
 * Plays scripted engine notices against the three photo operations of Tarea (copying, planning a
 * deletion and freeing space) and checks what the task shows and hands back. Each row of
 * operaciones_data carries a script, a status and the expected outcome; operaciones starts the
 * matching call through CorridaDePrueba::jugar and compares the run, taking from arranqueDe what
 * depends on the operation alone. The remaining tests cover a missing engine and a start refused
 * while another run is going. Every test gets its own Banco, with Diario reset before and after
 * it.
 */
#include "Banco.h"
#include "CorridaDePrueba.h"

#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

using C = CorridaDePrueba;

QJsonObject aviso(const QJsonObject &o) { return C::aviso(o); }

// What each operation starts, whatever the engine then says. "@" stands for
// the test's own folder.
struct Arranque
{
    QString titulo;
    QStringList argv;
    QString carpeta;                       // result folder after the run; empty: none, whatever was left before
    // Stays nullopt where the run must start without a confirmation; the freeing operation is the
    // one that expects a text here.
    std::optional<QString> confirmado;
};

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// Names other than "copiar" and "plan" fall through to the freeing case, just as in the lambda of
// operaciones, so a new operation needs a branch in both places.
Arranque arranqueDe(const QString &operacion)
{
    if (operacion == QLatin1String("copiar"))
        return {QStringLiteral("Copiando fotos y vídeos"), {"copiar", kUdid, "@/Ana/Fotos"}, QStringLiteral("@/Ana/Fotos"), std::nullopt};
    // Plan and deletion expect the very same arguments. Of what reaches the engine, the
    // confirmation is what tells them apart, so a plan that carried one would be a deletion.
    if (operacion == QLatin1String("plan"))
        return {QStringLiteral("Calculando qué se puede borrar"), {"liberar", kUdid, "@/Ana/Fotos"}, QString(), std::nullopt};
    return {QStringLiteral("Liberando espacio en el iPhone"), {"liberar", kUdid, "@/Ana/Fotos"}, QString(),
            QStringLiteral("SI")};
}

} // namespace

class PruebaTareaFotos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    // Takes the text by value, so the replacement leaves the caller's string alone. With a root of
    // /tmp/x, "@/Ana/Fotos" becomes "/tmp/x/Ana/Fotos"; a text without "@", such as the device
    // identifier, comes back unchanged.
    QString en(QString texto) const { return texto.replace(QLatin1Char('@'), banco->raiz()); }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init before each data row, so rows do not share a bench. It has to exist
        // before the fake engine can be installed in it.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("motor")});
    }

    void cleanup()
    {
        // The journal is reset while the bench still exists; only then does the bench go.
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // Values must be streamed in the order of the columns and with their exact types, since QFETCH
    // looks them up by name and type. Rows that expect no callback leave "resultados" empty.
    void operaciones_data()
    {
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QStringList>("resultados");
        // Done and total joined as "1/5", so that one comparison covers both counters.
        QTest::addColumn<QString>("contadores");
        QTest::addColumn<bool>("bien");

        // The total notice gives 5 and the progress notice 1, hence 1/5, while the detail takes
        // its 3 and 1 from "fin". The closing line says 0 problems in spite of two "fallo"
        // notices, because that number is the "fallos" field of "fin", absent here. A failure
        // without fields is logged with "?" and an empty reason, an unknown type leaves no trace,
        // and an error after "fin" adds a log line without undoing the good result.
        QTest::newRow("copia entera")
            << "copiar"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 5}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 1}, {"copiados", 1}, {"fichero", "IMG_1.HEIC"}}),
                          C::linea(QStringLiteral("WARNING: usbmux lento")),
                          aviso({{"tipo", "fallo"}, {"fichero", "IMG_3.HEIC"}, {"motivo", "sin permiso"}}),
                          aviso({{"tipo", "fallo"}}),
                          aviso({{"tipo", "desconocido"}, {"motivo", "no se apunta"}}),
                          aviso({{"tipo", "fin"}, {"copiados", 3}, {"saltados", 1}}),
                          aviso({{"tipo", "error"}, {"motivo", "se cortó el cable"}})}
            << 0 << "3 archivos nuevos copiados, 1 ya lo tenías"
            << QStringList{"El carrete tiene 5 archivos.",
                           "WARNING: usbmux lento",
                           "No pude con IMG_3.HEIC: sin permiso",
                           "No pude con ?: ",
                           "Terminado: 3 nuevos, 1 repetido, 0 con problemas.",
                           "Error: se cortó el cable"}
            << QStringList{} << "1/5" << true;
        // "copiados" and "saltados" keep their last value when a notice lacks them.
        QTest::newRow("copia a medias")
            << "copiar"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 3}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 1}, {"copiados", 1}, {"fichero", "a.jpg"}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 2}, {"fichero", "b.jpg"}})}
            << 1 << Tarea::kSinRespuesta << QStringList{"El carrete tiene 3 archivos."}
            << QStringList{} << "2/3" << false;
        // One of each: every count agrees with its number.
        QTest::newRow("copia de uno")
            << "copiar"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 1}}),
                          aviso({{"tipo", "progreso"}, {"copiados", 1}, {"saltados", 1}, {"fichero", "a.jpg"}}),
                          aviso({{"tipo", "fin"}, {"copiados", 1}, {"saltados", 1}, {"fallos", 1}})}
            << 0 << "1 archivo nuevo copiado, 1 ya lo tenías"
            << QStringList{"El carrete tiene 1 archivo.", "Terminado: 1 nuevo, 1 repetido, 1 con problemas."}
            << QStringList{} << "0/1" << true;
        // No "total" notice comes, so the second counter stays at 0 and the result is 7/0. With
        // status 0 the missing answer is also written to the log; with status 1, as in "copia a
        // medias", it appears in the detail only.
        QTest::newRow("copia sin total")
            << "copiar"
            << QJsonArray{aviso({{"tipo", "progreso"}, {"saltados", 4}}), aviso({{"tipo", "progreso"}, {"hechos", 7}, {"copiados", 2}})}
            // Without its "fin" the copy is no copy that ended well.
            << 0 << Tarea::kSinRespuesta << QStringList{Tarea::kSinRespuesta} << QStringList{} << "7/0" << false;

        // Every plan notice reaches the callback, and the detail follows the last one: 7 first,
        // then 0. Fields left out of the second notice arrive as 0. The 3000000000 bytes do not
        // fit in a signed 32-bit integer, so this row also guards the 64-bit path. Progress does
        // not move the counters of a plan, and the late error is only logged.
        QTest::newRow("plan dos veces")
            << "plan"
            << QJsonArray{aviso({{"tipo", "plan"}, {"a_borrar", 7}, {"se_quedan", 2}, {"bytes", 3000000000.0}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 3}}),
                          aviso({{"tipo", "plan"}, {"a_borrar", 0}}),
                          aviso({{"tipo", "error"}, {"motivo", "sin carrete"}})}
            << 0 << "0 archivos se pueden borrar sin riesgo" << QStringList{"Error: sin carrete"}
            << QStringList{"7 2 3000000000", "0 0 0"} << "0/0" << true;
        // Singular wording for a count of one, with both missing numbers handed over as 0.
        QTest::newRow("plan de uno") << "plan" << QJsonArray{aviso({{"tipo", "plan"}, {"a_borrar", 1}})} << 0
                                     << "1 archivo se puede borrar sin riesgo" << QStringList{} << QStringList{"1 0 0"}
                                     << "0/0" << true;
        // The step is built with conFichero instead of aviso, and the callback must still receive
        // the same kind of answer: 9, 1 and 12345.
        QTest::newRow("plan en fichero de datos")
            << "plan" << QJsonArray{C::conFichero("plan", {{"a_borrar", 9}, {"se_quedan", 1}, {"bytes", 12345}})}
            << 0 << "9 archivos se pueden borrar sin riesgo" << QStringList{} << QStringList{"9 1 12345"} << "0/0" << true;
        // An error without a reason gives the generic phrase as detail, while the log keeps the
        // bare prefix. The callback is not called, so there is nothing in "resultados".
        QTest::newRow("plan sin respuesta")
            << "plan" << QJsonArray{aviso({{"tipo", "error"}})} << 2 << Tarea::kFalloSinMotivo
            << QStringList{"Error: "} << QStringList{} << "0/0" << false;
        // Status 0 is not enough for a good result: a plan that says nothing counts as failed.
        QTest::newRow("plan callado")
            << "plan" << QJsonArray{} << 0 << Tarea::kSinRespuesta << QStringList{Tarea::kSinRespuesta} << QStringList{}
            << "0/0" << false;

        // The plan sets the total to 4 and the last progress notice brings the count to 4/4. Sizes
        // are decimal and written with a comma: 1500000000 bytes divided by 10^9 gives "1,5 GB".
        QTest::newRow("liberar con lista borrada")
            << "liberar"
            << QJsonArray{aviso({{"tipo", "progreso"}, {"hechos", 1}}),
                          aviso({{"tipo", "plan"}, {"a_borrar", 4}, {"se_quedan", 3}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 4}}),
                          aviso({{"tipo", "fin"}, {"borrados", 4}, {"liberados", 1500000000.0}, {"quedan_en_carrete", 3},
                                 {"lista_borrada", true}})}
            << 0 << "4 borrados · 1,5 GB libres"
            << QStringList{"Voy a borrar 4 archivos que ya están a salvo en el ordenador.",
                           "Dejo 3 archivos en el iPhone porque NO están copiados.", "Espacio recuperado: 1,5 GB.",
                           "Quedan 3 fotos en el carrete (las que no estaban copiadas).",
                           "REINICIA EL IPHONE: la app Fotos se reconstruirá con lo que queda."}
            << QStringList{} << "4/4" << true;
        // With every count at one, each phrase must switch noun, verb and article together. The
        // missing "liberados" reads as 0 and is shown as "0 MB".
        QTest::newRow("liberar uno")
            << "liberar"
            << QJsonArray{aviso({{"tipo", "plan"}, {"a_borrar", 1}, {"se_quedan", 1}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 1}}),
                          aviso({{"tipo", "fin"}, {"borrados", 1}, {"quedan_en_carrete", 1}, {"lista_borrada", true}})}
            << 0 << "1 borrado · 0 MB libres"
            << QStringList{"Voy a borrar 1 archivo que ya está a salvo en el ordenador.",
                           "Dejo 1 archivo en el iPhone porque NO está copiado.", "Espacio recuperado: 0 MB.",
                           "Queda 1 foto en el carrete (la que no estaba copiada).",
                           "REINICIA EL IPHONE: la app Fotos se reconstruirá con lo que queda."}
            << QStringList{} << "1/1" << true;
        // A "se_quedan" of 0 drops the line about files left behind. The text "true" is not the
        // boolean true, so the log warns that the list was not removed. Without progress notices
        // the counters stay at 0/2, and the error after "fin" does not spoil the result.
        QTest::newRow("liberar, lista como texto")
            << "liberar"
            << QJsonArray{aviso({{"tipo", "plan"}, {"a_borrar", 2}, {"se_quedan", 0}}),
                          aviso({{"tipo", "fin"}, {"borrados", 2}, {"lista_borrada", "true"}}),
                          aviso({{"tipo", "error"}, {"motivo", "falló uno"}})}
            << 0 << "2 borrados · 0 MB libres"
            << QStringList{"Voy a borrar 2 archivos que ya están a salvo en el ordenador.", "Espacio recuperado: 0 MB.",
                           "Quedan 0 fotos en el carrete (las que no estaban copiadas).",
                           "No pude tirar la lista de la app Fotos; puede que las sigas viendo.", "Error: falló uno"}
            << QStringList{} << "0/2" << true;
        // Progress is counted even before a plan has given a total, hence 1/0. Ending without
        // "fin" is a failure, whatever was counted.
        QTest::newRow("liberar, progreso antes del plan")
            << "liberar" << QJsonArray{aviso({{"tipo", "progreso"}, {"hechos", 1}})} << 1 << Tarea::kSinRespuesta
            << QStringList{} << QStringList{} << "1/0" << false;
    }

    void operaciones()
    {
        QFETCH(QString, operacion);
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QString, detalle);
        QFETCH(QStringList, registro);
        QFETCH(QStringList, resultados);
        QFETCH(QString, contadores);
        QFETCH(bool, bien);

        const Arranque esperado = arranqueDe(operacion);
        const QString fotos = en(QStringLiteral("@/Ana/Fotos"));
        Tarea t;
        // A folder left from an earlier run. The copy has to replace it and the other two
        // operations have to clear it, which an initially empty value could not show.
        t.ponerCarpetaResultado(QStringLiteral("/antes"));
        QStringList recibidos;
        // The lambda has one deduced return type, so all three starting calls must return the same
        // type. The callback given to the plan writes to a local list, which outlives the run.
        const C c = C::jugar(*banco, t, pasos, estado, [&] {
            if (operacion == QLatin1String("copiar"))
                return t.copiarFotosRapido(kUdid, fotos);
            if (operacion == QLatin1String("plan"))
                return t.planDeLiberacion(kUdid, fotos, [&](qint64 a, qint64 q, qint64 b) {
                    recibidos << QStringLiteral("%1 %2 %3").arg(a).arg(q).arg(b);
                });
            return t.liberarEspacio(kUdid, fotos);
        });

        // A failed QVERIFY leaves the test at once, so the comparisons below are made only for a
        // run that both started and ended.
        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        QCOMPARE(c.titulo, esperado.titulo);
        QStringList argv;
        for (const QString &a : esperado.argv)
            argv << en(a);
        QCOMPARE(c.argv, argv);
        QCOMPARE(c.confirmado, esperado.confirmado);
        // An empty expectation means that no folder is offered at all, which is nullopt and not an
        // empty string.
        QCOMPARE(c.carpeta, esperado.carpeta.isEmpty() ? std::nullopt : std::optional<QString>(en(esperado.carpeta)));
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(c.registro, registro);
        QCOMPARE(recibidos, resultados);
        QCOMPARE(QStringLiteral("%1/%2").arg(c.hechos).arg(c.deTotal), contadores);
        // The verdict is optional in the run as well, so a task that never reached one fails the
        // comparison for both true and false.
        QCOMPARE(c.bien, std::optional<bool>(bien));
    }

    // The start is refused for lack of an engine, yet the nested destination folder already exists
    // afterwards, and title, result folder and log are set. The verdict is a plain failure, not an
    // absent one.
    void copiaSinMotorCreaLaCarpeta()
    {
        banco->quitarFalso(QStringLiteral("motor"));
        const QString fotos = banco->raiz() + QStringLiteral("/Berta/mas/Fotos");
        Tarea t;
        QVERIFY(!t.copiarFotosRapido(kUdid, fotos));
        QVERIFY(QFileInfo(fotos).isDir());
        QCOMPARE(t.titulo(), QStringLiteral("Copiando fotos y vídeos"));
        QCOMPARE(t.carpetaResultado(), std::optional<QString>(fotos));
        QCOMPARE(t.registro(), QStringList{QStringLiteral("No encuentro el motor del iPhone dentro de la app.")});
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
    }

    void planSinMotorNoContesta()
    {
        banco->quitarFalso(QStringLiteral("motor"));
        Tarea t;
        int veces = 0;
        QVERIFY(!t.planDeLiberacion(kUdid, banco->raiz(), [&](qint64, qint64, qint64) { ++veces; }));
        // Gives a callback that was merely delayed the time to arrive, so the zero below means
        // that it was not called.
        QTest::qWait(100);
        QCOMPARE(veces, 0);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
    }

    void rechazadaNoTocaLaTareaEnMarcha()
    {
        // The single scripted step keeps the engine from finishing, so the plan is still running
        // when the copy is attempted.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"pasos", QJsonArray{QJsonObject{{"colgar", true}}}}}});
        Tarea t;
        t.ponerCarpetaResultado(QStringLiteral("/antes"));
        // The plan must also start when no callback is given.
        QVERIFY(t.planDeLiberacion(kUdid, banco->raiz(), nullptr));
        const QString otra = banco->raiz() + QStringLiteral("/Otra/Fotos");
        QVERIFY(!t.copiarFotosRapido(kUdid, otra));
        // Neither the folder nor the result folder of the refused copy exist.
        QVERIFY(!QFileInfo::exists(otra));
        // The plan's own (none), not the refused copy's.
        QCOMPARE(t.carpetaResultado(), std::nullopt);
        // The running plan keeps its title. The refusal does leave one line in its log, and that
        // is all it may change.
        QCOMPARE(t.titulo(), QStringLiteral("Calculando qué se puede borrar"));
        QCOMPARE(t.registro(), QStringList{Tarea::kYaHayAlgo});
        // The engine will not end by itself here, so the run is stopped before the task goes out
        // of scope.
        t.cancelar();
    }
};

// Runs the tests under QCoreApplication, which gives them an event loop without needing a display.
// The moc include is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PruebaTareaFotos)
#include "tst_tareafotos.moc"
