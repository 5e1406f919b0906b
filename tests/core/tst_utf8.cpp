#include "core/InicioDeLineas.h"
#include "core/Procesador.h"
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

// The same where the messages are counted in the same pass; the count is
// left in `lineas` when the bytes are UTF-8.
bool validoYContadoEnPiezas(const QByteArray &bytes, qsizetype pieza, int &lineas)
{
    Texto::ValidadorUtf8 v;
    InicioDeLineas corchetes('[');
    bool bien = true;
    for (qsizetype i = 0; i < bytes.size() && bien; i += pieza)
        bien = v.anadir(bytes.constData() + i, std::min(pieza, bytes.size() - i), corchetes);
    lineas = corchetes.lineas();
    return bien && v.valido();
}

// The lines that start with "[", counted on the decoded text, a byte order
// mark that opens it left out.
int lineasALaVieja(const QByteArray &bytes)
{
    QString texto = *Texto::utf8Estricto(bytes);
    int n = 0;
    for (const QString &l : texto.split(QLatin1Char('\n')))
        n += l.startsWith(QLatin1Char('['));
    return n;
}

// Every width of the checks this processor can run, the widest first, each
// set in turn: the answer must not depend on the machine.
QList<Procesador::Nivel> niveles()
{
    QList<Procesador::Nivel> r;
    for (int n = int(Procesador::nivel()); n >= 0; --n)
        r << Procesador::Nivel(n);
    return r;
}

QByteArray nombre(Procesador::Nivel n)
{
    return n == Procesador::Nivel::Avx512 ? "AVX-512" : n == Procesador::Nivel::Avx2 ? "AVX2" : "byte a byte";
}

// Small pieces are checked a byte at a time, large ones many bytes at once:
// both, and pieces that end anywhere within the blocks of the latter.
constexpr qsizetype kPiezas[] = {1, 7, 31, 32, 33, 63, 64, 65, 100, 4096};

} // namespace

class PruebaUtf8 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Procesador::limitar(Procesador::Nivel::Avx512); }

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
        for (const Procesador::Nivel nivel : niveles()) {
            Procesador::limitar(nivel);
            for (qsizetype donde = 0; donde <= fondo.size(); ++donde) {
                // In the middle of the text, and as its end.
                for (const QByteArray &texto : {QByteArray(fondo).insert(donde, secuencia), fondo.left(donde) + secuencia}) {
                    for (const qsizetype pieza : kPiezas) {
                        int lineas = 0;
                        if (validoEnPiezas(texto, pieza) != valida || validoYContadoEnPiezas(texto, pieza, lineas) != valida)
                            QFAIL(qPrintable(QStringLiteral("%1: en %2 de %3 bytes, piezas de %4")
                                                 .arg(QString::fromLatin1(nombre(nivel)))
                                                 .arg(donde)
                                                 .arg(texto.size())
                                                 .arg(pieza)));
                    }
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
            // Now and then a byte order mark, or a message, at the start.
            if (caso % 7 == 0)
                texto += "\xef\xbb\xbf";
            if (caso % 3 == 0)
                texto += "[";
            const int largo = int(azar.bounded(caso % 10 == 0 ? 5000 : 400));
            while (texto.size() < largo) {
                // The wrong pieces, the last three, now and then.
                const int i = int(azar.bounded(azar.bounded(8) == 0 ? trozos.size() : trozos.size() - 4));
                texto += trozos.at(i);
            }
            const bool esperado = Texto::utf8Estricto(texto).has_value();
            validos += esperado;
            for (const Procesador::Nivel nivel : niveles()) {
                Procesador::limitar(nivel);
                Texto::ValidadorUtf8 v;
                Texto::ValidadorUtf8 contando;
                InicioDeLineas corchetes('[');
                bool bien = true;
                bool bienContando = true;
                for (qsizetype i = 0; i < texto.size();) {
                    const qsizetype n = std::min<qsizetype>(texto.size() - i, 1 + azar.bounded(azar.bounded(2) ? 40 : 3000));
                    bien = v.anadir(texto.constData() + i, n) && bien;
                    bienContando = contando.anadir(texto.constData() + i, n, corchetes) && bienContando;
                    i += n;
                }
                QVERIFY2((bien && v.valido()) == esperado, nombre(nivel));
                QVERIFY2((bienContando && contando.valido()) == esperado, nombre(nivel));
                if (esperado)
                    QVERIFY2(corchetes.lineas() == lineasALaVieja(texto), nombre(nivel));
            }
        }
        // Both kinds of text were tried.
        QVERIFY(validos > 300);
        QVERIFY(validos < 2700);
    }

    // Messages counted in the same pass as the check, where they begin at
    // the edges of the blocks checked at once (every place of a text longer
    // than several of them) and of the pieces: as many as a count of the
    // decoded lines finds.
    void lineasEnLaMismaPasada_data()
    {
        QTest::addColumn<QByteArray>("inicio");
        QTest::addColumn<QByteArray>("linea");
        QTest::newRow("ASCII") << QByteArray() << QByteArray("[x] YO: hola\n");
        QTest::newRow("acentos y emoji") << QByteArray() << QByteArray("[x] YO: s\xc3\xad \xf0\x9f\x98\x80\n");
        QTest::newRow("con marca de orden") << QByteArray("\xef\xbb\xbf") << QByteArray("[x] YO: s\xc3\xad\n");
        QTest::newRow("líneas vacías y CR LF") << QByteArray("[") << QByteArray("\r\n\n[x] \xe2\x82\xac\r\n");
        QTest::newRow("corchete sin salto antes") << QByteArray() << QByteArray("a[b\xc3\xb1[\n[");
    }

    void lineasEnLaMismaPasada()
    {
        QFETCH(QByteArray, inicio);
        QFETCH(QByteArray, linea);
        for (qsizetype relleno = 0; relleno < 70; ++relleno) {
            const QByteArray texto = inicio + QByteArray(relleno, 'a') + linea.repeated(300 / linea.size() + 2);
            const int esperadas = lineasALaVieja(texto);
            for (const Procesador::Nivel nivel : niveles()) {
                Procesador::limitar(nivel);
                for (const qsizetype pieza : kPiezas) {
                    int lineas = -1;
                    if (!validoYContadoEnPiezas(texto, pieza, lineas) || lineas != esperadas)
                        QFAIL(qPrintable(QStringLiteral("%1: %2 líneas en vez de %3, relleno de %4, piezas de %5")
                                             .arg(QString::fromLatin1(nombre(nivel)))
                                             .arg(lineas)
                                             .arg(esperadas)
                                             .arg(relleno)
                                             .arg(pieza)));
                }
            }
        }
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
