#include "core/Texto.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// What the validator says of the bytes fed in pieces of `pieza` bytes.
bool validoEnPiezas(const QByteArray &bytes, qsizetype pieza)
{
    Texto::ValidadorUtf8 v;
    bool bien = true;
    for (qsizetype i = 0; i < bytes.size(); i += pieza)
        bien = v.anadir(bytes.constData() + i, std::min(pieza, bytes.size() - i)) && bien;
    return bien && v.valido();
}

// Small pieces are checked a byte at a time, large ones many bytes at once:
// both, and pieces that end anywhere within the blocks of the latter.
constexpr qsizetype kPiezas[] = {1, 7, 31, 32, 33, 63, 64, 65, 100, 4096};

} // namespace

class PruebaUtf8 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every kind of character and every fault the decoder rejects, at every
    // place of a text long enough for the checks of many bytes at once: the
    // validator must say what the decoder says.
    void comoElDecodificador_data()
    {
        QTest::addColumn<QByteArray>("secuencia");
        QTest::addColumn<bool>("valida");
        QTest::newRow("dos bytes") << QByteArray("\xc3\xb1") << true;
        QTest::newRow("tres bytes") << QByteArray("\xe2\x82\xac") << true;
        QTest::newRow("cuatro bytes") << QByteArray("\xf0\x9f\x98\x80") << true;
        QTest::newRow("los extremos de cada largo")
            << QByteArray("\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf") << true;
        QTest::newRow("justo antes y después de las mitades")
            << QByteArray("\xed\x9f\xbf\xee\x80\x80") << true;
        QTest::newRow("no caracteres y nulo") << QByteArrayLiteral("\xef\xbf\xbe\0\xef\xbf\xbf") << true;
        QTest::newRow("marca de orden de bytes") << QByteArray("\xef\xbb\xbf") << true;
        QTest::newRow("largo de más en dos") << QByteArray("\xc0\x80") << false;
        QTest::newRow("largo de más en dos, C1") << QByteArray("\xc1\xbf") << false;
        QTest::newRow("largo de más en tres") << QByteArray("\xe0\x9f\xbf") << false;
        QTest::newRow("largo de más en cuatro") << QByteArray("\xf0\x8f\xbf\xbf") << false;
        QTest::newRow("mitad suelta alta") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("mitad suelta baja") << QByteArray("\xed\xbf\xbf") << false;
        QTest::newRow("más allá de U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("F5 no empieza nada") << QByteArray("\xf5\x80\x80\x80") << false;
        QTest::newRow("FF suelto") << QByteArray("\xff") << false;
        QTest::newRow("continuación suelta") << QByteArray("\x80") << false;
        QTest::newRow("continuación de más") << QByteArray("\xc3\xb1\xb1") << false;
        QTest::newRow("dos de tres") << QByteArray("\xe2\x82") << false;
        QTest::newRow("tres de cuatro") << QByteArray("\xf0\x9f\x98") << false;
        QTest::newRow("inicio seguido de otro inicio") << QByteArray("\xc3\xc3\xb1") << false;
        QTest::newRow("cuatro seguido de ASCII") << QByteArray("\xf0\x9f\x98" "a") << false;
    }

    void comoElDecodificador()
    {
        QFETCH(QByteArray, secuencia);
        QFETCH(bool, valida);
        QCOMPARE(Texto::utf8Estricto(secuencia).has_value(), valida);
        const QByteArray fondo(130, 'a');
        for (qsizetype donde = 0; donde <= fondo.size(); ++donde) {
            // In the middle of the text, and as its end.
            for (const QByteArray &texto : {QByteArray(fondo).insert(donde, secuencia), fondo.left(donde) + secuencia}) {
                for (const qsizetype pieza : kPiezas) {
                    if (validoEnPiezas(texto, pieza) != valida)
                        QFAIL(qPrintable(QStringLiteral("en %1 de %2 bytes, piezas de %3").arg(donde).arg(texto.size()).arg(pieza)));
                }
            }
        }
    }

    // Text as the readers write it, with a wrong byte here and there, cut in
    // pieces of any size.
    void textosAlAzar()
    {
        const QList<QByteArray> trozos = {"[12/03/2024 10:00] Ana: ", "hola", "\n", "\r\n", "ñ", "€", "😀", " y sigue ",
                                          "── ", QByteArray(70, 'x'), "\xc3", "\x80", "\xed\xa0\x80", "\xf4\x90"};
        QRandomGenerator azar(42);
        int validos = 0;
        for (int caso = 0; caso < 3000; ++caso) {
            QByteArray texto;
            const int largo = int(azar.bounded(caso % 10 == 0 ? 5000 : 400));
            while (texto.size() < largo) {
                // The wrong pieces, the last three, now and then.
                const int i = int(azar.bounded(azar.bounded(8) == 0 ? trozos.size() : trozos.size() - 4));
                texto += trozos.at(i);
            }
            const bool esperado = Texto::utf8Estricto(texto).has_value();
            validos += esperado;
            Texto::ValidadorUtf8 v;
            bool bien = true;
            for (qsizetype i = 0; i < texto.size();) {
                const qsizetype n = std::min<qsizetype>(texto.size() - i, 1 + azar.bounded(azar.bounded(2) ? 40 : 3000));
                bien = v.anadir(texto.constData() + i, n) && bien;
                i += n;
            }
            QCOMPARE(bien && v.valido(), esperado);
        }
        // Both kinds of text were tried.
        QVERIFY(validos > 300);
        QVERIFY(validos < 2700);
    }

    void nadaEsValido()
    {
        Texto::ValidadorUtf8 v;
        QVERIFY(v.anadir("", 0));
        QVERIFY(v.valido());
    }

    void rotoSigueRoto()
    {
        Texto::ValidadorUtf8 v;
        QVERIFY(!v.anadir("\xff", 1));
        const QByteArray despues(200, 'a');
        QVERIFY(!v.anadir(despues.constData(), despues.size()));
        QVERIFY(!v.valido());
    }
};

QTEST_GUILESS_MAIN(PruebaUtf8)
#include "tst_utf8.moc"
