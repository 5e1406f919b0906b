#include "MediosDePrueba.h"

#include "platform/GiroDeVideo.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <optional>

namespace {

QByteArray grande32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray caja(const char *tipo, const QByteArray &contenido)
{
    return grande32(quint32(8 + contenido.size())) + QByteArray(tipo, 4) + contenido;
}

constexpr qint32 k1 = 0x10000;

// A track header with the matrix (a b; c d) in 16.16, the rest zero.
QByteArray tkhd(int version, qint32 a, qint32 b, qint32 c, qint32 d)
{
    QByteArray x(1, char(version));
    x += QByteArray(3, '\0');
    x += QByteArray(version == 1 ? 32 : 20, '\0');   // times, track, duration
    x += QByteArray(16, '\0');                        // layer, group, volume
    for (qint32 v : {a, b, 0, c, d, 0, 0, 0, 0x40000000})
        x += grande32(quint32(v));
    x += grande32(320u << 16) + grande32(180u << 16);
    return caja("tkhd", x);
}

QByteArray pista(const QByteArray &cabecera, const char *clase)
{
    const QByteArray hdlr = caja("hdlr", QByteArray(8, '\0') + QByteArray(clase, 4) + QByteArray(12, '\0') + "Handler\0");
    return caja("trak", cabecera + caja("mdia", caja("mdhd", QByteArray(24, '\0')) + hdlr));
}

// A video track whose media header gives `escala` and `duracion` and whose
// sample table counts `muestras` (none: no sample sizes at all).
QByteArray pistaConTiempo(int version, quint32 escala, quint64 duracion, std::optional<quint32> muestras)
{
    QByteArray mdhd(1, char(version));
    mdhd += QByteArray(3, '\0');
    if (version == 1)
        mdhd += QByteArray(16, '\0') + grande32(escala) + grande32(quint32(duracion >> 32)) + grande32(quint32(duracion));
    else
        mdhd += QByteArray(8, '\0') + grande32(escala) + grande32(quint32(duracion));
    mdhd += QByteArray(4, '\0');
    const QByteArray hdlr = caja("hdlr", QByteArray(8, '\0') + QByteArray("vide", 4) + QByteArray(12, '\0') + "Handler\0");
    const QByteArray stbl = caja("stbl", caja("stsd", QByteArray(8, '\0'))
                                             + (muestras ? caja("stsz", QByteArray(8, '\0') + grande32(*muestras)) : QByteArray()));
    return caja("trak", tkhd(0, k1, 0, 0, k1) + caja("mdia", caja("mdhd", mdhd) + hdlr + caja("minf", stbl)));
}

QByteArray pelicula(const QByteArray &moov)
{
    return caja("ftyp", "qt  \0\0\0\0qt  ") + caja("mdat", QByteArray(64, 'x')) + moov;
}

int gradosDe(const QByteArray &datos)
{
    QBuffer b;
    b.setData(datos);
    b.open(QIODevice::ReadOnly);
    return GiroDeVideo::grados(b);
}

} // namespace

// A phone's portrait video is stored on its side and turned by the matrix of
// its track header; the turn is read from the header alone, whatever else
// the file holds, and a damaged file turns nothing and stops nothing.
class PruebaGiroDeVideo : public QObject
{
    Q_OBJECT

    QTemporaryDir carpeta;

private Q_SLOTS:
    void deFfmpeg_data()
    {
        QTest::addColumn<int>("grados");
        QTest::addColumn<bool>("hevc");
        for (int g : {0, 90, 180, 270}) {
            QTest::addRow("H.264 %d", g) << g << false;
            QTest::addRow("HEVC %d", g) << g << true;
        }
    }

    // Films written by ffmpeg with a display matrix, as ffprobe reads it back.
    void deFfmpeg()
    {
        QFETCH(int, grados);
        QFETCH(bool, hevc);
        const QString ruta = carpeta.filePath(QStringLiteral("IMG_%1%2").arg(grados).arg(hevc ? ".MOV" : ".mp4"));
        const QString hecho = hacerVideoGirado(ruta, grados, hevc);
        QVERIFY2(hecho.isEmpty(), qPrintable(hecho));
        QCOMPARE(GiroDeVideo::grados(ruta), grados);
        // Its pictures: how many and how large, which its decoders are set for.
        const GiroDeVideo::Pista pista = GiroDeVideo::pista(ruta);
        QCOMPARE(pista.grados, grados);
        QVERIFY2(pista.tamano == QSize(320, 180) || pista.tamano == QSize(180, 320),
                 qPrintable(QStringLiteral("%1×%2").arg(pista.tamano.width()).arg(pista.tamano.height())));
        QVERIFY2(qAbs(pista.cuadrosPorSegundo - 30) < 0.1, qPrintable(QString::number(pista.cuadrosPorSegundo)));

        // Cut short anywhere, it never says another turn: the whole header
        // or nothing.
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray todo = f.readAll();
        for (qsizetype largo = 0; largo < todo.size(); largo += 5) {
            const int leido = gradosDe(todo.left(largo));
            QVERIFY2(leido == 0 || leido == grados, qPrintable(QStringLiteral("%1 bytes: %2").arg(largo).arg(leido)));
        }
    }

    void cabeceras_data()
    {
        QTest::addColumn<QByteArray>("datos");
        QTest::addColumn<int>("grados");
        const QByteArray noventa = tkhd(0, 0, k1, -k1, 0);
        QTest::newRow("versión 0") << pelicula(caja("moov", pista(noventa, "vide"))) << 90;
        QTest::newRow("versión 1") << pelicula(caja("moov", pista(tkhd(1, 0, -k1, k1, 0), "vide"))) << 270;
        QTest::newRow("al revés") << pelicula(caja("moov", pista(tkhd(0, -k1, 0, 0, -k1), "vide"))) << 180;
        // Sound first, its header turned: the picture's track counts.
        QTest::newRow("sonido antes") << pelicula(caja("moov", pista(noventa, "soun") + pista(tkhd(0, -k1, 0, 0, -k1), "vide")))
                                      << 180;
        QTest::newRow("sólo sonido") << pelicula(caja("moov", pista(noventa, "soun"))) << 0;
        QTest::newRow("espejo") << pelicula(caja("moov", pista(tkhd(0, -k1, 0, 0, k1), "vide"))) << 0;
        QTest::newRow("matriz vacía") << pelicula(caja("moov", pista(tkhd(0, 0, 0, 0, 0), "vide"))) << 0;
        // A box of 64-bit size, and the last box running to the end of the file.
        const QByteArray moov = pista(noventa, "vide");
        QTest::newRow("tamaño de 64 bits") << pelicula(grande32(1) + "moov" + grande32(0) + grande32(quint32(16 + moov.size())) + moov)
                                          << 90;
        QTest::newRow("hasta el final") << pelicula(grande32(0) + "moov" + moov) << 90;
        // Damage: sizes past the end, under their own header, a header cut short.
        QTest::newRow("más largo que el archivo") << pelicula(grande32(0x7fffffff) + "moov" + moov) << 0;
        QTest::newRow("64 bits enormes") << pelicula(grande32(1) + "moov" + grande32(0xffffffff) + grande32(0xfffffff0) + moov) << 0;
        QTest::newRow("tamaño 4") << pelicula(grande32(4) + "moov" + moov) << 0;
        QTest::newRow("cabecera corta") << pelicula(caja("moov", pista(caja("tkhd", QByteArray(30, '\0')), "vide"))) << 0;
        QTest::newRow("vacío") << QByteArray() << 0;
        QTest::newRow("no es una película") << QByteArray(4096, 'x') << 0;
        // Thousands of empty boxes before the film's: it gives up, quickly.
        QByteArray vacias;
        for (int k = 0; k < 100000; ++k)
            vacias += caja("free", {});
        QTest::newRow("cien mil cajas vacías") << pelicula(vacias + caja("moov", pista(noventa, "vide"))) << 0;
    }

    void cabeceras()
    {
        QFETCH(QByteArray, datos);
        QFETCH(int, grados);
        QCOMPARE(gradosDe(datos), grados);
    }

    void cuadrosPorSegundo_data()
    {
        QTest::addColumn<QByteArray>("datos");
        QTest::addColumn<double>("cuadros");
        QTest::addColumn<QSize>("tamano");
        QTest::newRow("30 en versión 0") << pelicula(caja("moov", pistaConTiempo(0, 600, 1800, 90))) << 30.0 << QSize(320, 180);
        QTest::newRow("60 en versión 1") << pelicula(caja("moov", pistaConTiempo(1, 90000, 270000, 180))) << 60.0 << QSize(320, 180);
        QTest::newRow("duración de más de 32 bits")
            << pelicula(caja("moov", pistaConTiempo(1, 1000000000, 20000000000ull, 600))) << 30.0 << QSize(320, 180);
        QTest::newRow("sin tamaños de muestra") << pelicula(caja("moov", pistaConTiempo(0, 600, 1800, std::nullopt))) << 0.0
                                                << QSize(320, 180);
        QTest::newRow("duración cero") << pelicula(caja("moov", pistaConTiempo(0, 600, 0, 90))) << 0.0 << QSize(320, 180);
        QTest::newRow("escala cero") << pelicula(caja("moov", pistaConTiempo(0, 0, 1800, 90))) << 0.0 << QSize(320, 180);
        QTest::newRow("cabecera corta") << pelicula(caja("moov", pista(caja("tkhd", QByteArray(30, '\0')), "vide"))) << 0.0
                                        << QSize();
        QTest::newRow("no es una película") << QByteArray(4096, 'x') << 0.0 << QSize();
    }

    // The size and the pictures a second come from the headers alone; what
    // they do not say is not known, never a guess.
    void cuadrosPorSegundo()
    {
        QFETCH(QByteArray, datos);
        QFETCH(double, cuadros);
        QFETCH(QSize, tamano);
        QBuffer b;
        b.setData(datos);
        QVERIFY(b.open(QIODevice::ReadOnly));
        const GiroDeVideo::Pista pista = GiroDeVideo::pista(b);
        QCOMPARE(pista.cuadrosPorSegundo, cuadros);
        QCOMPARE(pista.tamano, tamano);
    }

    // A pipe, a folder or a missing file is not read: nothing is turned.
    void noEsUnArchivo()
    {
        QCOMPARE(GiroDeVideo::grados(carpeta.path()), 0);
        QCOMPARE(GiroDeVideo::grados(carpeta.filePath(QStringLiteral("no-está.mov"))), 0);
        const QString tubo = carpeta.filePath(QStringLiteral("tubo.mov"));
        QVERIFY(QProcess::execute(QStringLiteral("mkfifo"), {tubo}) == 0);
        QCOMPARE(GiroDeVideo::grados(tubo), 0);
    }
};

QTEST_GUILESS_MAIN(PruebaGiroDeVideo)
#include "tst_girodevideo.moc"
