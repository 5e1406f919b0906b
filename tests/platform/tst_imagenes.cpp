#include "FilaAparte.h"
#include "NoFichero.h"
#include "GrupoComunOcupado.h"
#include "ImagenesDePrueba.h"
#include "photoanalysis/CacheMini.h"
#include "photos/Miniaturas.h"
#include "platform/Escalado.h"
#include "platform/HeifCajas.h"
#include "platform/Imagenes.h"

#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <QtEndian>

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
    void loQueNoEsUnaFoto_data();
    void loQueNoEsUnaFoto();
    void decodificacionesCompletasAcotadas_data();
    void decodificacionesCompletasAcotadas();
    void presupuestoSegunMemoria();
    void reducidaIgualQueEntera();
    void reducidaDeLosPlanos_data();
    void reducidaDeLosPlanos();
    void reducidaPorFilas_data();
    void reducidaPorFilas();
    void rotaComoLibheif_data();
    void rotaComoLibheif();
    void recorteDesmesurado_data();
    void recorteDesmesurado();
    void sinElGrupoComun_data();
    void sinElGrupoComun();
    void exifDeHeic_data();
    void exifDeHeic();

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

// What libheif alone gives: its RGB planes of the whole photo, turned,
// mirrored and cropped as the file says, shrunk by Escalado. Null where
// libheif cannot decode the file.
QImage comoLibheif(const QString &ruta, int lado)
{
    heif_context *ctx = heif_context_alloc();
    heif_image_handle *h = nullptr;
    heif_image *img = nullptr;
    QImage r;
    if (heif_context_read_from_file(ctx, QFile::encodeName(ruta).constData(), nullptr).code == heif_error_Ok
        && heif_context_get_primary_image_handle(ctx, &h).code == heif_error_Ok
        && heif_decode_image(h, &img, heif_colorspace_RGB, heif_chroma_444, nullptr).code == heif_error_Ok) {
        Escalado::Planos p;
        p.rojo = heif_image_get_plane_readonly(img, heif_channel_R, &p.pasoRojo);
        p.verde = heif_image_get_plane_readonly(img, heif_channel_G, &p.pasoVerde);
        p.azul = heif_image_get_plane_readonly(img, heif_channel_B, &p.pasoAzul);
        p.tamano = QSize(heif_image_get_width(img, heif_channel_R), heif_image_get_height(img, heif_channel_R));
        r = Escalado::aTamano(p, Escalado::reducido(p.tamano, lado));
    }
    if (img)
        heif_image_release(img);
    if (h)
        heif_image_handle_release(h);
    heif_context_free(ctx);
    return r;
}

// A gradient with sharp edges in every channel, so that a pixel, a chroma
// sample or a tile out of place shows.
QImage degradado(const QSize &tamano)
{
    QImage origen(tamano, QImage::Format_RGB32);
    for (int y = 0; y < tamano.height(); ++y)
        for (int x = 0; x < tamano.width(); ++x)
            origen.setPixel(x, y, qRgb(x * 255 / tamano.width(), y * 255 / tamano.height(), (x / 7 + y / 5) % 2 ? 30 : 230));
    return origen;
}

// The largest difference of any channel between two pictures of one size,
// premultiplied.
int peorDiferencia(const QImage &reducida, const QImage &esperada)
{
    const QImage a = reducida.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = esperada.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int peor = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            peor = std::max({peor, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)),
                             qAbs(qAlpha(p) - qAlpha(q))});
        }
    return peor;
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
    // A row run apart in a copy of this test makes only the photo it uses.
    if (!FilaAparte::enLaCopia())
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

void TestImagenes::loQueNoEsUnaFoto_data()
{
    using Leer = std::function<bool(const QString &)>;
    QTest::addColumn<Leer>("leer");
    QTest::addColumn<int>("que");   // a NoFichero::Clase, or -1: a link to a photo
    QTest::addColumn<bool>("esFoto");
    const QList<QPair<const char *, Leer>> lectores{
        {"cajas", [](const QString &r) { return HeifCajas::leer(r).has_value(); }},
        {"miniatura", [](const QString &r) { return !Imagenes::miniatura(r, 200).isNull(); }},
        {"datos", [](const QString &r) { return Imagenes::datos(r).tamano.isValid(); }},
        {"esHeif", [](const QString &r) { return Imagenes::esHeif(r); }},
    };
    for (const auto &[nombre, leer] : lectores) {
        for (const auto que : {NoFichero::tuberia, NoFichero::enlaceATuberia, NoFichero::enlaceACeros})
            QTest::addRow("%s, %s", nombre, NoFichero::nombre(que)) << leer << int(que) << false;
        // A folder may hold its photos as links: those are followed.
        QTest::addRow("%s, enlace a una foto", nombre) << leer << -1 << true;
    }
}

// A photo folder is the person's, and a pipe there under a photo's name is
// refused at once: every reader of pictures opens without waiting, and reads
// only regular files.
void TestImagenes::loQueNoEsUnaFoto()
{
    FILA_APARTE();
    QFETCH(std::function<bool(const QString &)>, leer);
    QFETCH(int, que);
    QFETCH(bool, esFoto);
    const QString ruta = dir.filePath(QStringLiteral("no-es-una-foto.heic"));
    if (que < 0)
        QVERIFY(QFile::link(heic(QStringLiteral("prueba.heic"), true), ruta));
    else
        QVERIFY(NoFichero::poner(ruta, NoFichero::Clase(que)));
    QCOMPARE(leer(ruta), esFoto);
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
    // Whole decodes: a shrunk phone photo holds a row of tiles and needs no
    // share of the budget.
    const QList<QImage> hechas =
        QtConcurrent::blockingMapped(&hilos, rutas, [](const QString &r) { return Imagenes::miniatura(r, 0); });
    const int pico = Imagenes::picoDecodificacionesCompletas();
    const int picoMp = Imagenes::picoMegapixeles();
    Imagenes::ponerMegapixelesALaVez(antes);
    for (const QImage &i : hechas)
        QCOMPARE(i.size(), QSize(1200, 900));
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

void TestImagenes::reducidaDeLosPlanos_data()
{
    QTest::addColumn<QSize>("tamano");
    QTest::addColumn<bool>("alfa");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("orientacion");
    QTest::addColumn<int>("lado");
    QTest::addColumn<bool>("dePlanos");
    QTest::addColumn<int>("tolerancia");
    const int normal = heif_orientation_normal;
    QTest::newRow("degradado para el análisis") << QSize(1200, 900) << false << 8 << normal << 800 << true << 0;
    QTest::newRow("retrato girado") << QSize(1200, 900) << false << 8 << int(heif_orientation_rotate_90_cw) << 240 << true << 0;
    QTest::newRow("espejo") << QSize(1200, 900) << false << 8 << int(heif_orientation_flip_horizontally) << 300 << true << 0;
    QTest::newRow("girada y en espejo") << QSize(640, 480) << false << 8 << int(heif_orientation_rotate_90_cw_then_flip_horizontally) << 100 << true << 0;
    QTest::newRow("tamaño impar") << QSize(1001, 667) << false << 8 << normal << 333 << true << 0;
    QTest::newRow("ya cabe") << QSize(600, 400) << false << 8 << normal << 600 << false << 0;
    // Alpha and deeper colour keep the RGBA decode; premultiplying before or
    // after shrinking rounds apart by a level.
    QTest::newRow("con alfa") << QSize(1200, 900) << true << 8 << normal << 240 << false << 1;
    QTest::newRow("10 bits") << QSize(1200, 900) << false << 10 << normal << 240 << false << 0;
}

void TestImagenes::reducidaDeLosPlanos()
{
    // Shrunk from the decoder's three planes, a photo is the very picture
    // the whole RGBA decode gives shrunk afterwards, turned as the file says;
    // only what the planes cannot carry is still decoded whole.
    QFETCH(QSize, tamano);
    QFETCH(bool, alfa);
    QFETCH(int, bits);
    QFETCH(int, orientacion);
    QFETCH(int, lado);
    QFETCH(bool, dePlanos);
    QFETCH(int, tolerancia);
    QImage origen(tamano, alfa ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < tamano.height(); ++y)
        for (int x = 0; x < tamano.width(); ++x)
            origen.setPixel(x, y, qRgba(x * 255 / tamano.width(), y * 255 / tamano.height(),
                                        (x / 37 + y / 23) % 2 ? 40 : 220, alfa ? 60 + y * 195 / tamano.height() : 255));
    const QString ruta = dir.filePath(QStringLiteral("planos-%1.heic").arg(QTest::currentDataTag()));
    if (!escribirHeic(origen, heif_orientation(orientacion), ruta, QImage(), bits))
        QSKIP(bits > 8 ? "el codificador HEVC no escribe 10 bits" : "libheif sin codificador HEVC");
    const int antes = Imagenes::decodificacionesRgba();
    const QImage reducida = Imagenes::miniatura(ruta, lado);
    QCOMPARE(Imagenes::decodificacionesRgba() - antes, dePlanos ? 0 : 1);
    const QImage esperada = Escalado::reducir(Imagenes::miniatura(ruta, 0), lado);
    QVERIFY(!reducida.isNull());
    QCOMPARE(reducida.size(), esperada.size());
    QCOMPARE(reducida.hasAlphaChannel(), alfa);
    const int peor = peorDiferencia(reducida, esperada);
    QVERIFY2(peor <= tolerancia, qPrintable(QString::number(peor)));
}

void TestImagenes::sinElGrupoComun_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QSize>("tam");
    QTest::addColumn<int>("lado");
    QTest::addColumn<int>("giro");
    // JPEG shrinks while it decodes only by eighths: a size between two of
    // them left the rest to Qt's reader, which hands it to the shared pool.
    QTest::newRow("HEIC") << QStringLiteral("sin-grupo.heic") << QSize(1200, 900) << 240 << 0;
    QTest::newRow("JPEG de cámara") << QStringLiteral("sin-grupo.jpg") << QSize(4032, 3024) << 800 << 0;
    QTest::newRow("JPEG de lados impares") << QStringLiteral("impar.jpg") << QSize(2001, 1503) << 800 << 0;
    QTest::newRow("JPEG de pocas octavas") << QStringLiteral("octavas.jpg") << QSize(1001, 751) << 800 << 0;
    QTest::newRow("JPEG vertical") << QStringLiteral("vertical.jpg") << QSize(1503, 2001) << 800 << 0;
    // Turned after the decode: the shrink follows the turned picture.
    QTest::newRow("JPEG girado por EXIF") << QStringLiteral("girado.jpg") << QSize(4032, 3024) << 800
                                          << int(QImageIOHandler::TransformationRotate90);
}

void TestImagenes::reducidaPorFilas_data()
{
    QTest::addColumn<QSize>("tamano");
    QTest::addColumn<int>("tesela");  // 0: one HEVC picture, no grid
    QTest::addColumn<QList<QByteArray>>("propiedades");
    QTest::addColumn<QByteArray>("colorTesela");
    QTest::addColumn<int>("lado");
    QTest::addColumn<bool>("porFilas");
    using L = QList<QByteArray>;
    const QSize s(250, 170);  // a grid of 4×3 tiles of 64 that reaches past it
    QTest::newRow("rejilla justa") << QSize(256, 192) << 64 << L{} << QByteArray() << 100 << true;
    QTest::newRow("rejilla más grande que la foto") << s << 64 << L{} << QByteArray() << 90 << true;
    QTest::newRow("una fila de teselas") << QSize(300, 40) << 64 << L{} << QByteArray() << 97 << true;
    QTest::newRow("girada 90") << s << 64 << L{cajaIrot(90)} << QByteArray() << 90 << true;
    QTest::newRow("girada 180") << s << 64 << L{cajaIrot(180)} << QByteArray() << 90 << true;
    QTest::newRow("girada 270") << s << 64 << L{cajaIrot(270)} << QByteArray() << 111 << true;
    QTest::newRow("espejo izquierda-derecha") << s << 64 << L{cajaImir(true)} << QByteArray() << 90 << true;
    QTest::newRow("espejo arriba-abajo") << s << 64 << L{cajaImir(false)} << QByteArray() << 90 << true;
    QTest::newRow("girada y en espejo") << s << 64 << L{cajaIrot(90), cajaImir(true)} << QByteArray() << 77 << true;
    // Crops at the corner, as libheif writes them, and centred, where its
    // edges fall on half pixels and libheif rounds the left one down and the
    // top one to nearest.
    QTest::newRow("recortada y luego girada") << s << 64 << L{cajaClap(201, 133, -49, -37), cajaIrot(270)} << QByteArray()
                                              << 60 << true;
    QTest::newRow("girada y luego recortada") << s << 64 << L{cajaIrot(90), cajaClap(133, 201, -37, -49)} << QByteArray()
                                              << 60 << true;
    QTest::newRow("recorte centrado") << s << 64 << L{cajaClap(200, 132, 0, 0)} << QByteArray() << 61 << true;
    QTest::newRow("recorte desplazado en tercios") << s << 64 << L{cajaClap(181, 101, 7, -5, 3)} << QByteArray() << 61 << true;
    QTest::newRow("recorte mayor que la foto") << s << 64 << L{cajaClap(300, 200, 0, 0)} << QByteArray() << 90 << true;
    QTest::newRow("BT.709 limitado en la tesela") << s << 64 << L{} << cajaNclx(1, false) << 90 << true;
    QTest::newRow("BT.601 completo en la tesela") << s << 64 << L{} << cajaNclx(6, true) << 90 << true;
    QTest::newRow("BT.2020 limitado en la tesela") << s << 64 << L{} << cajaNclx(9, false) << 90 << true;
    QTest::newRow("matriz sin especificar") << s << 64 << L{} << cajaNclx(2, false) << 90 << true;
    QTest::newRow("identidad completa") << s << 64 << L{} << cajaNclx(0, true) << 90 << true;
    QTest::newRow("identidad limitada") << s << 64 << L{} << cajaNclx(0, false) << 90 << true;
    QTest::newRow("YCgCo") << s << 64 << L{} << cajaNclx(8, true) << 90 << true;
    // libheif converts a tile by the tile's own colour, never the grid's.
    QTest::newRow("color sólo en la rejilla") << s << 64 << L{cajaNclx(1, false)} << QByteArray() << 90 << true;
    QTest::newRow("matriz de los primarios: libheif") << s << 64 << L{} << cajaNclx(12, true) << 90 << false;
    QTest::newRow("ya cabe: libheif") << s << 64 << L{} << QByteArray() << 250 << false;
    QTest::newRow("una sola imagen") << QSize(301, 199) << 0 << L{} << QByteArray() << 120 << true;
}

void TestImagenes::reducidaPorFilas()
{
    // A phone's photo shrunk a row of tiles at a time is the very picture
    // libheif's planes give shrunk by today's way, with libheif's colour,
    // turns, mirrors and crops; only what this way does not take goes whole
    // through libheif.
    QFETCH(QSize, tamano);
    QFETCH(int, tesela);
    QFETCH(QList<QByteArray>, propiedades);
    QFETCH(QByteArray, colorTesela);
    QFETCH(int, lado);
    QFETCH(bool, porFilas);
    const QString ruta = dir.filePath(QStringLiteral("filas-%1.heic").arg(QTest::currentDataTag()));
    const bool escrita = tesela ? escribirHeicEnRejilla(degradado(tamano), tesela, ruta, propiedades, colorTesela)
                                : escribirHeic(degradado(tamano), heif_orientation_normal, ruta);
    QVERIFY2(escrita, "libheif sin codificador HEVC");
    const QImage esperada = comoLibheif(ruta, lado);
    QVERIFY(!esperada.isNull());
    const int antes = Imagenes::decodificacionesPorFilas();
    const QImage hecha = Imagenes::miniatura(ruta, lado);
    QCOMPARE(Imagenes::decodificacionesPorFilas() - antes, porFilas ? 1 : 0);
    QCOMPARE(hecha.size(), esperada.size());
    QCOMPARE(peorDiferencia(hecha, esperada), 0);
}

void TestImagenes::rotaComoLibheif_data()
{
    // A file damaged where a grid photo's boxes, tiles or coded data lie.
    QTest::addColumn<std::function<void(QByteArray &)>>("danar");
    using D = std::function<void(QByteArray &)>;
    const auto en = [](const char *tipo, int salto, QByteArray valor) -> D {
        return [=](QByteArray &b) {
            const qsizetype i = b.indexOf(tipo);
            if (i >= 0 && i + salto + valor.size() <= b.size())
                b.replace(i + salto, valor.size(), valor);
        };
    };
    const auto cortar = [](double parte) -> D { return [=](QByteArray &b) { b.truncate(qsizetype(b.size() * parte)); }; };
    QTest::newRow("cortada en la cabecera") << cortar(0.005);
    QTest::newRow("cortada dentro de meta") << cortar(0.02);
    QTest::newRow("cortada en los datos") << cortar(0.6);
    QTest::newRow("falta el último byte") << cortar(0.99999);
    QTest::newRow("meta más larga que el fichero") << en("meta", -4, QByteArray("\x7f\xff\xff\xff", 4));
    QTest::newRow("caja de tamaño 0 en ipco") << en("ispe", -4, QByteArray(4, 0));
    QTest::newRow("caja de tamaño 1 sin los 8 bytes") << en("ispe", -4, QByteArray("\0\0\0\x01", 4));
    QTest::newRow("iloc apunta fuera") << en("iloc", 4 + 4 + 2 + 2 + 8 + 2 + 2 + 2 + 2, QByteArray("\x7f\xff\xff\x00", 4));
    QTest::newRow("tramo enorme") << en("iloc", 4 + 4 + 2 + 2 + 8 + 2 + 2 + 2 + 2 + 4, QByteArray("\xff\xff\xff\xf0", 4));
    QTest::newRow("más elementos de los que hay") << en("iloc", 4 + 4 + 2, QByteArray("\xff\xff", 2));
    QTest::newRow("propiedad que no existe") << en("ipma", 4 + 4 + 4 + 2 + 1, QByteArray("\x7f\xff", 2));
    QTest::newRow("tesela enorme") << en("ispe", 4 + 4, QByteArray("\x00\x10\x00\x00\x00\x10\x00\x00", 8));
    QTest::newRow("rejilla de 256 filas") << en("idat", 4 + 2, QByteArray("\xff", 1));
    QTest::newRow("referencias de menos") << en("dimg", 4 + 2, QByteArray("\0\x02", 2));
    QTest::newRow("hvcC con listas de más") << en("hvcC", 4 + 22, QByteArray("\xff", 1));
    QTest::newRow("NAL más larga que los datos") << en("mdat", 4, QByteArray("\x7f\xff\xff\xff", 4));
    QTest::newRow("datos HEVC cambiados") << D([](QByteArray &b) {
        const qsizetype i = b.indexOf("mdat");
        for (qsizetype k = i + 60; k < b.size(); k += 97)
            b[k] = char(b[k] ^ 0x5A);
    });
}

void TestImagenes::rotaComoLibheif()
{
    // Whatever the damage, nothing is read past the file or a box, and the
    // result is libheif's own: the same picture, or none.
    QFETCH(std::function<void(QByteArray &)>, danar);
    const QString ruta = dir.filePath(QStringLiteral("rota-%1.heic").arg(QTest::currentDataTag()));
    QVERIFY2(escribirHeicEnRejilla(degradado(QSize(250, 170)), 64, ruta), "libheif sin codificador HEVC");
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QByteArray sana = bytes;
    danar(bytes);
    QVERIFY(bytes != sana);
    QVERIFY(f.resize(0) && f.seek(0) && f.write(bytes) == bytes.size());
    f.close();
    const QImage esperada = comoLibheif(ruta, 90);
    const QImage hecha = Imagenes::miniatura(ruta, 90);
    QCOMPARE(hecha.isNull(), esperada.isNull());
    if (!esperada.isNull()) {
        QCOMPARE(hecha.size(), esperada.size());
        QCOMPARE(peorDiferencia(hecha, esperada), 0);
    }
}

void TestImagenes::recorteDesmesurado_data()
{
    // Crops whose numbers fill the box's 32 bits; the edges they give are
    // past what libheif's own arithmetic holds.
    QTest::addColumn<QByteArray>("clap");
    QTest::newRow("ancho de 2^31-1 sobre 2^31-1, centro a 2^31-1 medios")
        << cajaClap({0x7FFFFFFF, 0x7FFFFFFF, 132, 1, 0x7FFFFFFF, 2, 0, 1});
    QTest::newRow("alto de 2^31-1 sobre 2^31-1, centro a 2^31-1 medios")
        << cajaClap({200, 1, 0x7FFFFFFF, 0x7FFFFFFF, 0, 1, 0x7FFFFFFF, 2});
}

void TestImagenes::recorteDesmesurado()
{
    // The photo goes to libheif, and its picture, or none, is libheif's. The
    // test is built with traps on signed overflow: one taken on the way
    // stops the child that runs the row.
    FILA_APARTE();
    QFETCH(QByteArray, clap);
    const QString ruta = dir.filePath(QStringLiteral("clap-%1.heic").arg(QTest::currentDataTag()));
    QVERIFY2(escribirHeicEnRejilla(degradado(QSize(250, 170)), 64, ruta, {clap}), "libheif sin codificador HEVC");
    const QImage esperada = comoLibheif(ruta, 60);
    const int antes = Imagenes::decodificacionesPorFilas();
    const QImage hecha = Imagenes::miniatura(ruta, 60);
    QCOMPARE(Imagenes::decodificacionesPorFilas() - antes, 0);
    QCOMPARE(hecha.isNull(), esperada.isNull());
    if (!esperada.isNull()) {
        QCOMPARE(hecha.size(), esperada.size());
        QCOMPARE(peorDiferencia(hecha, esperada), 0);
    }
}

void TestImagenes::sinElGrupoComun()
{
    // A photo is shrunk with every thread of Qt's shared pool held: the
    // shrinking never hands work to it, where the window's painting would
    // queue behind it, or wait on its lock while a lowered thread holds it.
    QFETCH(QString, nombre);
    QFETCH(QSize, tam);
    QFETCH(int, lado);
    QFETCH(int, giro);
    QString ruta;
    if (nombre.endsWith(QLatin1String(".heic"))) {
        ruta = heic(nombre, false);
    } else {
        // A gradient, so that a shrink that lost its way shows in the pixels.
        QImage img(tam, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto *fila = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                fila[x] = qRgb(x * 255 / tam.width(), y * 255 / tam.height(), 128);
        }
        ruta = dir.filePath(nombre);
        QImageWriter escritor(ruta);
        escritor.setQuality(95);
        escritor.setTransformation(QImageIOHandler::Transformations(giro));
        QVERIFY(escritor.write(img));
    }
    QVERIFY(!ruta.isEmpty());
    const bool esHeic = nombre.endsWith(QLatin1String(".heic"));
    const QSize girada = giro & QImageIOHandler::TransformationRotate90 ? tam.transposed() : tam;
    const QSize esperado = girada.scaled(lado, lado, Qt::KeepAspectRatio);
    // What the same photo gives with the pool free, decoded whole.
    QImageReader lector(ruta);
    lector.setAutoTransform(true);
    const QImage entera = esHeic ? QImage() : Escalado::reducir(lector.read(), lado);
    QImage hecha;
    std::unique_ptr<HiloAparte> hilo;
    GrupoComunOcupado ocupado;
    QVERIFY(ocupado.lleno());
    hilo = std::make_unique<HiloAparte>([&] { hecha = Imagenes::miniatura(ruta, lado); });
    QTRY_VERIFY(hilo->terminado());
    QCOMPARE(hecha.size(), esperado);
    if (esHeic) {
        QVERIFY(parecido(hecha.pixelColor(lado / 2, esperado.height() / 2), kPrincipal));
        return;
    }
    // The decoder's own eighths and ours give the whole decode's pixels,
    // within what JPEG's shrinking while decoding changes.
    const int peor = peorDiferencia(hecha, entera);
    QVERIFY2(peor <= 4, qPrintable(QString::number(peor)));
}

QTEST_GUILESS_MAIN(TestImagenes)
namespace {

// "Exif\0\0" and a TIFF block whose one entry names `marca` as the maker,
// followed by `relleno` bytes of nothing.
QByteArray exifDeMarca(const QByteArray &marca, qsizetype relleno = 0)
{
    QByteArray t("II*\0", 4);
    auto u16 = [&t](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        t.append(b, 2);
    };
    auto u32 = [&t](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        t.append(b, 4);
    };
    u32(8);
    u16(1);
    u16(0x010F);
    u16(2);
    u32(quint32(marca.size() + 1));
    u32(26);
    u32(0);
    t.append(marca).append('\0');
    return QByteArrayLiteral("Exif\0\0") + t + QByteArray(relleno, '\0');
}

}

// A HEIC's Exif item is read whole only when it is no larger than a
// camera writes: its size is the file's word, and the extents it is made
// of may all be one run of the file.
void TestImagenes::exifDeHeic_data()
{
    QTest::addColumn<QByteArray>("exif");
    QTest::addColumn<bool>("deCamara");
    QTest::newRow("de cámara") << exifDeMarca("Apple") << true;
    QTest::newRow("sin marca") << exifDeMarca("") << false;
    QTest::newRow("del tamaño más grande que se lee")
        << exifDeMarca("Apple", Imagenes::kTopeExif - exifDeMarca("Apple").size() - 4) << true;
    QTest::newRow("más grande que el de una cámara") << exifDeMarca("Apple", Imagenes::kTopeExif) << false;
}

void TestImagenes::exifDeHeic()
{
    QFETCH(QByteArray, exif);
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(kPrincipal);
    const QString ruta = dir.filePath(QStringLiteral("exif.heic"));
    if (!escribirHeic(img, heif_orientation_normal, ruta, QImage(), 8, exif))
        QSKIP("libheif has no HEVC encoder");
    const Imagenes::Datos d = Imagenes::datos(ruta);
    QCOMPARE(d.tamano, QSize(64, 48));
    QTEST(d.deCamara, "deCamara");
}

#include "tst_imagenes.moc"
