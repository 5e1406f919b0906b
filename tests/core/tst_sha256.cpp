#include "core/Sha256.h"

#include <QTemporaryDir>
#include <QtTest>

class PruebaSha256 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Lengths on either side of where the closing 0x80 and the length in
    // bits stop fitting in the last block, several blocks, and a record of
    // thousands of chats.
    void comoQt_data()
    {
        QTest::addColumn<int>("largo");
        for (int largo : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096, 280048})
            QTest::newRow(qPrintable(QString::number(largo))) << largo;
    }

    void comoQt()
    {
        if (!Sha256::conInstrucciones())
            QSKIP("Este procesador no tiene las instrucciones SHA: se usa la suma de Qt");
        QFETCH(int, largo);
        QByteArray bytes(largo, Qt::Uninitialized);
        quint32 semilla = quint32(largo) + 1;
        for (char &b : bytes)
            b = char((semilla = semilla * 1103515245u + 12345u) >> 16);
        QCOMPARE(Sha256::de(bytes).toHex(), Sha256::deQt(bytes).toHex());
        // Every byte takes part.
        if (largo > 0) {
            bytes[largo / 2] = char(bytes.at(largo / 2) ^ 1);
            QCOMPARE(Sha256::de(bytes).toHex(), Sha256::deQt(bytes).toHex());
        }
    }

    // A sum fed a piece at a time gives what one fed everything at once
    // gives, wherever the pieces end against the 64-byte blocks.
    void enPiezas_data()
    {
        QTest::addColumn<int>("largo");
        QTest::addColumn<QList<int>>("piezas");   // taken in turn until the bytes run out
        QTest::newRow("nada") << 0 << QList<int>{1};
        QTest::newRow("byte a byte") << 130 << QList<int>{1};
        QTest::newRow("bloques justos") << 256 << QList<int>{64};
        QTest::newRow("un bloque y uno") << 300 << QList<int>{65};
        QTest::newRow("lo que falta para el bloque") << 300 << QList<int>{63, 1};
        QTest::newRow("cola de 56") << 120 << QList<int>{60, 4, 56};
        QTest::newRow("piezas vacías") << 200 << QList<int>{0, 7, 0, 100};
        QTest::newRow("de un registro") << 280048 << QList<int>{16, 14336, 14336, 32};
    }

    void enPiezas()
    {
        QFETCH(int, largo);
        QFETCH(QList<int>, piezas);
        QByteArray bytes(largo, Qt::Uninitialized);
        quint32 semilla = quint32(largo) + 7;
        for (char &b : bytes)
            b = char((semilla = semilla * 1103515245u + 12345u) >> 16);
        Sha256::Suma suma;
        for (qsizetype desde = 0, k = 0; desde < largo; ++k) {
            const qsizetype n = std::min<qsizetype>(piezas.at(k % piezas.size()), largo - desde);
            suma.anadir(QByteArrayView(bytes).sliced(desde, n));
            desde += n;
        }
        QCOMPARE(suma.fin().toHex(), Sha256::deQt(bytes).toHex());
    }

    void vectorConocido()
    {
        QCOMPARE(Sha256::de("abc").toHex(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    // A file written whole with its hash replaces a regular file, or makes
    // one; never what a link at its name leads to.
    void ficheroConHuellaNoSigueEnlaces()
    {
        QTemporaryDir dir;
        const QString suyo = dir.filePath(QStringLiteral("suyo"));
        const QString nuestro = dir.filePath(QStringLiteral("nuestro"));
        QFile f(suyo);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("de la persona") == 13);
        f.close();
        QVERIFY(QFile::link(suyo, nuestro));
        Sha256::FicheroConHuella enlazado(nuestro);
        QVERIFY(!enlazado.abrir());
        QVERIFY(QFileInfo(nuestro).isSymLink());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("de la persona"));
        f.close();

        // Where nothing, or a regular file, lies, it writes.
        QVERIFY(QFile::remove(nuestro));
        for (int vez = 0; vez < 2; ++vez) {
            Sha256::FicheroConHuella nuevo(nuestro);
            QVERIFY(nuevo.abrir());
            nuevo.poner("abc", 3);
            QVERIFY(nuevo.terminar());
            QFile g(nuestro);
            QVERIFY(g.open(QIODevice::ReadOnly));
            QCOMPARE(g.readAll(), QByteArray("abc") + Sha256::de("abc"));
        }
    }
};

QTEST_APPLESS_MAIN(PruebaSha256)
#include "tst_sha256.moc"
