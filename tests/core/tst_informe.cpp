/*
 * Checks the colours used in reports and the identity of a report and its parts. The colour tests
 * compare Paleta::serie() and Color::hex() with fixed channels and then with each other, so the
 * two cannot drift apart. The report tests build Informe values and show that every construction
 * gets a new id, while copies, field changes and a trip through QVariant keep the one they had.
 */
#include "core/Color.h"
#include "core/Informe.h"
#include "core/Paleta.h"

#include <QVariant>
#include <QtTest>

class PruebaInforme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The series has three colours, each with a light and a dark variant, and the position wraps
    // around: 3 gives colour 0 again, and 7 gives 7 - 2 * 3 = 1, the orange.
    void paleta_data()
    {
        QTest::addColumn<int>("posicion");
        QTest::addColumn<bool>("oscuro");
        QTest::addColumn<QColor>("color");
        QTest::newRow("azul claro") << 0 << false << QColor(42, 120, 214);
        QTest::newRow("naranja claro") << 1 << false << QColor(235, 104, 52);
        QTest::newRow("verde claro") << 2 << false << QColor(27, 175, 122);
        QTest::newRow("azul oscuro") << 0 << true << QColor(57, 135, 229);
        QTest::newRow("naranja oscuro") << 1 << true << QColor(217, 89, 38);
        QTest::newRow("verde oscuro") << 2 << true << QColor(25, 158, 112);
        QTest::newRow("la serie vuelve a empezar") << 3 << false << QColor(42, 120, 214);
        QTest::newRow("y sigue dando vueltas") << 7 << true << QColor(217, 89, 38);
    }

    void paleta()
    {
        QFETCH(int, posicion);
        QFETCH(bool, oscuro);
        QFETCH(QColor, color);
        const QColor c = Paleta::serie(posicion, oscuro);
        QCOMPARE(c, c.toRgb());   // an sRGB colour, not another colour model
        // rgba() packs the channels into 8 bits each and says nothing of the colour model, which
        // is why the model has its own check above.
        QCOMPARE(c.rgba(), color.rgba());
        QCOMPARE(c.alpha(), 255);
    }

    void paletaRepiteCadaTres()
    {
        // Compares whole QColor values, one full turn apart, in both variants.
        for (bool oscuro : {false, true})
            for (int i = 0; i < 3; ++i)
                QCOMPARE(Paleta::serie(i + 3, oscuro), Paleta::serie(i, oscuro));
    }

    // The number reads as 0xRRGGBB: in 0x1BAF7A the bytes are 27, 175 and 122.
    void colorHex_data()
    {
        QTest::addColumn<quint32>("numero");
        QTest::addColumn<QColor>("color");
        QTest::newRow("verde de la paleta") << quint32(0x1BAF7A) << QColor(27, 175, 122);
        // The top byte is not taken as alpha. A number written with or without it gives the same
        // opaque colour.
        QTest::newRow("bits altos ignorados") << quint32(0xFF1BAF7A) << QColor(27, 175, 122);
        // Only bit 24 is set, just above the red byte, so nothing may spill into red and the
        // result is opaque black.
        QTest::newRow("un solo bit alto") << quint32(0x01000000) << QColor(0, 0, 0);
        QTest::newRow("blanco") << quint32(0xFFFFFF) << QColor(255, 255, 255);
        QTest::newRow("canales separados") << quint32(0x010203) << QColor(1, 2, 3);
    }

    void colorHex()
    {
        QFETCH(quint32, numero);
        QFETCH(QColor, color);
        const QColor c = Color::hex(numero);
        QCOMPARE(c, c.toRgb());   // an sRGB colour, not another colour model
        QCOMPARE(c.rgba(), color.rgba());
        QCOMPARE(c.alpha(), 255);
    }

    void colorHexIgualQueLaPaleta()
    {
        // Position 2 in light mode is the green of the first row of colorHex_data(), so both
        // sources must agree on it.
        QCOMPARE(Color::hex(0x1BAF7A), Paleta::serie(2, false));
        QCOMPARE(Color::hex(0xAB1BAF7A), Color::hex(0x1BAF7A));
    }

    // With just a title, every optional part is empty and the lists have no elements, but the id
    // already exists.
    void informeSoloConTitulo()
    {
        const Informe informe(QStringLiteral("Tus fotos"));
        QCOMPARE(informe.titulo, QStringLiteral("Tus fotos"));
        QVERIFY(!informe.subtitulo);
        QVERIFY(informe.tarjetas.isEmpty());
        QVERIFY(informe.bloques.isEmpty());
        QVERIFY(!informe.nota);
        QVERIFY(!informe.fichero);
        QVERIFY(!informe.carpeta);
        QVERIFY(!informe.id().isNull());
    }

    // Both reports have equal contents, so ids that differ must come from construction and not
    // from the text. A view that tells items apart by id can then show two equal bars.
    void cadaParteTieneSuPropiaIdentidad()
    {
        const auto hacer = [] {
            return Informe(QStringLiteral("Informe"), QStringLiteral("Sub"),
                           {Informe::Tarjeta(QStringLiteral("3"), QStringLiteral("fotos"), QStringLiteral("photo"))},
                           {Informe::BloqueBarras(QStringLiteral("Meses"), std::nullopt,
                                                  {Informe::Barra(QStringLiteral("enero"), 0.5, QStringLiteral("5"))})},
                           QStringLiteral("nota"));
        };
        const Informe a = hacer();
        const Informe b = hacer();
        QVERIFY(a.id() != b.id());
        QVERIFY(a.tarjetas[0].id() != b.tarjetas[0].id());
        QVERIFY(a.bloques[0].id() != b.bloques[0].id());
        QVERIFY(a.bloques[0].barras[0].id() != b.bloques[0].barras[0].id());
        // A block and a bar inside it do not share an id either.
        QVERIFY(a.bloques[0].id() != a.bloques[0].barras[0].id());
    }

    void valoresPorDefectoDeLasPartes()
    {
        const Informe::Tarjeta tarjeta(QStringLiteral("—"), QStringLiteral("Libre"), QStringLiteral("internaldrive"));
        QVERIFY(!tarjeta.color);
        const Informe::Barra barra(QStringLiteral("Fotos"), 0.25, QStringLiteral("25 %"));
        QVERIFY(!barra.color);
        const Informe::BloqueBarras bloque(QStringLiteral("Disco"), QStringLiteral("pie"), {barra});
        QVERIFY(!bloque.porCategorias);
        QCOMPARE(bloque.barras.size(), 1);
        // The bar was copied into the block's list, and the copy still carries the id of the
        // original.
        QCOMPARE(bloque.barras[0].id(), barra.id());
    }

    // Changing a field keeps the identity, and a copy is the same report.
    void cambiarCamposConservaLaIdentidad()
    {
        Informe informe(QStringLiteral("Antes"));
        const QUuid id = informe.id();
        informe.titulo = QStringLiteral("Después");
        informe.nota = QStringLiteral("uno\n\ndos");
        informe.carpeta = QStringLiteral("/tmp/x");
        QCOMPARE(informe.id(), id);
        const Informe copia = informe;
        QCOMPARE(copia.id(), id);
        QCOMPARE(copia.nota, std::optional<QString>(QStringLiteral("uno\n\ndos")));

        // QVariant stores a copy, so the id must survive being wrapped and taken out again.
        const QVariant v = QVariant::fromValue(informe);
        QCOMPARE(v.value<Informe>().id(), id);
        QCOMPARE(v.value<Informe>().titulo, QStringLiteral("Después"));
    }
};

QTEST_GUILESS_MAIN(PruebaInforme)
#include "tst_informe.moc"
