/*
 * Checks the scaling and converting functions of Escalado on pictures made in memory, with Qt's
 * own results as the measure. A picture given whole is compared first with QImage, within a small
 * tolerance when scaling and byte for byte when converting. The scaler also takes its source as
 * rows handed out by a callback or as three separate planes, and those must give exactly what the
 * whole picture gives. The last test runs the work on a thread of its own while Qt's shared pool
 * is held, to show that it ends without it.
 */
#include "GrupoComunOcupado.h"
#include "platform/Escalado.h"

#include <QColorSpace>
#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The analysis shrinks and converts its photos with a scaler of its own, on
// its own thread: the same pictures as Qt's, without Qt's shared pool.
class TestEscalado : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs the slots by name: the one ending in _data fills a table, and its partner then
    // runs once per row.
    void comoQt_data();
    void comoQt();
    void lisoSigueLiso_data();
    void lisoSigueLiso();
    void reducirGuardaProporcion_data();
    void reducirGuardaProporcion();
    void convertirComoQt_data();
    void convertirComoQt();
    void planosComoTejida_data();
    void planosComoTejida();
    void filasEnOrden_data();
    void filasEnOrden();
    void sinElGrupoComun_data();
    void sinElGrupoComun();
};

namespace {

// Something of a photo: gradients, soft shapes and a few hard edges, and
// with alpha a transparency that changes across it.
QImage foto(const QSize &tam, QImage::Format formato, bool alfa)
{
    // The picture is drawn with plain, not premultiplied colours and turned into the wanted format
    // only at the end, so every format starts from the same pixels.
    QImage img(tam, QImage::Format_ARGB32);
    const int w = tam.width(), h = tam.height();
    for (int y = 0; y < h; ++y) {
        QRgb *fila = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // A side of one pixel would divide by zero; it takes the middle value instead. The
            // one-column and one-row cases need this.
            const double u = w > 1 ? double(x) / (w - 1) : 0.5, v = h > 1 ? double(y) / (h - 1) : 0.5;
            const double onda = 0.5 + 0.5 * std::sin(6.0 * u + 4.0 * v);
            // Blue supplies the hard edges: it is 210 where just one of u and v is below a half
            // and 40 elsewhere, so the four quarters alternate. Red rises evenly from left to
            // right and green follows a wave between 0 and 255.
            const int r = int(255 * u), g = int(255 * onda), b = (u < 0.5) != (v < 0.5) ? 210 : 40;
            // Transparency changes from row to row, from 51 at the top to 255 at the bottom. It
            // never reaches zero, so no colour is lost altogether when the picture is
            // premultiplied.
            const int a = alfa ? int(255 * (0.2 + 0.8 * v)) : 255;
            fila[x] = qRgba(r, g, b, a);
        }
    }
    return img.convertToFormat(formato);
}

// The largest difference of any channel between two pictures of one size,
// both compared as premultiplied ARGB32 words.
int diferencia(const QImage &a, const QImage &b)
{
    // Premultiplied, a fully transparent pixel is the same whatever colour it had, so only
    // differences that can be seen count. The loops follow the size of the first picture, and the
    // second must not be smaller.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int peor = 0;
    for (int f = 0; f < x.height(); ++f) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(f));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(f));
        for (int c = 0; c < x.width(); ++c)
            peor = std::max({peor, qAbs(qRed(p[c]) - qRed(q[c])), qAbs(qGreen(p[c]) - qGreen(q[c])),
                             qAbs(qBlue(p[c]) - qBlue(q[c])), qAbs(qAlpha(p[c]) - qAlpha(q[c]))});
    }
    return peor;
}

}

void TestEscalado::comoQt_data()
{
    // The tolerance is the largest gap allowed in any one channel of any pixel, not an average, so
    // a single bad pixel is enough to fail a row.
    QTest::addColumn<QSize>("origen");
    QTest::addColumn<QSize>("destino");
    QTest::addColumn<int>("formato");
    QTest::addColumn<bool>("alfa");
    QTest::addColumn<int>("tolerancia");

    // Qt's fixed-point weights round differently: a level at most.
    QTest::newRow("foto HEIC sin alfa") << QSize(1600, 1200) << QSize(800, 600) << int(QImage::Format_RGBX8888) << false << 1;
    QTest::newRow("foto HEIC con alfa") << QSize(1600, 1200) << QSize(240, 180) << int(QImage::Format_RGBA8888) << true << 1;
    QTest::newRow("lados impares") << QSize(1201, 899) << QSize(241, 179) << int(QImage::Format_RGB32) << false << 1;
    QTest::newRow("proporción distinta") << QSize(1000, 700) << QSize(64, 64) << int(QImage::Format_RGB32) << false << 1;
    QTest::newRow("ARGB32") << QSize(640, 480) << QSize(333, 111) << int(QImage::Format_ARGB32) << true << 1;
    QTest::newRow("premultiplicada") << QSize(640, 480) << QSize(100, 75) << int(QImage::Format_ARGB32_Premultiplied) << true << 1;
    QTest::newRow("RGB888 por Qt") << QSize(700, 500) << QSize(140, 100) << int(QImage::Format_RGB888) << false << 1;
    QTest::newRow("gris por Qt") << QSize(700, 500) << QSize(140, 100) << int(QImage::Format_Grayscale8) << false << 1;
    QTest::newRow("una columna") << QSize(1, 900) << QSize(1, 100) << int(QImage::Format_RGB32) << false << 1;
    QTest::newRow("una fila") << QSize(900, 1) << QSize(100, 1) << int(QImage::Format_RGB32) << false << 1;
    QTest::newRow("a un píxel") << QSize(300, 200) << QSize(1, 1) << int(QImage::Format_RGB32) << false << 1;
    // With nothing to blend, the pixels must come through untouched, hence no tolerance.
    QTest::newRow("mismo tamaño") << QSize(97, 61) << QSize(97, 61) << int(QImage::Format_RGB32) << false << 0;
    // Grown, both blend the two nearest pixels; two levels at most.
    QTest::newRow("agrandada") << QSize(40, 30) << QSize(64, 64) << int(QImage::Format_RGB32) << false << 2;
    // The width shrinks from 300 to 64 while the height grows from 20 to 64, so each direction has
    // to choose its own way of blending.
    QTest::newRow("crece y mengua") << QSize(300, 20) << QSize(64, 64) << int(QImage::Format_RGB32) << false << 2;
}

void TestEscalado::comoQt()
{
    QFETCH(QSize, origen);
    QFETCH(QSize, destino);
    QFETCH(int, formato);
    QFETCH(bool, alfa);
    QFETCH(int, tolerancia);
    const QImage img = foto(origen, QImage::Format(formato), alfa);
    const QImage nuestra = Escalado::aTamano(img, destino);
    QCOMPARE(nuestra.size(), destino);
    // Whatever format comes in, just two come out: premultiplied ARGB32 for a source with alpha
    // and RGB32 for one without, as the RGBX8888, RGB888 and grey rows show.
    QCOMPARE(nuestra.format(), alfa ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // The aspect ratio is ignored so that Qt fills exactly the size asked for, as in the row that
    // turns 1000x700 into 64x64.
    const QImage deQt = img.scaled(destino, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int peor = diferencia(nuestra, deQt);
    QVERIFY2(peor <= tolerancia, qPrintable(QStringLiteral("diferencia %1").arg(peor)));
}

void TestEscalado::lisoSigueLiso_data()
{
    QTest::addColumn<QSize>("origen");
    QTest::addColumn<QSize>("destino");
    QTest::addColumn<QColor>("color");

    // Each target pixel covers 77 by 111 source pixels, all at 255, the most a channel can hold.
    // Weights adding up to a little more than one would spill over, and a little less would give
    // 254.
    QTest::newRow("reducida") << QSize(1001, 777) << QSize(13, 7) << QColor(255, 255, 255);
    QTest::newRow("agrandada") << QSize(3, 2) << QSize(64, 64) << QColor(0, 0, 0);
    // Here 500 to 77 and 300 to 33 do not divide evenly, so border pixels are shared between
    // neighbours. Premultiplied, the expected pixel is red 125, green 5 and blue 65 with alpha
    // 128.
    QTest::newRow("translúcida") << QSize(500, 300) << QSize(77, 33) << QColor(250, 10, 130, 128);
    QTest::newRow("transparente") << QSize(50, 30) << QSize(7, 3) << QColor(0, 0, 0, 0);
}

void TestEscalado::lisoSigueLiso()
{
    // A plain picture stays exactly its colour at any size: every area's
    // weights add up to one, and no channel overflows to the next.
    QFETCH(QSize, origen);
    QFETCH(QSize, destino);
    QFETCH(QColor, color);
    QImage img(origen, QImage::Format_ARGB32);
    img.fill(color);
    const QImage r = Escalado::aTamano(img, destino);
    const QRgb esperado = qPremultiply(color.rgba());
    // White and black are opaque, yet the result still has alpha: the format of the source
    // decides, not what its pixels hold.
    QCOMPARE(r.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            QCOMPARE(reinterpret_cast<const QRgb *>(r.constScanLine(y))[x], esperado);
}

void TestEscalado::reducirGuardaProporcion_data()
{
    QTest::addColumn<QSize>("origen");
    QTest::addColumn<int>("lado");
    QTest::addColumn<QSize>("esperado");

    // The longer side becomes 800 and the other follows: 3024 * 800 / 4032 = 600. In the next row
    // the height is the longer side, and 3024 * 240 / 4032 gives a width of 180.
    QTest::newRow("apaisada") << QSize(4032, 3024) << 800 << QSize(800, 600);
    QTest::newRow("vertical") << QSize(3024, 4032) << 240 << QSize(180, 240);
    // 333 * 100 / 1001 is 33.27; the expected size comes from QSize itself, which makes it 100x33,
    // so the rounding must agree with Qt's.
    QTest::newRow("impar") << QSize(1001, 333) << 100 << QSize(1001, 333).scaled(100, 100, Qt::KeepAspectRatio);
    QTest::newRow("ya cabe") << QSize(640, 480) << 800 << QSize(640, 480);
    // The limit is inclusive: a side of exactly 800 already fits. A limit of 0, in the row after,
    // means that nothing is reduced.
    QTest::newRow("justa") << QSize(800, 10) << 800 << QSize(800, 10);
    QTest::newRow("sin lado") << QSize(900, 700) << 0 << QSize(900, 700);
}

void TestEscalado::reducirGuardaProporcion()
{
    QFETCH(QSize, origen);
    QFETCH(int, lado);
    QFETCH(QSize, esperado);
    QImage img(origen, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    // constBits reads without detaching, so equal addresses below mean that both images share one
    // block of pixels.
    const QImage r = Escalado::reducir(img, lado);
    QCOMPARE(r.size(), esperado);
    // A picture that fits is the same picture, not a copy.
    if (esperado == origen)
        QCOMPARE(r.constBits(), img.constBits());
}

void TestEscalado::convertirComoQt_data()
{
    QTest::addColumn<int>("desde");
    QTest::addColumn<int>("hacia");
    QTest::addColumn<QSize>("tam");
    QTest::addColumn<bool>("p3");

    const int rgb32 = QImage::Format_RGB32, pm = QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("RGB32 a RGB888") << rgb32 << int(QImage::Format_RGB888) << QSize(800, 600) << false;
    QTest::newRow("RGB32 a gris") << rgb32 << int(QImage::Format_Grayscale8) << QSize(800, 600) << false;
    QTest::newRow("premultiplicada a gris") << pm << int(QImage::Format_Grayscale8) << QSize(801, 599) << false;
    QTest::newRow("premultiplicada a RGB888") << pm << int(QImage::Format_RGB888) << QSize(333, 777) << false;
    QTest::newRow("HEIC a RGB32") << int(QImage::Format_RGBX8888) << rgb32 << QSize(1600, 1200) << false;
    QTest::newRow("HEIC con alfa a premultiplicada") << int(QImage::Format_RGBA8888) << pm << QSize(1600, 1200) << false;
    QTest::newRow("premultiplicada a RGB32") << pm << rgb32 << QSize(400, 300) << false;
    QTest::newRow("paleta a RGB32") << int(QImage::Format_Indexed8) << rgb32 << QSize(500, 400) << false;
    // The colour space is set on the picture before converting, and Qt's own grey from the same
    // tagged picture is the reference.
    QTest::newRow("Display P3 a gris") << rgb32 << int(QImage::Format_Grayscale8) << QSize(640, 480) << true;
    QTest::newRow("más ancha que una banda") << rgb32 << int(QImage::Format_Grayscale8) << QSize(70000, 2) << false;
    QTest::newRow("un píxel") << rgb32 << int(QImage::Format_RGB888) << QSize(1, 1) << false;
}

void TestEscalado::convertirComoQt()
{
    QFETCH(int, desde);
    QFETCH(int, hacia);
    QFETCH(QSize, tam);
    QFETCH(bool, p3);
    // foto draws transparency only for a format that uses it: RGBA8888 gets it, RGB32 and RGBX8888
    // do not.
    QImage img = foto(tam, QImage::Format(desde), QImage::toPixelFormat(QImage::Format(desde)).alphaUsage()
                                                      == QPixelFormat::UsesAlpha);
    if (p3)
        img.setColorSpace(QColorSpace::DisplayP3);
    const QImage nuestra = Escalado::convertir(img, QImage::Format(hacia));
    const QImage deQt = img.convertToFormat(QImage::Format(hacia));
    QCOMPARE(nuestra.format(), deQt.format());
    QCOMPARE(nuestra.size(), deQt.size());
    // Only the pixels of a row are compared. Scan lines are padded to four bytes, and the padding
    // may hold anything: 333 pixels of RGB888 take 999 bytes, and the byte after them is left out.
    const int bytes = deQt.width() * deQt.depth() / 8;
    for (int y = 0; y < deQt.height(); ++y)
        QVERIFY2(std::memcmp(nuestra.constScanLine(y), deQt.constScanLine(y), size_t(bytes)) == 0,
                 qPrintable(QStringLiteral("fila %1").arg(y)));
}

void TestEscalado::filasEnOrden_data()
{
    QTest::addColumn<QSize>("origen");
    QTest::addColumn<QSize>("destino");
    QTest::addColumn<int>("falla");  // the row that cannot be had; -1: none
    QTest::newRow("foto a 800") << QSize(1001, 667) << QSize(800, 533) << -1;
    QTest::newRow("a la mitad justa") << QSize(640, 480) << QSize(320, 240) << -1;
    QTest::newRow("sólo más estrecha") << QSize(500, 300) << QSize(250, 300) << -1;
    QTest::newRow("falla la primera") << QSize(640, 480) << QSize(320, 240) << 0;
    // The source has 667 rows, numbered 0 to 666, so this fails halfway and the next row fails on
    // the very last one, when all the others have already been handed over.
    QTest::newRow("falla en medio") << QSize(1001, 667) << QSize(800, 533) << 333;
    QTest::newRow("falla la última") << QSize(1001, 667) << QSize(97, 65) << 666;
}

void TestEscalado::filasEnOrden()
{
    // Rows handed out one at a time give the very pixels of the whole
    // picture, asked from the top down and each once, so a decoder can hand
    // them out as it goes; a row that cannot be had gives no picture, and
    // nothing past it is asked.
    QFETCH(QSize, origen);
    QFETCH(QSize, destino);
    QFETCH(int, falla);
    const QImage img = foto(origen, QImage::Format_RGBX8888, false);
    QList<int> pedidas;
    // The callback gets the number of a source row and a buffer for it, four bytes per pixel. It
    // notes the row before it may fail, so the failing row is the last in the list.
    const QImage hecha = Escalado::aTamano(origen, [&](int y, uchar *rgbx) {
        pedidas << y;
        if (y == falla)
            return false;
        std::memcpy(rgbx, img.constScanLine(y), size_t(origen.width()) * 4);
        return true;
    }, destino);
    // Strictly rising numbers mean both top down and never twice.
    for (qsizetype i = 1; i < pedidas.size(); ++i)
        QVERIFY2(pedidas[i] > pedidas[i - 1], qPrintable(QStringLiteral("%1 tras %2").arg(pedidas[i]).arg(pedidas[i - 1])));
    if (falla >= 0) {
        QVERIFY(hecha.isNull());
        QCOMPARE(pedidas.last(), falla);
        return;
    }
    // As many requests as rows, each larger than the one before, leave no row out, not even where
    // the target has far fewer rows than the source.
    QCOMPARE(pedidas.size(), origen.height());
    QCOMPARE(diferencia(hecha, Escalado::aTamano(img, destino)), 0);
}

void TestEscalado::planosComoTejida_data()
{
    QTest::addColumn<QSize>("origen");
    QTest::addColumn<QSize>("destino");
    QTest::addColumn<int>("relleno");
    QTest::newRow("foto impar a 800") << QSize(1001, 667) << QSize(800, 533) << 0;
    QTest::newRow("retrato a miniatura") << QSize(667, 1001) << QSize(160, 240) << 0;
    // Each row of a plane then takes 999 + 37 = 1036 bytes, of which the scaler may use only the
    // first 999.
    QTest::newRow("filas con relleno") << QSize(999, 501) << QSize(333, 167) << 37;
    QTest::newRow("mismo tamaño") << QSize(301, 203) << QSize(301, 203) << 5;
    QTest::newRow("una columna") << QSize(1, 500) << QSize(1, 100) << 0;
    QTest::newRow("crece") << QSize(64, 48) << QSize(200, 150) << 3;
}

void TestEscalado::planosComoTejida()
{
    // A picture held as three planes, each row padded as a decoder pads
    // it, shrinks to the very pixels of the same picture woven into one.
    QFETCH(QSize, origen);
    QFETCH(QSize, destino);
    QFETCH(int, relleno);
    const QImage tejida = foto(origen, QImage::Format_RGBX8888, false);
    // One byte per sample, so the step from one row to the next is the width plus the padding, in
    // bytes.
    const int paso = origen.width() + relleno;
    std::vector<uchar> planos[3];
    // The planes start full of a value that is not zero. Only the padding keeps it once the pixels
    // are copied in, so a scaler that took the padding for pixels would blend it into the result.
    for (auto &p : planos)
        p.assign(size_t(paso) * size_t(origen.height()), 0xA5);
    // In RGBX8888 the bytes lie in memory as red, green, blue and filler, so c from 0 to 2 picks
    // the channel for its plane and the fourth byte is skipped.
    for (int y = 0; y < origen.height(); ++y)
        for (int x = 0; x < origen.width(); ++x)
            for (int c = 0; c < 3; ++c)
                planos[c][size_t(y) * size_t(paso) + size_t(x)] = tejida.constScanLine(y)[4 * x + c];
    // p only points into the vectors, which must neither be resized nor go away before aTamano has
    // returned.
    Escalado::Planos p;
    p.rojo = planos[0].data();
    p.verde = planos[1].data();
    p.azul = planos[2].data();
    p.pasoRojo = p.pasoVerde = p.pasoAzul = paso;
    p.tamano = origen;
    const QImage dePlanos = Escalado::aTamano(p, destino);
    const QImage esperada = Escalado::aTamano(tejida, destino);
    QCOMPARE(dePlanos.format(), QImage::Format_RGB32);
    QCOMPARE(dePlanos.size(), destino);
    QCOMPARE(diferencia(dePlanos, esperada), 0);
}

void TestEscalado::sinElGrupoComun_data()
{
    QTest::addColumn<bool>("convertir");
    QTest::newRow("reducir una foto de 12 MP") << false;
    QTest::newRow("convertir la miniatura del análisis") << true;
}

void TestEscalado::sinElGrupoComun()
{
    // With every thread of Qt's shared pool held, the work still ends: it
    // never waits on that pool.
    QFETCH(bool, convertir);
    // The conversion row gets a picture already 800 wide and the other a 4032x3024 one to reduce
    // to 800, so the width checked at the end serves both.
    const QImage img = convertir ? foto(QSize(800, 600), QImage::Format_RGB32, false)
                                 : foto(QSize(4032, 3024), QImage::Format_RGBX8888, false);
    QImage hecha;
    // Locals go away in reverse order. If a check below returns early, ocupado lets the pool go
    // before the thread object is destroyed, and the images that the thread uses, declared
    // earlier, outlive both.
    std::unique_ptr<HiloAparte> hilo;
    GrupoComunOcupado ocupado;
    // If some thread of the pool were still free, the work could borrow it and the test would
    // prove nothing.
    QVERIFY(ocupado.lleno());
    hilo = std::make_unique<HiloAparte>([&] {
        hecha = convertir ? Escalado::convertir(img, QImage::Format_Grayscale8) : Escalado::reducir(img, 800);
    });
    // Waits for the thread with a time limit, so work stuck on the pool fails the test instead of
    // hanging it. Only after this may hecha be read here, since the other thread writes it.
    QTRY_VERIFY(hilo->terminado());
    QCOMPARE(hecha.width(), 800);
}

QTEST_GUILESS_MAIN(TestEscalado)
#include "tst_escalado.moc"
