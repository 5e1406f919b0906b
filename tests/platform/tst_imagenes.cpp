#include "GrupoComunOcupado.h"
#include "ImagenesDePrueba.h"
#include "photoanalysis/CacheMini.h"
#include "photos/Miniaturas.h"
#include "platform/Imagenes.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <algorithm>
#include <functional>

#include <unistd.h>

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
    void decodificacionesCompletasAcotadas_data();
    void decodificacionesCompletasAcotadas();
    void presupuestoSegunMemoria();
    void reducidaIgualQueEntera();
    void sinElGrupoComun();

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

void TestImagenes::decodificacionesCompletasAcotadas_data()
{
    // Each test picture is 1200×900: 2 megapixels of the budget, rounded up.
    QTest::addColumn<int>("presupuesto");
    QTest::addColumn<int>("maximaALaVez");
    QTest::newRow("memoria para una: de una en una") << 3 << 1;
    QTest::newRow("memoria para todas: una por hilo") << 64 << 8;
}

void TestImagenes::decodificacionesCompletasAcotadas()
{
    QFETCH(int, presupuesto);
    QFETCH(int, maximaALaVez);
    QStringList rutas;
    for (int i = 0; i < 16; ++i) {
        rutas << heic(QStringLiteral("completa-%1.heic").arg(i), false);
        QVERIFY(!rutas.last().isEmpty());
    }
    const int antes = Imagenes::megapixelesALaVez();
    Imagenes::ponerMegapixelesALaVez(presupuesto);
    QThreadPool hilos;
    hilos.setMaxThreadCount(8);
    const QList<QImage> hechas =
        QtConcurrent::blockingMapped(&hilos, rutas, [](const QString &r) { return Imagenes::miniatura(r, 800); });
    const int pico = Imagenes::picoDecodificacionesCompletas();
    const int picoMp = Imagenes::picoMegapixeles();
    Imagenes::ponerMegapixelesALaVez(antes);
    for (const QImage &i : hechas)
        QCOMPARE(i.size(), QSize(800, 600));
    QVERIFY(pico >= 1);
    QVERIFY2(pico <= maximaALaVez, qPrintable(QString::number(pico)));
    QVERIFY(picoMp <= presupuesto);
    // Eight workers with room for all do not queue behind a fixed pair.
    if (maximaALaVez > 2)
        QVERIFY2(pico > 2, qPrintable(QString::number(pico)));
}

void TestImagenes::presupuestoSegunMemoria()
{
    // Enough for a 48 MP photo, and never more than an eighth of the memory.
    const qint64 memoria = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    QVERIFY(Imagenes::megapixelesALaVez() >= 48);
    QVERIFY(qint64(Imagenes::megapixelesALaVez()) * 7 * 1000000 <= qMax<qint64>(memoria / 8, 64LL * 7 * 1000000));
}

void TestImagenes::reducidaIgualQueEntera()
{
    // Scaled straight from the decoder's plane, the picture keeps its colours
    // and its orientation: the same as the whole decode scaled afterwards.
    QImage grande(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < grande.height(); ++y)
        for (int x = 0; x < grande.width(); ++x)
            grande.setPixel(x, y, qRgb(x * 255 / 1200, y * 255 / 900, x < 600 ? 40 : 220));
    const QString ruta = dir.filePath(QStringLiteral("degradado.heic"));
    QVERIFY(escribirHeic(grande, heif_orientation_rotate_90_cw, ruta, QImage()));
    const QImage entera = Imagenes::miniatura(ruta, 0);
    QCOMPARE(entera.size(), QSize(900, 1200));
    const QImage reducida = Imagenes::miniatura(ruta, 240);
    QCOMPARE(reducida.size(), QSize(180, 240));
    const QImage esperada = entera.convertToFormat(QImage::Format_RGB32)
                                .scaled(180, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage r = reducida.convertToFormat(QImage::Format_RGB32);
    int peor = 0;
    for (int y = 2; y < 238; y += 3)
        for (int x = 2; x < 178; x += 3) {
            const QRgb a = r.pixel(x, y), b = esperada.pixel(x, y);
            peor = std::max({peor, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
        }
    QVERIFY2(peor <= 6, qPrintable(QString::number(peor)));
}

void TestImagenes::sinElGrupoComun()
{
    // A HEIC photo is shrunk with every thread of Qt's shared pool held: the
    // shrinking never hands work to it, where the window's painting would
    // queue behind it.
    const QString ruta = heic(QStringLiteral("sin-grupo.heic"), false);
    QVERIFY(!ruta.isEmpty());
    QImage hecha;
    std::unique_ptr<HiloAparte> hilo;
    GrupoComunOcupado ocupado;
    QVERIFY(ocupado.lleno());
    hilo = std::make_unique<HiloAparte>([&] { hecha = Imagenes::miniatura(ruta, 240); });
    QTRY_VERIFY(hilo->terminado());
    QCOMPARE(hecha.size(), QSize(240, 180));
    QVERIFY(parecido(hecha.pixelColor(120, 90), kPrincipal));
}

QTEST_GUILESS_MAIN(TestImagenes)
#include "tst_imagenes.moc"
