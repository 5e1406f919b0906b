/*
 * Pins down how three kinds of record are read from engine JSON and what they derive from it:
 * battery figures with their history file, permission reports with their label vocabulary, and
 * apps that have gone unused. Most tests are tables in which a _data method fills the rows and its
 * namesake runs once per row. Reading follows a common pattern: a value of the wrong type is never
 * converted but falls back to its default, and fractions are cut off. The one state touched
 * outside a test's own objects is the default locale.
 */
#include "core/Motor.h"
#include "insight/AppDormida.h"
#include "insight/DatosBateria.h"
#include "insight/InformePermisos.h"
#include "insight/Permisos.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QVariant>
#include <QtTest>

// Test columns and QVariant need these types registered. Historial and its optional are separate
// types, so each has its own line.
Q_DECLARE_METATYPE(DatosBateria::Historial)
Q_DECLARE_METATYPE(QList<AppDormida>)
Q_DECLARE_METATYPE(std::optional<DatosBateria::Historial>)

namespace {

// Aborts on text that does not parse, so that a slip in a row's JSON cannot pass for a result of
// the reader under test.
Motor::Aviso aviso(const QByteArray &json)
{
    const auto a = Motor::interpretar(QString::fromUtf8(json));
    if (!a)
        qFatal("aviso mal escrito en la prueba: %s", json.constData());
    return *a;
}

// The remaining fields keep their defaults, so what is derived in these rows depends on nothing
// else.
DatosBateria capacidades(qint64 maxima, qint64 disenio, qint64 ciclos = 0)
{
    DatosBateria d;
    d.maxima = maxima;
    d.disenio = disenio;
    d.ciclos = ciclos;
    return d;
}

} // namespace

class PruebaRegistros : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- Battery -------------------------------------------------------------

    void bateriaDerivados_data()
    {
        QTest::addColumn<DatosBateria>("datos");
        QTest::addColumn<qint64>("salud");
        QTest::addColumn<QString>("veredicto");
        QTest::addColumn<quint32>("color");
        QTest::addColumn<bool>("tocaCambiarla");
        QTest::addColumn<qint64>("perdido");
        // Plain RGB values without alpha. QColor::fromRgb makes them opaque, which is why the test
        // compares through it and not against the bare number.
        const quint32 rojo = 0xE34948, verde = 0x1BAF7A, ambar = 0xEDA100;
        // The parameter types convert literals such as 0 to qint64 before they are streamed. A
        // column accepts only its exact type, so streaming a bare int would abort the run.
        const auto fila = [](const char *n, DatosBateria d, qint64 s, const char *v, quint32 c, bool t, qint64 p) {
            QTest::newRow(n) << d << s << QString::fromUtf8(v) << c << t << p;
        };
        // Health is maxima * 100 / disenio, rounded. With either capacity at zero or below there
        // is nothing to divide, so health and loss are both 0 and no replacement is advised.
        fila("sin diseño", capacidades(3000, 0), 0, "Sin datos", rojo, false, 0);
        fila("sin máxima", capacidades(0, 3000), 0, "Sin datos", rojo, false, 0);
        fila("máxima negativa", capacidades(-5, 3000), 0, "Sin datos", rojo, false, 0);
        // 1 of 1000 is 0.1 percent and rounds to 0, which reads as no data. The loss does not go
        // through the health and is still 1000 - 1 = 999.
        fila("salud que redondea a cero", capacidades(1, 1000), 0, "Sin datos", rojo, false, 999);
        // Halves round up, and the verdict is chosen from the rounded figure: 79.5 becomes 80,
        // which is just enough to escape the advice to replace.
        fila("79,5 sube a 80", capacidades(795, 1000), 80, "Bien, con uso", ambar, false, 205);
        // 7949 of 10000 is 79.49, so it rounds to 79 and falls under the limit of 80, where
        // tocaCambiarla turns true and amber becomes red.
        fila("79,49 se queda en 79", capacidades(7949, 10000), 79, "Gastada", rojo, true, 2051);
        // 70 is the lowest health still called Gastada. The next row, at 69, changes the verdict
        // but neither the colour nor the advice.
        fila("69,5 sube a 70", capacidades(695, 1000), 70, "Gastada", rojo, true, 305);
        fila("69 para cambiar", capacidades(69, 100), 69, "Para cambiar", rojo, true, 31);
        fila("1 por ciento", capacidades(10, 1000), 1, "Para cambiar", rojo, true, 990);
        // Green begins at 85, and the name changes again at 90 with the same colour.
        fila("84,5 sube a 85", capacidades(845, 1000), 85, "Muy bien", verde, false, 155);
        fila("89,5 sube a 90", capacidades(895, 1000), 90, "Como nueva", verde, false, 105);
        fila("89 muy bien", capacidades(89, 100), 89, "Muy bien", verde, false, 11);
        // 4000 of 3000 is 133 percent: health is not capped at 100, whereas the loss stops at 0
        // and does not become -1000.
        fila("más que nueva", capacidades(4000, 3000), 133, "Como nueva", verde, false, 0);
        // Multiplying the largest qint64 by 100 does not fit in the type, so the health must stay
        // at the maximum and not wrap round to a negative figure.
        fila("cifras absurdas", capacidades(std::numeric_limits<qint64>::max(), 1), std::numeric_limits<qint64>::max(),
             "Como nueva", verde, false, 0);
    }

    void bateriaDerivados()
    {
        QFETCH(DatosBateria, datos);
        QFETCH(qint64, salud);
        QFETCH(QString, veredicto);
        QFETCH(quint32, color);
        QFETCH(bool, tocaCambiarla);
        QFETCH(qint64, perdido);
        QCOMPARE(datos.salud(), salud);
        QCOMPARE(datos.veredicto(), veredicto);
        QCOMPARE(datos.color().rgba(), QColor::fromRgb(color).rgba());
        QCOMPARE(datos.tocaCambiarla(), tocaCambiarla);
        QCOMPARE(datos.perdido(), perdido);
    }

    void bateriaVidaGastada_data()
    {
        QTest::addColumn<qint64>("ciclos");
        QTest::addColumn<double>("vida");
        // Life spent is cycles divided by 1000 and capped at 1.0, so 1500 cycles give 1.0. There
        // is no floor: -200 gives -0.2.
        QTest::newRow("nueva") << qint64(0) << 0.0;
        QTest::newRow("800 ciclos") << qint64(800) << 0.8;
        QTest::newRow("mil justos") << qint64(1000) << 1.0;
        QTest::newRow("pasada de vida") << qint64(1500) << 1.0;
        QTest::newRow("sin límite por abajo") << qint64(-200) << -0.2;
    }

    void bateriaVidaGastada()
    {
        QFETCH(qint64, ciclos);
        QFETCH(double, vida);
        // Both capacities are 0 here, which shows that the cycle count alone decides. QCOMPARE
        // compares doubles with a tolerance, so 0.8 need not match bit for bit.
        QCOMPARE(capacidades(0, 0, ciclos).vidaGastada(), vida);
    }

    void bateriaDesdeAviso_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DatosBateria>("esperados");
        // The expected record is filled by position, so it depends on the field order of
        // DatosBateria. All the numbers differ, which makes two swapped fields show up.
        QTest::newRow("completo")
            << QByteArray(R"({"tipo":"bateria","ciclos":412,"maxima":2950,"disenio":3279,"nominal":3100,"actual":87,)"
                          R"("temperatura":3150,"voltaje":3870,"cargando":true,"enchufado":true,"llena":false,)"
                          R"("minutos_restantes":240,"desconexiones":2,"critica":true})")
            << DatosBateria{412, 2950, 3279, 3100, 87, 3150.0, 3870.0, true, true, false, 240, 2, true};
        QTest::newRow("vacío") << QByteArray(R"({"tipo":"bateria"})") << DatosBateria();
        QTest::newRow("sin minutos restantes") << QByteArray(R"({"tipo":"bateria","ciclos":5})")
                                               << DatosBateria{5, 0, 0, 0, 0, 0, 0, false, false, false, 0, 0, false};
        // Fractions are cut towards zero: 12.9 gives 12 and -1.5 gives -1.0, not -2.0. Temperature
        // and voltage lose theirs too, although they are kept as doubles.
        QTest::newRow("fracciones truncadas")
            << QByteArray(R"({"tipo":"bateria","ciclos":12.9,"temperatura":3150.7,"voltaje":-1.5})")
            << DatosBateria{12, 0, 0, 0, 0, 3150.0, -1.0, false, false, false, 0, 0, false};
        // Nothing is coerced: the text "412" is not 412, and neither the text "true" nor the
        // number 1 counts as true.
        QTest::newRow("tipos equivocados")
            << QByteArray(R"({"tipo":"bateria","ciclos":"412","maxima":null,"cargando":"true","llena":1,"critica":[true]})")
            << DatosBateria();
    }

    void bateriaDesdeAviso()
    {
        QFETCH(QByteArray, json);
        QFETCH(DatosBateria, esperados);
        QCOMPARE(DatosBateria::desdeAviso(aviso(json)), esperados);
    }

    void bateriaHistorial_data()
    {
        // A null content means that the file is not written at all, which differs from writing an
        // empty one.
        QTest::addColumn<std::optional<QByteArray>>("contenido");
        QTest::addColumn<std::optional<DatosBateria::Historial>>("historial");
        using H = std::optional<DatosBateria::Historial>;
        // Of three objects only the first has a text date and a numeric health. The other two are
        // skipped without spoiling it, and 91.7 is cut to 91.
        QTest::newRow("entradas malas se saltan")
            << std::optional<QByteArray>(R"([{"fecha":"2024-05-01","salud":91.7},{"salud":90},)"
                                         R"({"fecha":"2024-06-01","salud":"88"}])")
            << H(DatosBateria::Historial{{QStringLiteral("2024-05-01"), 91}});
        // Dates are neither sorted nor checked as dates, and an extra member such as "otra" does
        // no harm.
        QTest::newRow("en el orden del fichero")
            << std::optional<QByteArray>(R"([{"fecha":"b","salud":90,"otra":1},{"fecha":"a","salud":95}])")
            << H(DatosBateria::Historial{{QStringLiteral("b"), 90}, {QStringLiteral("a"), 95}});
        // A file that is there and gives no history is not known: never
        // "no history yet".
        QTest::newRow("un objeto en vez de lista") << std::optional<QByteArray>(R"({"fecha":"a","salud":95})") << H();
        // A faulty object costs just its own entry, but an element that is no object at all makes
        // the whole history unknown.
        QTest::newRow("lista con algo que no es objeto")
            << std::optional<QByteArray>(R"([{"fecha":"a","salud":95},3])") << H();
        QTest::newRow("no es JSON") << std::optional<QByteArray>("[{\"fecha\":") << H();
        // An empty file is not valid JSON, so its history is unknown. An empty list and a missing
        // file are both a known history with no entries.
        QTest::newRow("vacío") << std::optional<QByteArray>("") << H();
        QTest::newRow("lista vacía") << std::optional<QByteArray>("[]") << H(DatosBateria::Historial());
        QTest::newRow("no existe") << std::optional<QByteArray>() << H(DatosBateria::Historial());
    }

    void bateriaHistorial()
    {
        QFETCH(std::optional<QByteArray>, contenido);
        QFETCH(std::optional<DatosBateria::Historial>, historial);
        // A new folder per row guarantees that the row without content really finds no file.
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("bateria.json"));
        // The inner scope closes the file, and so flushes it, before leerHistorial opens the same
        // path.
        if (contenido) {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(*contenido);
        }
        QCOMPARE(DatosBateria::leerHistorial(ruta), historial);
        // Reading must leave the file byte for byte as it was, even when its content could not be
        // understood.
        if (contenido) {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), *contenido);
        }
    }

    // --- Permissions ---------------------------------------------------------

    void permisosDesdeAviso_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<InformePermisos>("esperado");
        const QString fichero = QStringLiteral("/informes/permisos.txt");
        // Filled by position: id, name, permissions, sensitive ones, whether it tracks, number of
        // domains, and the domains themselves.
        const AppConPermisos juego{QStringLiteral("es.juego"), QStringLiteral("Juego"),
                                   {QStringLiteral("Cámara"), QStringLiteral("Ubicación")}, {QStringLiteral("Cámara")},
                                   true, 3, {QStringLiteral("ads.ejemplo"), QStringLiteral("t.ejemplo")}};
        // In the tally 1.8 is cut to 1, while "mucho" keeps its label with a count of 0. The file
        // path is not in the notice; it is the second argument of desdeAviso.
        QTest::newRow("completo")
            << QByteArray(R"({"tipo":"permisos","rastreadoras":1,"con_permisos":2,)"
                          R"("reparto":{"Cámara":2,"Ubicación":1.8,"NFC":"mucho"},)"
                          R"("lista":[{"id":"es.juego","nombre":"Juego","permisos":["Cámara","Ubicación"],)"
                          R"("delicados":["Cámara"],"rastrea":true,"dominios":3,"lista_dominios":["ads.ejemplo","t.ejemplo"]},)"
                          R"({"id":"es.notas","nombre":"Notas"}]})")
            << InformePermisos{{juego, AppConPermisos{QStringLiteral("es.notas"), QStringLiteral("Notas"), {}, {}, false, 0, {}}},
                               1, 2,
                               {{QStringLiteral("Cámara"), 2}, {QStringLiteral("Ubicación"), 1}, {QStringLiteral("NFC"), 0}},
                               fichero};
        QTest::newRow("vacío") << QByteArray(R"({"tipo":"permisos"})") << InformePermisos{{}, 0, 0, {}, fichero};
        // Both the id and the name must be present as text. Of the three entries the first lacks
        // an id and the second has a number for a name, so es.z alone is left.
        QTest::newRow("sin id o sin nombre se deja fuera")
            << QByteArray(R"({"tipo":"permisos","lista":[{"nombre":"X"},{"id":"es.y","nombre":7},{"id":"es.z","nombre":"Z"}]})")
            << InformePermisos{{AppConPermisos{QStringLiteral("es.z"), QStringLiteral("Z"), {}, {}, false, 0, {}}}, 0, 0, {}, fichero};
        // One plain string among the objects empties the whole list, so even the well formed es.z
        // is lost.
        QTest::newRow("lista que no es solo de objetos")
            << QByteArray(R"({"tipo":"permisos","lista":[{"id":"es.z","nombre":"Z"},"es.y"]})")
            << InformePermisos{{}, 0, 0, {}, fichero};
        // The same holds for lists of text: a single 2 beside "Cámara" leaves no permissions at
        // all. The app itself stays, because its id and name are sound.
        QTest::newRow("miembros de otro tipo")
            << QByteArray(R"({"tipo":"permisos","reparto":["Cámara"],"rastreadoras":"3",)"
                          R"("lista":[{"id":"es.z","nombre":"Z","permisos":["Cámara",2],"delicados":"Cámara",)"
                          R"("rastrea":"sí","dominios":true,"lista_dominios":[null]}]})")
            << InformePermisos{{AppConPermisos{QStringLiteral("es.z"), QStringLiteral("Z"), {}, {}, false, 0, {}}}, 0, 0, {}, fichero};
        // Counts the engine leaves out are the listed apps' own.
        QTest::newRow("sin cuentas del motor")
            << QByteArray(R"({"tipo":"permisos","lista":[{"id":"es.a","nombre":"A","permisos":["Cámara","Micrófono","Cámara"],"rastrea":true},)"
                          R"({"id":"es.b","nombre":"B","permisos":["Cámara"]},{"id":"es.c","nombre":"C","rastrea":true}]})")
            << InformePermisos{{AppConPermisos{QStringLiteral("es.a"), QStringLiteral("A"),
                                               {QStringLiteral("Cámara"), QStringLiteral("Micrófono"), QStringLiteral("Cámara")},
                                               {}, true, 0, {}},
                                AppConPermisos{QStringLiteral("es.b"), QStringLiteral("B"), {QStringLiteral("Cámara")}, {}, false, 0, {}},
                                AppConPermisos{QStringLiteral("es.c"), QStringLiteral("C"), {}, {}, true, 0, {}}},
                               2, 2, {{QStringLiteral("Cámara"), 2}, {QStringLiteral("Micrófono"), 1}}, fichero};
        // Each count is taken or worked out separately: the 5 that was sent stands although no app
        // tracks, while the missing con_permisos comes from the list and is 0.
        QTest::newRow("cuentas del motor tal cual")
            << QByteArray(R"({"tipo":"permisos","rastreadoras":5,"lista":[{"id":"es.z","nombre":"Z","rastrea":false}]})")
            << InformePermisos{{AppConPermisos{QStringLiteral("es.z"), QStringLiteral("Z"), {}, {}, false, 0, {}}}, 5, 0, {}, fichero};
    }

    void permisosDesdeAviso()
    {
        QFETCH(QByteArray, json);
        QFETCH(InformePermisos, esperado);
        // Where the tally is worked out, an app counts once per label: es.a names Cámara twice and
        // es.b once, which gives 2, not 3.
        QCOMPARE(InformePermisos::desdeAviso(aviso(json), QStringLiteral("/informes/permisos.txt")), esperado);
    }

    void permisosIgualdad()
    {
        // The extra parentheses keep the macro from splitting the braced value at its commas. A
        // default report has no file, which is not the same as an empty path.
        QCOMPARE(InformePermisos(), (InformePermisos{{}, 0, 0, {}, std::nullopt}));
        InformePermisos otro;
        // Equality must reach the last member of both types, or the comparisons in the tables
        // above would let a wrong path or domain list pass.
        otro.fichero = QStringLiteral("/x");
        QVERIFY(!(otro == InformePermisos()));
        AppConPermisos a{QStringLiteral("es.a"), QStringLiteral("A"), {}, {}, false, 0, {}};
        AppConPermisos b = a;
        b.listaDominios << QStringLiteral("ads.ejemplo");
        QVERIFY(!(a == b));
        QVariant v = QVariant::fromValue(otro);
        QCOMPARE(v.value<InformePermisos>(), otro);
    }

    void vocabulario_data()
    {
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<QString>("icono");
        QTest::addColumn<bool>("delicado");
        // Labels are looked up exactly as written. A change of case, a leading blank, an added
        // count or a lost accent makes the label unknown, with the question mark icon and never
        // sensitive.
        QTest::newRow("cámara") << QStringLiteral("Cámara") << QStringLiteral("camera.fill") << true;
        QTest::newRow("en minúsculas") << QStringLiteral("cámara") << QStringLiteral("questionmark.circle") << false;
        QTest::newRow("con blanco delante") << QStringLiteral(" Cámara") << QStringLiteral("questionmark.circle") << false;
        QTest::newRow("con cuenta") << QStringLiteral("Cámara (3)") << QStringLiteral("questionmark.circle") << false;
        QTest::newRow("sin acento") << QStringLiteral("Camara") << QStringLiteral("questionmark.circle") << false;
        // Two labels that share a beginning differ in both answers, so matching by prefix would be
        // wrong here.
        QTest::newRow("ubicación siempre") << QStringLiteral("Ubicación SIEMPRE") << QStringLiteral("location.fill.viewfinder")
                                           << true;
        QTest::newRow("ubicación") << QStringLiteral("Ubicación") << QStringLiteral("location.fill") << false;
        QTest::newRow("datos de salud") << QStringLiteral("Datos de Salud") << QStringLiteral("heart.fill") << true;
        QTest::newRow("escribir en salud") << QStringLiteral("Escribir en Salud") << QStringLiteral("heart.text.square")
                                           << false;
        QTest::newRow("homekit") << QStringLiteral("Tu casa (HomeKit)") << QStringLiteral("house.fill") << false;
        QTest::newRow("vacía") << QString() << QStringLiteral("questionmark.circle") << false;
    }

    void vocabulario()
    {
        QFETCH(QString, etiqueta);
        QFETCH(QString, icono);
        QFETCH(bool, delicado);
        QCOMPARE(Permisos::icono(etiqueta), icono);
        QCOMPARE(Permisos::esDelicado(etiqueta), delicado);
    }

    void vocabularioCompleto()
    {
        // These sizes are fixed on purpose: whoever adds or removes a label has to change them
        // here as well.
        QCOMPARE(Permisos::iconos().size(), 21);
        QCOMPARE(Permisos::delicados().size(), 7);
        // A sensitive label without an entry among the icons would be drawn with the question
        // mark, like an unknown one.
        for (const QString &e : Permisos::delicados())
            QVERIFY2(Permisos::iconos().contains(e), qPrintable(e));
    }

    // --- Sleeping apps -------------------------------------------------------

    void dormidas_data()
    {
        QTest::addColumn<std::optional<qint64>>("dias");
        QTest::addColumn<QString>("cuantoHace");
        QTest::addColumn<bool>("dormida");
        const auto fila = [](const char *n, std::optional<qint64> d, const char *t, bool z) {
            QTest::newRow(n) << d << QString::fromUtf8(t) << z;
        };
        // Without a record the app is not taken for asleep: not knowing is kept apart from 0 days,
        // which means today.
        fila("sin registro", std::nullopt, "sin datos", false);
        fila("negativo", -3, "-3 días", false);
        fila("hoy", 0, "0 días", false);
        fila("un día", 1, "1 día", false);
        fila("29 días", 29, "29 días", false);
        // Months are days divided by 30 and cut off: 45 days are still 1 month, and 364 give 12
        // because years begin at 365.
        fila("30 días", 30, "1 mes", false);
        fila("45 días", 45, "1 mes", false);
        // The limit is strict: 180 days do not count as asleep and 181 do, though both read as 6
        // months.
        fila("180 no duerme", 180, "6 meses", false);
        fila("181 duerme", 181, "6 meses", true);
        fila("364 días", 364, "12 meses", true);
        fila("un año", 365, "1 año", true);
        // 400 / 365 is 1.096, shown with one decimal as 1,1. Whole results such as 730 / 365 drop
        // the decimal.
        fila("400 días", 400, "1,1 años", true);
        fila("dos años", 730, "2 años", true);
        fila("tres años", 1095, "3 años", true);
        fila("diez años", 3650, "10 años", true);
        fila("cien años", 36500, "100 años", true);
    }

    void dormidas()
    {
        QFETCH(std::optional<qint64>, dias);
        QFETCH(QString, cuantoHace);
        QFETCH(bool, dormida);
        const AppDormida app{QStringLiteral("es.a"), QStringLiteral("A"), 0, dias};
        QCOMPARE(app.cuantoHace(), cuantoHace);
        QCOMPARE(app.dormida(), dormida);
    }

    // The decimal comma is ours, not the process's language.
    void dormidasEnOtroIdioma()
    {
        // This locale would write 1.1 with a point, so a text that followed the default locale
        // would fail here.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QCOMPARE((AppDormida{QStringLiteral("es.a"), QStringLiteral("A"), 0, 400}).cuantoHace(),
                 QStringLiteral("1,1 años"));
        // The default locale belongs to the whole process, so en_US must not stay in force for the
        // tests that run afterwards.
        QLocale::setDefault(QLocale::c());
    }

    void dormidasDesdeLista_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<AppDormida>>("apps");
        const auto dormida = [](const char *id, const char *nombre, qint64 bytes, std::optional<qint64> dias) {
            return AppDormida{QString::fromUtf8(id), QString::fromUtf8(nombre), bytes, dias};
        };
        // The order is that of the list, not of the ids. A missing size becomes 0, and 12.8 days
        // are cut to 12.
        QTest::newRow("en orden, con tamaño y días")
            << QByteArray(R"({"tipo":"x","v":[{"id":"es.b","nombre":"B","bytes":2500000,"dias":200},)"
                          R"({"id":"es.a","nombre":"A","dias":12.8}]})")
            << QList<AppDormida>{dormida("es.b", "B", 2500000, 200), dormida("es.a", "A", 0, 12)};
        QTest::newRow("sin id o sin nombre se deja fuera")
            << QByteArray(R"({"tipo":"x","v":[{"id":"es.b"},{"nombre":"C"},{"id":1,"nombre":"D"},{"id":"es.e","nombre":"E"}]})")
            << QList<AppDormida>{dormida("es.e", "E", 0, std::nullopt)};
        // Text is not read as a number. The days become null and not 0, so the app says it has no
        // data instead of claiming use today.
        QTest::newRow("tamaño y días de otro tipo")
            << QByteArray(R"({"tipo":"x","v":[{"id":"es.a","nombre":"A","bytes":"100","dias":"300"}]})")
            << QList<AppDormida>{dormida("es.a", "A", 0, std::nullopt)};
        // As with the permissions list, one element that is not an object discards the rest.
        QTest::newRow("lista que no es solo de objetos")
            << QByteArray(R"({"tipo":"x","v":[{"id":"es.a","nombre":"A"},null]})") << QList<AppDormida>{};
        QTest::newRow("no es lista") << QByteArray(R"({"tipo":"x","v":{"id":"es.a","nombre":"A"}})") << QList<AppDormida>{};
        QTest::newRow("falta") << QByteArray(R"({"tipo":"x"})") << QList<AppDormida>{};
    }

    void dormidasDesdeLista()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<AppDormida>, apps);
        // listaDesde receives the bare value of the member and must cope with an object in its
        // place or with no member at all; both give an empty list.
        QCOMPARE(AppDormida::listaDesde(aviso(json).datos.value(QStringLiteral("v"))), apps);
    }
};

// No GUI application is created: QColor is a plain value type and works without one.
QTEST_GUILESS_MAIN(PruebaRegistros)
#include "tst_registros.moc"
