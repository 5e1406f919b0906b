/*
 * Checks the cache of thumbnails: how many pixels a side on screen needs, that a picture is made
 * once in the background, what is let go when room runs out, and that EXIF orientation is applied.
 * mini answers at once, with nothing the first time, and starts the work; the test then waits for
 * the lista signal or asks again until the picture is there.
 */
#include "photoanalysis/CacheMini.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestCacheMini : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pixelesParaUnLado_data();
    void pixelesParaUnLado();
    void primeraPeticionCreaUnaVez();
    void noImagenSeIntentaUnaVez();
    void desalojaLaMenosUsadaYLaRehace();
    void derechaSegunLaOrientacion();

private:
    QString foto(const QString &nombre, QSize tam);
    QTemporaryDir dir;
};

QString TestCacheMini::foto(const QString &nombre, QSize tam)
{
    QImage img(tam, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString ruta = dir.filePath(nombre);
    return img.save(ruta) ? ruta : QString();
}

void TestCacheMini::pixelesParaUnLado_data()
{
    // The picture gets twice the side, and never less than 240 pixels: 50 and 100 give 240 by the
    // minimum, 120 gives it exactly, and 150 gives 300.
    QTest::addColumn<qreal>("lado");
    QTest::addColumn<int>("pixeles");
    QTest::newRow("50") << qreal(50) << 240;
    QTest::newRow("100") << qreal(100) << 240;
    QTest::newRow("120") << qreal(120) << 240;
    QTest::newRow("150") << qreal(150) << 300;
    QTest::newRow("200") << qreal(200) << 400;
}

void TestCacheMini::pixelesParaUnLado()
{
    QFETCH(qreal, lado);
    QFETCH(int, pixeles);
    QCOMPARE(CacheMini::pixelesPara(lado), pixeles);
}

void TestCacheMini::primeraPeticionCreaUnaVez()
{
    CacheMini c;
    const QString r = foto("a.png", {1000, 500});
    QSignalSpy lista(&c, &CacheMini::lista);
    QVERIFY(!c.mini(r, 150));
    QVERIFY(!c.mini(r, 150));
    QCOMPARE(c.creaciones(), 1);
    QVERIFY(esperar(lista));
    QCOMPARE(lista.first().first().toString(), r);
    const auto img = c.mini(r, 150);
    QVERIFY(img);
    QCOMPARE(img->size(), QSize(300, 150));
    // Another side later gets the same picture.
    QCOMPARE(c.mini(r, 40)->size(), QSize(300, 150));
    QCOMPARE(c.creaciones(), 1);
}

void TestCacheMini::noImagenSeIntentaUnaVez()
{
    CacheMini c;
    const QString r = dir.filePath("nada.jpg");
    QFile f(r);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("no soy una foto");
    f.close();
    QVERIFY(!c.mini(r, 100));
    QTRY_VERIFY_WITH_TIMEOUT(!c.mini(r, 100) && c.creaciones() == 1, 2000);
    // Time for the failed attempt to end. Asking again afterwards must not start a second one, so
    // the failure has to be remembered.
    QTest::qWait(100);
    QVERIFY(!c.mini(r, 100));
    QCOMPARE(c.creaciones(), 1);
}

void TestCacheMini::desalojaLaMenosUsadaYLaRehace()
{
    // Room for two pictures of 240×240 (4 bytes a pixel), not three.
    CacheMini c(2 * 240 * 240 * 4 + 10);
    const QString a = foto("a.png", {240, 240});
    const QString b = foto("b.png", {240, 240});
    const QString d = foto("d.png", {240, 240});
    auto cargar = [&](const QString &r) {
        c.mini(r, 100);
        return esperar([&] { return bool(c.mini(r, 100)); });
    };
    QVERIFY(cargar(a));
    QVERIFY(cargar(b));
    QVERIFY(c.mini(a, 100)); // a used after b: b is the least recent
    QVERIFY(cargar(d));
    QVERIFY(c.bytes() <= 2 * 240 * 240 * 4 + 10);
    QVERIFY(c.mini(a, 100));
    // This question also orders b again, which makes the fourth creation after a, b and d.
    QVERIFY(!c.mini(b, 100));
    QCOMPARE(c.creaciones(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(bool(c.mini(b, 100)), 5000);
}

void TestCacheMini::derechaSegunLaOrientacion()
{
    // An EXIF orientation of 6 (turn 90° clockwise) in a JPEG 400×200.
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPEG");
    }
    // The length is given because the bytes hold zeros that would end a C string. The segment goes
    // after the JPEG's two opening bytes, and its size field, 0x22 = 34, is these 32 bytes plus
    // its own two.
    const QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    QByteArray conExif = jpeg.left(2) + QByteArray("\xFF\xE1\0\x22", 4) + exif + jpeg.mid(2);
    const QString r = dir.filePath("girada.jpg");
    QFile f(r);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(conExif);
    f.close();
    // Turned, the picture is 200×400, and fitting that in 240 gives 120×240.
    QCOMPARE(CacheMini::crear(r, 240).size(), QSize(120, 240));
}

QTEST_GUILESS_MAIN(TestCacheMini)
#include "tst_cachemini.moc"
