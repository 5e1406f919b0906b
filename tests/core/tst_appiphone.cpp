/*
 * Checks how an AppIPhone is built from a JSON object of properties and how a list of them is put
 * in order. Table-driven cases compare exact results, and the ordering tests also test pairs of
 * the result against a pair rule written again here. That rule can run in a circle once sized and
 * unsized apps are mixed, so the tests where that may happen ask for less: one order whatever the
 * input order, and the rule only among apps of the same kind. Names are compared through a
 * collator, which is why the default locale is set before the tests run.
 */
#include "core/AppIPhone.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

Q_DECLARE_METATYPE(QList<AppIPhone>)

namespace {

// The id comes from the name, so two apps with the same name also share their id unless a test
// changes it. Leaving out bytes means the size is unknown, which is not the same as zero.
AppIPhone app(const char *nombre, std::optional<qint64> bytes = std::nullopt)
{
    const QString n = QString::fromUtf8(nombre);
    return AppIPhone{QStringLiteral("es.ejemplo.") + n, n, QString(), bytes};
}

QStringList nombres(const QList<AppIPhone> &apps)
{
    QStringList n;
    for (const AppIPhone &a : apps)
        n << a.nombre;
    return n;
}

// Whether the pair rule puts b strictly before a.
bool reglaPoneAntes(const AppIPhone &b, const AppIPhone &a, const QCollator &c)
{
    // Size decides only when both are known and differ: 2000 goes before 1000. Equal sizes, or one
    // missing, fall through to the name.
    if (a.bytes && b.bytes && *a.bytes != *b.bytes)
        return *b.bytes > *a.bytes;
    // Strictly less, so a tie puts neither app first and the callers accept both orders.
    return c.compare(b.nombre, a.nombre) < 0;
}

// Takes the default locale at the time of the call, so it has to be called after init has set it.
// Ignoring case makes "Notas" and "notas" a tie.
QCollator collator()
{
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

} // namespace

class PruebaAppIPhone : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QStringLiteral("es_ES"))); }

    void desdePropiedades_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<AppIPhone>("esperada");
        const QString id = QStringLiteral("es.ejemplo.app");
        QTest::newRow("nombre visible primero")
            << QByteArray(R"({"CFBundleDisplayName":"Mapas","CFBundleName":"Maps","CFBundleShortVersionString":"2.1"})")
            << AppIPhone{id, QStringLiteral("Mapas"), QStringLiteral("2.1"), std::nullopt};
        // A display name that is a number is passed over, and the next name is tried.
        QTest::newRow("nombre del paquete después")
            << QByteArray(R"({"CFBundleDisplayName":7,"CFBundleName":"Maps"})")
            << AppIPhone{id, QStringLiteral("Maps"), QString(), std::nullopt};
        // A numeric version gives an empty version, not the text "3".
        QTest::newRow("sin nombres, el identificador") << QByteArray(R"({"CFBundleShortVersionString":3})")
                                                       << AppIPhone{id, id, QString(), std::nullopt};
        QTest::newRow("solo estático") << QByteArray(R"({"StaticDiskUsage":100})") << AppIPhone{id, id, QString(), 100};
        QTest::newRow("estático y dinámico") << QByteArray(R"({"StaticDiskUsage":100,"DynamicDiskUsage":50})")
                                             << AppIPhone{id, id, QString(), 150};
        // The fraction is cut off, not rounded: 50.9 gives 50.
        QTest::newRow("solo dinámico") << QByteArray(R"({"DynamicDiskUsage":50.9})") << AppIPhone{id, id, QString(), 50};
        // Neither a numeric string nor a boolean counts as a size, and the result is no size at
        // all, not 0.
        QTest::newRow("tamaños que no son números") << QByteArray(R"({"StaticDiskUsage":"100","DynamicDiskUsage":true})")
                                                    << AppIPhone{id, id, QString(), std::nullopt};
        // 9e18 fits in a qint64, whose maximum is about 9.22e18, but the sum of 1.8e19 does not.
        // The expected result stops at the maximum.
        QTest::newRow("suma que se saldría") << QByteArray(R"({"StaticDiskUsage":9e18,"DynamicDiskUsage":9e18})")
                                             << AppIPhone{id, id, QString(), std::numeric_limits<qint64>::max()};
    }

    void desdePropiedades()
    {
        QFETCH(QByteArray, json);
        QFETCH(AppIPhone, esperada);
        QCOMPARE(AppIPhone::desdePropiedades(QStringLiteral("es.ejemplo.app"), QJsonDocument::fromJson(json).object()),
                 esperada);
    }

    void ordenar_data()
    {
        QTest::addColumn<QList<AppIPhone>>("apps");
        QTest::addColumn<QStringList>("orden");
        QTest::newRow("mismo tamaño, por nombre sin mayúsculas")
            << QList<AppIPhone>{app("zeta", 1000), app("Alfa", 1000), app("beta", 2000)}
            << QStringList{QStringLiteral("beta"), QStringLiteral("Alfa"), QStringLiteral("zeta")};
        QTest::newRow("sin tamaños, solo por nombre")
            << QList<AppIPhone>{app("cereza"), app("Banana"), app("álamo"), app("Zumo")}
            << QStringList{QStringLiteral("álamo"), QStringLiteral("Banana"), QStringLiteral("cereza"), QStringLiteral("Zumo")};
        QTest::newRow("sin tamaño antes por nombre")
            << QList<AppIPhone>{app("b", 100), app("a")} << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // Here sizes and names agree: b (50) goes before c (10) by size, and the other pairs
        // follow the alphabet, so one order satisfies all of them.
        QTest::newRow("mezcla coherente")
            << QList<AppIPhone>{app("d"), app("c", 10), app("b", 50), app("a")}
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        QTest::newRow("lista vacía") << QList<AppIPhone>{} << QStringList{};
    }

    void ordenar()
    {
        QFETCH(QList<AppIPhone>, apps);
        QFETCH(QStringList, orden);
        const QList<AppIPhone> ordenadas = AppIPhone::ordenar(apps);
        QCOMPARE(nombres(ordenadas), orden);
        const QCollator c = collator();
        // Looks at all pairs, not just neighbours: the rule is not transitive, so correct
        // neighbours would not prove the rest.
        for (qsizetype i = 0; i < ordenadas.size(); ++i)
            for (qsizetype j = i + 1; j < ordenadas.size(); ++j)
                QVERIFY(!reglaPoneAntes(ordenadas[j], ordenadas[i], c));
    }

    void ordenarEsEstable()
    {
        // Same size, and names that differ only in case: a tie under the rule. The ids set below
        // tell the two apart.
        AppIPhone primera = app("Notas", 10), segunda = app("notas", 10);
        primera.id = QStringLiteral("uno");
        segunda.id = QStringLiteral("dos");
        // Both input orders are tried, so a hidden tie-break, by id for instance, would fail one
        // of them.
        QCOMPARE(AppIPhone::ordenar({primera, segunda}), (QList<AppIPhone>{primera, segunda}));
        QCOMPARE(AppIPhone::ordenar({segunda, primera}), (QList<AppIPhone>{segunda, primera}));
    }

    // Where the pair rule runs in a circle (c before a by size, a before b and
    // b before c by name) the result must still be one order, whatever the
    // input order, keeping sizes among sized apps and names among the others.
    void ordenarConReglaCircular()
    {
        QList<AppIPhone> apps{app("a", 100), app("b"), app("c", 200), app("d")};
        // next_permutation visits every order only when it starts from the sorted one. It must use
        // this same comparison; four different names give 24 orders.
        std::sort(apps.begin(), apps.end(), [](const AppIPhone &x, const AppIPhone &y) { return x.nombre < y.nombre; });
        std::optional<QStringList> primera;
        do {
            const QStringList orden = nombres(AppIPhone::ordenar(apps));
            if (!primera)
                primera = orden;
            QCOMPARE(orden, *primera);
        } while (std::next_permutation(apps.begin(), apps.end(),
                                       [](const AppIPhone &x, const AppIPhone &y) { return x.nombre < y.nombre; }));
        QVERIFY(primera->indexOf(QStringLiteral("c")) < primera->indexOf(QStringLiteral("a")));
        QVERIFY(primera->indexOf(QStringLiteral("b")) < primera->indexOf(QStringLiteral("d")));
    }

    void ordenarListaGrandeMezclada()
    {
        // A fixed seed, so a failure can be repeated with the same 500 apps.
        QRandomGenerator azar(7);
        QList<AppIPhone> apps;
        for (int i = 0; i < 500; ++i) {
            const QString nombre = QString::number(azar.bounded(100));
            // bounded(3) gives 0, 1 or 2, and 0 means no size, so about a third have none. With
            // only 20 sizes and 100 names, ties are common.
            const std::optional<qint64> bytes = azar.bounded(3) ? std::optional<qint64>(azar.bounded(20)) : std::nullopt;
            apps.append(AppIPhone{QString::number(i), nombre, QString(), bytes});
        }
        const QList<AppIPhone> ordenadas = AppIPhone::ordenar(apps);
        QCOMPARE(ordenadas.size(), apps.size());
        QStringList ids, idsOrdenados;
        for (const AppIPhone &a : apps)
            ids << a.id;
        for (const AppIPhone &a : ordenadas)
            idsOrdenados << a.id;
        // Ids are unique, so equal sorted lists show that no app was lost or doubled, which the
        // matching count alone would not.
        ids.sort();
        idsOrdenados.sort();
        QCOMPARE(idsOrdenados, ids);

        const QCollator c = collator();
        for (qsizetype i = 0; i < ordenadas.size(); ++i) {
            for (qsizetype j = i + 1; j < ordenadas.size(); ++j) {
                const AppIPhone &x = ordenadas[i], &y = ordenadas[j];
                // Only pairs with both sizes known, or both unknown, are held to the rule. A mixed
                // pair may be part of a circle that no order can satisfy.
                if (x.bytes.has_value() == y.bytes.has_value())
                    QVERIFY(!reglaPoneAntes(y, x, c));
            }
        }
    }
};

QTEST_GUILESS_MAIN(PruebaAppIPhone)
#include "tst_appiphone.moc"
