/*
 * Checks how AgrupadorCaras sorts photos into groups by the distance between their prints, and how
 * the slider's value becomes a threshold. A scripted vision answers from a table of distances, so
 * each case decides exactly which photos are close. The order of the photos matters, because the
 * first one of a group represents it and later ones are compared with that one alone.
 */
#include "VisionGuionada.h"

#include "photoanalysis/AgrupadorCaras.h"
#include "photoanalysis/AnalisisFotos.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Distances between photos by number: "1-2" is d(1,2) (and d(2,1)); pairs
// not listed fail.
using Matriz = QHash<QString, float>;

// The number goes into both the path and the print, so the distance function can later tell from
// two prints which photos are being compared.
FichaFoto conHuella(int id)
{
    return {QStringLiteral("/f/%1.jpg").arg(id), {}, {}, 1, false,
            AnalisisFotos::escribirHuella(VisionGuionada::huellaDe(id))};
}

}

class TestAgrupador : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void agrupa_data();
    void agrupa();
    void cadaGrupoEmpiezaPorSuRepresentante();
    void umbralDelDeslizador_data();
    void umbralDelDeslizador();
};

void TestAgrupador::agrupa_data()
{
    QTest::addColumn<QList<FichaFoto>>("fichas");
    QTest::addColumn<Matriz>("d");
    QTest::addColumn<float>("umbral");
    QTest::addColumn<QList<QStringList>>("grupos");
    auto f = [](int i) { return conHuella(i); };
    auto r = [](int i) { return QStringLiteral("/f/%1.jpg").arg(i); };

    QTest::newRow("nada") << QList<FichaFoto>{} << Matriz{} << 0.6f << QList<QStringList>{};
    // Three ways to have no usable print: none at all, text that is not base64, and valid base64
    // with foreign content. Such photos are left out and do not even form a group of one.
    FichaFoto sinHuella{"/f/9.jpg", {}, {}, 2, false, {}};
    FichaFoto huellaMala{"/f/8.jpg", {}, {}, 1, false, QStringLiteral("no es base64!")};
    FichaFoto huellaAjena{"/f/7.jpg", {}, {}, 1, false, QString::fromLatin1(QByteArray("otra cosa").toBase64())};
    QTest::newRow("sin huella o ilegible: fuera")
        << QList<FichaFoto>{sinHuella, f(1), huellaMala, huellaAjena} << Matriz{} << 0.6f
        << QList<QStringList>{{r(1)}};
    QTest::newRow("justo en el umbral, juntas") << QList<FichaFoto>{f(1), f(2)} << Matriz{{"1-2", 0.6f}} << 0.6f
                                                << QList<QStringList>{{r(1), r(2)}};
    // nextafter gives the smallest float above 0.6, so this row and the one before pin the limit
    // as inclusive.
    QTest::newRow("apenas por encima, separadas")
        << QList<FichaFoto>{f(1), f(2)} << Matriz{{"1-2", std::nextafter(0.6f, 1.0f)}} << 0.6f
        << QList<QStringList>{{r(1)}, {r(2)}};
    // A and B close, B and C close, A and C far: C compares with A only.
    QTest::newRow("cadena A-B-C") << QList<FichaFoto>{f(1), f(2), f(3)}
                                  << Matriz{{"1-2", 0.3f}, {"2-3", 0.3f}, {"1-3", 0.9f}} << 0.6f
                                  << QList<QStringList>{{r(1), r(2)}, {r(3)}};
    // The same distances as before, but now 2 comes first and represents the group. Both 1 and 3
    // are 0.3 away from it, so the 0.9 between them does not count.
    QTest::newRow("otro orden, otros grupos") << QList<FichaFoto>{f(2), f(1), f(3)}
                                              << Matriz{{"1-2", 0.3f}, {"2-3", 0.3f}, {"1-3", 0.9f}} << 0.6f
                                              << QList<QStringList>{{r(2), r(1), r(3)}};
    QTest::newRow("empate: el grupo mas antiguo")
        << QList<FichaFoto>{f(1), f(2), f(3)} << Matriz{{"1-2", 0.9f}, {"1-3", 0.4f}, {"2-3", 0.4f}} << 0.6f
        << QList<QStringList>{{r(1), r(3)}, {r(2)}};
    // Photo 3 could join 1 at 0.5 but is nearer to 2. The pair then comes first because larger
    // groups do.
    QTest::newRow("el mas cercano gana") << QList<FichaFoto>{f(1), f(2), f(3)}
                                         << Matriz{{"1-2", 0.9f}, {"1-3", 0.5f}, {"2-3", 0.2f}} << 0.6f
                                         << QList<QStringList>{{r(2), r(3)}, {r(1)}};
    QTest::newRow("todas fallan: una por grupo")
        << QList<FichaFoto>{f(1), f(2), f(3)} << Matriz{} << 0.6f << QList<QStringList>{{r(1)}, {r(2)}, {r(3)}};
    // Comparisons with NaN are false, so a check for "greater than the threshold" would let it
    // through; it has to count as no match.
    QTest::newRow("NaN nunca es el mas cercano")
        << QList<FichaFoto>{f(1), f(2)} << Matriz{{"1-2", std::numeric_limits<float>::quiet_NaN()}} << 0.6f
        << QList<QStringList>{{r(1)}, {r(2)}};
    // Groups made with 1, 3, 3 and 2 photos come back 3, 3, 2, 1, the equal
    // ones in the order they were made.
    Matriz m;
    const QList<int> reps{1, 2, 5, 8};
    for (int a = 1; a <= 9; ++a)
        for (int b = a + 1; b <= 9; ++b)
            m.insert(QStringLiteral("%1-%2").arg(a).arg(b), 0.9f);
    // Only pairs with the first photo of a group are lowered. 3 and 4 stay 0.9 apart and still end
    // up together, through 2.
    m["2-3"] = m["2-4"] = 0.1f;
    m["5-6"] = m["5-7"] = 0.1f;
    m["8-9"] = 0.1f;
    QTest::newRow("orden por tamano, estable")
        << QList<FichaFoto>{f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9)} << m << 0.6f
        << QList<QStringList>{{r(2), r(3), r(4)}, {r(5), r(6), r(7)}, {r(8), r(9)}, {r(1)}};
}

void TestAgrupador::agrupa()
{
    QFETCH(QList<FichaFoto>, fichas);
    QFETCH(Matriz, d);
    QFETCH(float, umbral);
    QFETCH(QList<QStringList>, grupos);
    VisionGuionada v;
    // The smaller number goes first in the key, so (3, 1) and (1, 3) both read "1-3". An empty
    // answer means the comparison failed, which is not the same as a distance of 0.
    v.ponerDistancias([d](int a, int b) -> std::optional<float> {
        const QString k = QStringLiteral("%1-%2").arg(qMin(a, b)).arg(qMax(a, b));
        if (!d.contains(k))
            return std::nullopt;
        return d.value(k);
    });
    QList<QStringList> r;
    for (const PersonaAgrupada &g : AgrupadorCaras::agrupar(fichas, umbral, v))
        r << g.rutas;
    QCOMPARE(r, grupos);
}

void TestAgrupador::cadaGrupoEmpiezaPorSuRepresentante()
{
    VisionGuionada v;
    QList<FichaFoto> fichas;
    // i % 3 + 1 runs 2, 3, 1, 2, 3, 1, so each of three prints appears twice.
    for (int i = 1; i <= 6; ++i)
        fichas << conHuella(i % 3 + 1);
    // Photos with equal prints also got equal paths, so each receives its own.
    for (int i = 0; i < fichas.size(); ++i)
        fichas[i].ruta = QStringLiteral("/g/%1.jpg").arg(i);
    const auto grupos = AgrupadorCaras::agrupar(fichas, 0.5f, v);
    QCOMPARE(grupos.size(), 3);
    QSet<QUuid> ids;
    for (const auto &g : grupos) {
        QCOMPARE(g.representante, g.rutas.first());
        QCOMPARE(g.rutas.size(), 2);
        QVERIFY(!g.caja);
        ids.insert(g.id);
    }
    // Equal ids would merge in the set, so three entries prove them distinct.
    QCOMPARE(ids.size(), 3);
    // A new run gives new ids.
    QVERIFY(!ids.contains(AgrupadorCaras::agrupar(fichas, 0.5f, v).first().id));
}

void TestAgrupador::umbralDelDeslizador_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<float>("umbral");
    // The slider's value is divided by 30, so 18 gives 0.6.
    QTest::newRow("8") << 8.0 << 8.0f / 30;
    QTest::newRow("18 es 0.6") << 18.0 << 0.6f;
    QTest::newRow("30 es 1") << 30.0 << 1.0f;
}

void TestAgrupador::umbralDelDeslizador()
{
    QFETCH(double, valor);
    QFETCH(float, umbral);
    QCOMPARE(AgrupadorCaras::umbralDeDeslizador(valor), umbral);
}

// Nothing here draws, so the program runs without a display.
QTEST_GUILESS_MAIN(TestAgrupador)
#include "tst_agrupador.moc"
