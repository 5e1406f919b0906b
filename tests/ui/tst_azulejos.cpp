// Tiles painted from their ready copies must put on the screen what painting
// them straight would: at any fraction of a pixel, moved by the painter, on
// dense screens; and a copy is made once for each place, not at every paint.

#include "ui/vistas/Azulejos.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <cstdlib>
#include <functional>

namespace {

const QColor kLienzo(236, 240, 244);
const QColor kFondo(20, 20, 30, 18);

// A picture with detail everywhere, wider than tall, so that filling the
// square crops it and a pixel out of place shows.
QImage foto()
{
    QImage i(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            i.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x + y) % 256, (y * 11) % 256));
    return i;
}

QImage lienzo(qreal escala)
{
    QImage i(QSize(260, 220) * escala, QImage::Format_ARGB32_Premultiplied);
    i.setDevicePixelRatio(escala);
    i.fill(kLienzo);
    return i;
}

// The largest difference of any channel of any pixel.
int diferencia(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    int peor = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *fa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *fb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            peor = std::max({peor, std::abs(qRed(fa[x]) - qRed(fb[x])), std::abs(qGreen(fa[x]) - qGreen(fb[x])),
                             std::abs(qBlue(fa[x]) - qBlue(fb[x])), std::abs(qAlpha(fa[x]) - qAlpha(fb[x]))});
        }
    }
    return peor;
}

QImage pintado(qreal escala, const QPointF &movido, const std::function<void(QPainter &)> &pintar)
{
    QImage i = lienzo(escala);
    QPainter p(&i);
    p.translate(movido);
    pintar(p);
    p.end();
    return i;
}

} // namespace

class TestAzulejos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comoPintadoDirecto_data();
    void comoPintadoDirecto();
    void fijoUnaVezPorSitio();
};

void TestAzulejos::comoPintadoDirecto_data()
{
    QTest::addColumn<QRectF>("caja");
    QTest::addColumn<qreal>("escala");
    QTest::addColumn<QPointF>("movido");
    QTest::newRow("en píxel entero") << QRectF(20, 30, 130, 130) << qreal(1) << QPointF();
    QTest::newRow("medio píxel") << QRectF(20.5, 30.5, 130, 130) << qreal(1) << QPointF();
    QTest::newRow("lado con decimales") << QRectF(17.25, 9.75, 97.3, 97.3) << qreal(1) << QPointF();
    QTest::newRow("pintor movido") << QRectF(10.5, 4, 120, 120) << qreal(1) << QPointF(13, 7);
    QTest::newRow("pantalla densa") << QRectF(20.25, 30, 110, 110) << qreal(2) << QPointF();
    QTest::newRow("densidad 1,5") << QRectF(11, 21.5, 101, 101) << qreal(1.5) << QPointF(3, 0);
}

void TestAzulejos::comoPintadoDirecto()
{
    QFETCH(QRectF, caja);
    QFETCH(qreal, escala);
    QFETCH(QPointF, movido);
    const QImage imagen = foto();
    const Azulejos::Forma forma{caja, 8, kFondo};
    const QImage directo = pintado(escala, movido, [&](QPainter &p) { Azulejos::dibujar(p, imagen, forma); });
    const QImage soloFondo = pintado(escala, movido, [&](QPainter &p) { Azulejos::dibujar(p, QImage(), forma); });
    QVERIFY(diferencia(directo, soloFondo) > 100);

    Azulejos azulejos;
    QSignalSpy listo(&azulejos, &Azulejos::listo);
    bool hecho = true;
    // The first paint shows the background while the tile is made.
    const QImage antes = pintado(escala, movido, [&](QPainter &p) { hecho = azulejos.pintar(p, QStringLiteral("a"), imagen, forma); });
    QVERIFY(!hecho);
    QVERIFY2(diferencia(antes, soloFondo) <= 2, qPrintable(QString::number(diferencia(antes, soloFondo))));
    QVERIFY(esperar(listo));
    const QImage despues = pintado(escala, movido, [&](QPainter &p) { hecho = azulejos.pintar(p, QStringLiteral("a"), imagen, forma); });
    QVERIFY(hecho);
    QVERIFY2(diferencia(despues, directo) <= 2, qPrintable(QString::number(diferencia(despues, directo))));
}

void TestAzulejos::fijoUnaVezPorSitio()
{
    Azulejos azulejos;
    int dibujados = 0;
    auto pintarEn = [&](const QRectF &zona) {
        return pintado(1, QPointF(), [&](QPainter &p) {
            azulejos.pintarFijo(p, QStringLiteral("disco"), zona, [&](QPainter &q) {
                ++dibujados;
                q.setPen(Qt::NoPen);
                q.setBrush(QColor(0, 0, 0, 140));
                q.drawEllipse(zona.adjusted(2, 2, -2, -2));
            });
        });
    };
    auto directo = [](const QRectF &zona) {
        return pintado(1, QPointF(), [&](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawEllipse(zona.adjusted(2, 2, -2, -2));
        });
    };
    const QRectF a(40.5, 12.25, 21, 21);
    QVERIFY(diferencia(pintarEn(a), directo(a)) <= 2);
    QCOMPARE(dibujados, 1);
    // Elsewhere at the same fraction of a pixel: the same copy.
    const QRectF b = a.translated(100, 50);
    QVERIFY(diferencia(pintarEn(b), directo(b)) <= 2);
    QCOMPARE(dibujados, 1);
    // At another fraction the edge pixels differ: a copy of its own.
    const QRectF c = a.translated(0.5, 0);
    QVERIFY(diferencia(pintarEn(c), directo(c)) <= 2);
    QCOMPARE(dibujados, 2);
}

QTEST_MAIN(TestAzulejos)
#include "tst_azulejos.moc"
