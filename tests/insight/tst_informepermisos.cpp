/*
 * Checks what a permissions report shows, starting from the JSON text of an engine notice and
 * ending at the answers of InformePermisos. Each test passes its text through Motor::interpretar
 * and InformePermisos::desdeAviso, then compares the filtered apps, the ordered labels or the
 * counts. The tests build their own report every time and share only the constant kInforme, so
 * they can run in any order.
 */
#include "core/Motor.h"
#include "insight/InformePermisos.h"

#include <QtTest>

using Etiquetas = QList<QPair<QString, qint64>>;
// The alias is needed because the comma inside QPair would split the macro's argument. Without
// these declarations the test columns could not hold these types.
Q_DECLARE_METATYPE(Etiquetas)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A report as the engine sends it: what the sheet lists and in what order
// follows from this notice alone.
InformePermisos delMotor(const QByteArray &json)
{
    // An unreadable notice means the test text itself is wrong, so the run aborts and prints it
    // instead of reporting an ordinary failure.
    const auto a = Motor::interpretar(QString::fromUtf8(json));
    if (!a)
        qFatal("aviso mal escrito en la prueba: %s", json.constData());
    return InformePermisos::desdeAviso(*a, QStringLiteral("/x/permisos.txt"));
}

// Six apps, one of which neither asks for anything nor tracks. The tally is deliberately not the
// sum of the list: Micrófono says 5 while two apps ask for it, and no listed app asks for NFC.
const QByteArray kInforme = R"({"tipo":"permisos","rastreadoras":5,"con_permisos":4,)"
                            R"("reparto":{"Calendario":9,"Cámara":3,"Micrófono":5,"NFC":1,"Contactos":3},)"
                            R"("lista":[)"
                            R"({"id":"es.fotos","nombre":"Fotos Pro","permisos":["Cámara","Tus fotos"]},)"
                            R"({"id":"es.vacia","nombre":"Vacía"},)"
                            R"({"id":"es.espia","nombre":"Espía","rastrea":true},)"
                            R"({"id":"es.red","nombre":"Red Social","permisos":["Cámara","Micrófono","Contactos"],"rastrea":true},)"
                            R"({"id":"es.notas","nombre":"notas de voz","permisos":["Micrófono"]},)"
                            R"({"id":"es.cal","nombre":"Mi Calendario ","permisos":["Calendario"]}]})";

QStringList ids(const QList<AppConPermisos> &apps)
{
    QStringList r;
    for (const AppConPermisos &a : apps)
        r << a.id;
    return r;
}

} // namespace

class PruebaInformePermisos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void visibles_data()
    {
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<std::optional<QString>>("filtro");
        QTest::addColumn<bool>("soloRastreo");
        QTest::addColumn<QStringList>("esperadas");
        // A null filter means any label.
        const std::optional<QString> nada;
        QTest::newRow("sin filtros: fuera solo la que no pide ni rastrea")
            << QString() << nada << false << QStringList{"es.fotos", "es.espia", "es.red", "es.notas", "es.cal"};
        // es.espia passes without a filter because it tracks, but it lists no permissions, so no
        // label can match it.
        QTest::newRow("una etiqueta: también fuera la que solo rastrea")
            << QString() << std::optional<QString>(QStringLiteral("Cámara")) << false << QStringList{"es.fotos", "es.red"};
        QTest::newRow("etiqueta exacta, no un trozo")
            << QString() << std::optional<QString>(QStringLiteral("Cámar")) << false << QStringList{};
        QTest::newRow("etiqueta con su cuenta no es la etiqueta")
            << QString() << std::optional<QString>(QStringLiteral("Cámara (3)")) << false << QStringList{};
        QTest::newRow("solo las que rastrean") << QString() << nada << true << QStringList{"es.espia", "es.red"};
        // Both conditions must hold: es.notas asks for the microphone without tracking, es.espia
        // tracks without asking, and only es.red does both.
        QTest::newRow("rastrean y piden micrófono")
            << QString() << std::optional<QString>(QStringLiteral("Micrófono")) << true << QStringList{"es.red"};
        QTest::newRow("mayúsculas encuentran minúsculas") << QStringLiteral("NOTAS") << nada << false
                                                          << QStringList{"es.notas"};
        // The report's name is "Mi Calendario " with its own final blank, so the search text
        // matches to its last character.
        QTest::newRow("el blanco del final cuenta") << QStringLiteral("Calendario ") << nada << false
                                                    << QStringList{"es.cal"};
        QTest::newRow("solo el nombre, no el identificador") << QStringLiteral("es.fotos") << nada << false
                                                             << QStringList{};
        QTest::newRow("nombre con acento") << QStringLiteral("espía") << nada << false << QStringList{"es.espia"};
        QTest::newRow("nada encaja") << QStringLiteral("zzz") << nada << false << QStringList{};
    }

    void visibles()
    {
        QFETCH(QString, busqueda);
        QFETCH(std::optional<QString>, filtro);
        QFETCH(bool, soloRastreo);
        QFETCH(QStringList, esperadas);
        QCOMPARE(ids(delMotor(kInforme).visibles(busqueda, filtro, soloRastreo)), esperadas);
    }

    void ordenDeEtiquetas_data()
    {
        QTest::addColumn<QByteArray>("reparto");
        QTest::addColumn<Etiquetas>("esperado");
        QTest::newRow("delicadas primero, cada grupo de más a menos")
            << QByteArray(R"({"Calendario":9,"Cámara":3,"Micrófono":5})")
            << Etiquetas{{"Micrófono", 5}, {"Cámara", 3}, {"Calendario", 9}};
        // Being sensitive outweighs the count: Ubicación SIEMPRE with 1 goes before Ubicación with
        // 40. Inside each group the larger count leads.
        QTest::newRow("Ubicación no es delicada; Ubicación SIEMPRE sí")
            << QByteArray(R"({"Ubicación":40,"Ubicación SIEMPRE":1,"Escribir en Salud":7,"Datos de Salud":2})")
            << Etiquetas{{"Datos de Salud", 2}, {"Ubicación SIEMPRE", 1}, {"Ubicación", 40}, {"Escribir en Salud", 7}};
        // The raw string has the delimiter j because the label ends in a parenthesis followed by a
        // quote, which would close a plain one.
        QTest::newRow("etiqueta desconocida va con las corrientes")
            << QByteArray(R"j({"Cámara (2)":50,"Cámara":1})j") << Etiquetas{{"Cámara", 1}, {"Cámara (2)", 50}};
        QTest::newRow("vacío") << QByteArray(R"({})") << Etiquetas{};
    }

    void ordenDeEtiquetas()
    {
        QFETCH(QByteArray, reparto);
        QFETCH(Etiquetas, esperado);
        // No app list is sent, so the labels and their counts can come only from the spliced
        // tally.
        const InformePermisos i = delMotor(R"({"tipo":"permisos","reparto":)" + reparto + "}");
        QCOMPARE(i.ordenDeEtiquetas(), esperado);
    }

    void cifras()
    {
        // The counts stand as sent: five trackers with one app that tracks.
        const InformePermisos i = delMotor(kInforme);
        QCOMPARE(i.apps.size(), 6);
        QCOMPARE(i.rastreadoras, 5);
        QCOMPARE(i.cuantasPiden(QStringLiteral("Micrófono")), 5);
        // A label missing from the tally counts as 0, and so does one that differs only in case.
        QCOMPARE(i.cuantasPiden(QStringLiteral("Ubicación SIEMPRE")), 0);
        QCOMPARE(i.cuantasPiden(QStringLiteral("micrófono")), 0);
    }
};

QTEST_GUILESS_MAIN(PruebaInformePermisos)
#include "tst_informepermisos.moc"
