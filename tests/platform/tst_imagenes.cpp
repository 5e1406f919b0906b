#include "ImagenesDePrueba.h"
#include "photoanalysis/CacheMini.h"
#include "photos/Miniaturas.h"
#include "platform/Imagenes.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <functional>

// Every thumbnail of the app comes from one decoder: a HEIC photo's embedded
// thumbnail serves when it is large enough, and full decodes are bounded.
class TestImagenes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void miniaturaGuardadaCuandoBasta_data();
    void miniaturaGuardadaCuandoBasta();
    void heicConOtroNombre();
    void decodificacionesCompletasAcotadas();

private:
    QString heic(const QString &nombre, bool conMiniatura);
    QTemporaryDir dir;
};

namespace {

const QColor kPrincipal(200, 30, 30);
const QColor kMiniatura(30, 30, 200);

bool parecido(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

}

QString TestImagenes::heic(const QString &nombre, bool conMiniatura)
{
    QImage grande(1200, 900, QImage::Format_RGB32);
    grande.fill(kPrincipal);
    // Made smaller by libheif to the 320 pixels phones store.
    QImage mini(640, 480, QImage::Format_RGB32);
    mini.fill(kMiniatura);
    const QString ruta = dir.filePath(nombre);
    return escribirHeic(grande, heif_orientation_normal, ruta, conMiniatura ? mini : QImage()) ? ruta : QString();
}

void TestImagenes::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY2(!heic(QStringLiteral("prueba.heic"), true).isEmpty(), "libheif sin codificador HEVC");
}

void TestImagenes::miniaturaGuardadaCuandoBasta_data()
{
    using Hacer = std::function<QImage(const QString &)>;
    QTest::addColumn<Hacer>("hacer");
    QTest::addColumn<bool>("conMiniatura");
    QTest::addColumn<bool>("usaMiniatura");
    QTest::addColumn<int>("lado");
    const Hacer rejilla = [](const QString &r) { return CacheMini::crear(r, CacheMini::pixelesPara(120)); };
    const Hacer carrete = [](const QString &r) { return Miniaturas::leer(r, Miniaturas::kLado); };
    const Hacer analisis = [](const QString &r) { return Imagenes::miniatura(r, 800); };
    QTest::newRow("rejilla de fotos: la guardada") << rejilla << true << true << 240;
    QTest::newRow("carrete: la guardada") << carrete << true << true << 320;
    QTest::newRow("análisis: 320 no bastan") << analisis << true << false << 800;
    QTest::newRow("rejilla sin guardada") << rejilla << false << false << 240;
    QTest::newRow("carrete sin guardada") << carrete << false << false << 400;
}

void TestImagenes::miniaturaGuardadaCuandoBasta()
{
    QFETCH(std::function<QImage(const QString &)>, hacer);
    QFETCH(bool, conMiniatura);
    QFETCH(bool, usaMiniatura);
    QFETCH(int, lado);
    const QString ruta = heic(QStringLiteral("%1.heic").arg(QTest::currentDataTag()), conMiniatura);
    QVERIFY(!ruta.isEmpty());
    const QImage img = hacer(ruta);
    QVERIFY(!img.isNull());
    QCOMPARE(qMax(img.width(), img.height()), lado);
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    QVERIFY2(parecido(c, usaMiniatura ? kMiniatura : kPrincipal), qPrintable(c.name()));
}

void TestImagenes::heicConOtroNombre()
{
    // Files copied off a phone or renamed by hand keep HEIC inside a ".jpg".
    const QString ruta = heic(QStringLiteral("IMG_0001.JPG"), false);
    QVERIFY(!ruta.isEmpty());
    QVERIFY(Imagenes::esHeif(ruta));
    const QImage img = Imagenes::miniatura(ruta, 400);
    QCOMPARE(img.size(), QSize(400, 300));
}

void TestImagenes::decodificacionesCompletasAcotadas()
{
    QStringList rutas;
    for (int i = 0; i < 8; ++i) {
        rutas << heic(QStringLiteral("completa-%1.heic").arg(i), false);
        QVERIFY(!rutas.last().isEmpty());
    }
    QThreadPool hilos;
    hilos.setMaxThreadCount(8);
    const QList<QImage> hechas =
        QtConcurrent::blockingMapped(&hilos, rutas, [](const QString &r) { return Imagenes::miniatura(r, 800); });
    for (const QImage &i : hechas)
        QCOMPARE(i.size(), QSize(800, 600));
    QVERIFY(Imagenes::picoDecodificacionesCompletas() >= 1);
    QVERIFY(Imagenes::picoDecodificacionesCompletas() <= Imagenes::decodificacionesCompletas);
}

QTEST_GUILESS_MAIN(TestImagenes)
#include "tst_imagenes.moc"
