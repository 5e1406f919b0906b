#include "Banco.h"
#include "ImagenesDePrueba.h"

#include "core/Motor.h"
#include "photos/Galeria.h"
#include "photos/Miniaturas.h"
#include "platform/Entorno.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// Left half red, right half blue: after a quarter turn clockwise the red
// half is on top.
QImage dosMitades(int ancho, int alto)
{
    QImage i(ancho, alto, QImage::Format_RGB32);
    i.fill(Qt::blue);
    for (int y = 0; y < alto; ++y)
        for (int x = 0; x < ancho / 2; ++x)
            i.setPixel(x, y, qRgb(255, 0, 0));
    return i;
}

// A JPEG whose EXIF says how the camera was held (1 upright, 6 a quarter turn clockwise).
QByteArray jpegConOrientacion(const QImage &imagen, quint16 orientacion)
{
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setQuality(90);
    w.write(imagen);
    // APP1 "Exif", a big-endian TIFF header and one IFD entry: Orientation (0x0112), SHORT, 1.
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "0112000300000001") ;
    tiff.append(char(orientacion >> 8)).append(char(orientacion & 0xff)).append(2, '\0');
    tiff.append(4, '\0');
    QByteArray app1 = QByteArray("Exif") + QByteArray(2, '\0') + tiff;
    const int largo = int(app1.size()) + 2;
    QByteArray segmento = QByteArray::fromHex("ffe1");
    segmento.append(char(largo >> 8)).append(char(largo & 0xff)).append(app1);
    return jpeg.left(2) + segmento + jpeg.mid(2);
}

bool rojo(QRgb c) { return qRed(c) > 180 && qBlue(c) < 90; }
bool azul(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90; }

FotoDelCarrete foto(const QString &carpeta, const QString &nombre, const QString &tipo = QStringLiteral("foto"))
{
    FotoDelCarrete f;
    f.ruta = QStringLiteral("/DCIM/") + carpeta + QLatin1Char('/') + nombre;
    f.carpeta = carpeta;
    f.nombre = nombre;
    f.tipo = tipo;
    return f;
}

} // namespace

class PruebaGaleria : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    QString miniaturas() const { return Entorno::carpetaRaiz() + QStringLiteral("/.miniaturas"); }
    QString fotos() const { return banco->home() + QStringLiteral("/Fotos"); }

    // The engine's thumbnail runs since the last olvidarLlamadas, with the list each was handed.
    QList<QStringList> listasDelMotor() const
    {
        QList<QStringList> r;
        for (const QJsonObject &l : banco->llamadasA(QStringLiteral("motor"), QStringLiteral("miniaturas"))) {
            const QJsonObject listas = l.value(QStringLiteral("listas")).toObject();
            r << (listas.isEmpty() ? QStringList{} : textos(listas.begin()->toArray()));
        }
        return r;
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        banco->instalarFalsos({});
        banco->instalarPythonPipx();
        QDir().mkpath(fotos());
    }

    void cleanup() { banco.reset(); }

    void encoger_data()
    {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<bool>("rojoArriba");   // else red on the left

        QTest::newRow("jpeg de pie") << "jpeg1" << QSize(400, 200) << false;
        QTest::newRow("jpeg girado por EXIF") << "jpeg6" << QSize(200, 400) << true;
        QTest::newRow("png") << "png" << QSize(400, 200) << false;
        QTest::newRow("heic girado") << "heic6" << QSize(200, 400) << true;
        QTest::newRow("heic de pie") << "heic1" << QSize(400, 200) << false;
    }

    void encoger()
    {
        QFETCH(QString, formato);
        QFETCH(QSize, tamano);
        QFETCH(bool, rojoArriba);

        const QImage original = dosMitades(800, 400);
        const QString origen = banco->raiz() + QStringLiteral("/origen");
        if (formato.startsWith(QLatin1String("jpeg")))
            banco->escribirFichero(origen, jpegConOrientacion(original, formato.endsWith(QLatin1Char('6')) ? 6 : 1));
        else if (formato == QLatin1String("png"))
            QVERIFY(original.save(origen, "png"));
        else
            QVERIFY(escribirHeic(original, formato.endsWith(QLatin1Char('6')) ? heif_orientation_rotate_90_cw : heif_orientation_normal,
                                 origen));

        const QString destino = banco->raiz() + QStringLiteral("/mini.jpg");
        QVERIFY(Miniaturas::encoger(origen, destino));
        QFile f(destino);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(3).startsWith("\xff\xd8"));
        const QImage hecha(destino);
        QCOMPARE(hecha.size(), tamano);
        const QRgb primero = hecha.pixel(hecha.width() / 4, hecha.height() / 4);
        const QRgb ultimo = hecha.pixel(hecha.width() * 3 / 4, hecha.height() * 3 / 4);
        QVERIFY(rojo(primero));
        QVERIFY(azul(ultimo));
        if (rojoArriba)
            QVERIFY(rojo(hecha.pixel(hecha.width() * 3 / 4, hecha.height() / 4)));
        else
            QVERIFY(rojo(hecha.pixel(hecha.width() / 4, hecha.height() * 3 / 4)));
    }

    void loQueNoEsImagenNoDejaNada()
    {
        const QString origen = banco->raiz() + QStringLiteral("/IMG.MOV");
        banco->escribirFichero(origen, QByteArray("\x00\x00\x00\x18" "ftypqt  ", 12) + QByteArray(400, 'x'));
        const QString destino = banco->raiz() + QStringLiteral("/mini.jpg");
        QVERIFY(!Miniaturas::encoger(origen, destino));
        QVERIFY(!QFileInfo::exists(destino));
    }

    void nombresInseguros()
    {
        Galeria g(miniaturas());
        for (const QString &nombre : {QStringLiteral("../../escape.jpg"), QStringLiteral(".."), QStringLiteral("a/b.jpg")})
            QCOMPARE(g.ficheroDe(foto(QStringLiteral("A"), nombre)), std::nullopt);
        QCOMPARE(g.ficheroDe(foto(QStringLiteral("A"), QStringLiteral("LEEME"))), miniaturas() + QStringLiteral("/LEEME.jpg"));
        QCOMPARE(g.ficheroDe(foto(QStringLiteral("A"), QStringLiteral("IMG_1.HEIC"))), miniaturas() + QStringLiteral("/IMG_1.jpg"));

        // An unsafe name is never handed to the engine, nor looked for beside the photo folder.
        banco->escribirFichero(banco->home() + QStringLiteral("/fuera.jpg"), jpegConOrientacion(dosMitades(40, 20), 1));
        banco->olvidarLlamadas();
        g.preparar({foto(QStringLiteral(".."), QStringLiteral("fuera.jpg")), foto(QStringLiteral("A"), QStringLiteral("x/../y.jpg"))},
                   kUdid, fotos());
        QTest::qWait(300);
        QVERIFY(!g.preparando());
        QCOMPARE(listasDelMotor(), QList<QStringList>{});
        QCOMPARE(QDir(miniaturas()).entryList(QDir::Files), QStringList{});
    }

    void prepararLocalYMotor()
    {
        // On the computer: the still of a Live Photo (its video too) and a PNG.
        // Not on it: IMG_0002, which the engine brings; IMG_0003, which it cannot.
        QDir().mkpath(fotos() + QStringLiteral("/100APPLE"));
        banco->escribirFichero(fotos() + QStringLiteral("/100APPLE/IMG_0001.JPG"), jpegConOrientacion(dosMitades(800, 400), 6));
        banco->escribirFichero(fotos() + QStringLiteral("/100APPLE/IMG_0001.MOV"), QByteArray(64, 'v'));
        QVERIFY(dosMitades(100, 50).save(fotos() + QStringLiteral("/100APPLE/P.PNG"), "png"));
        const QString traida = banco->raiz() + QStringLiteral("/traida.jpg");
        QVERIFY(dosMitades(60, 30).save(traida, "jpeg"));
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"miniaturas"}},
                                                {"pasos", QJsonArray{QJsonObject{{"copiar", traida},
                                                                                 {"a", miniaturas() + "/IMG_0002.jpg"}}}}}});
        banco->olvidarLlamadas();

        const QList<FotoDelCarrete> listado{foto("100APPLE", "IMG_0001.JPG"), foto("100APPLE", "IMG_0001.MOV", "video"),
                                            foto("100APPLE", "IMG_0001.AAE", "retoque"), foto("100APPLE", "P.PNG"),
                                            foto("100APPLE", "IMG_0002.HEIC"), foto("100APPLE", "IMG_0003.HEIC")};
        Galeria g(miniaturas());
        QSignalSpy llegadas(&g, &Galeria::llegada);
        g.preparar(listado, kUdid, fotos());
        QTRY_VERIFY_WITH_TIMEOUT(g.porPreparar() > 0 && !g.preparando(), 20000);
        QCOMPARE(g.porPreparar(), 5);
        QCOMPARE(g.preparadas(), 4);

        // The engine got only what the computer lacked, in listing order, and the folder to write into.
        const auto llamadas = banco->llamadasA(QStringLiteral("motor"), QStringLiteral("miniaturas"));
        QCOMPARE(llamadas.size(), 1);
        const QStringList argv = textos(llamadas.first().value(QStringLiteral("argv")).toArray());
        QCOMPARE(argv.value(1), kUdid);
        QCOMPARE(QFileInfo(argv.value(2)).fileName(), QStringLiteral("zurano-minis.txt"));
        QCOMPARE(argv.value(3), miniaturas());
        QCOMPARE(listasDelMotor(), (QList<QStringList>{{"/DCIM/100APPLE/IMG_0002.HEIC", "/DCIM/100APPLE/IMG_0003.HEIC"}}));
        QVERIFY(!QFileInfo::exists(argv.value(2)));

        QCOMPARE(QDir(miniaturas()).entryList(QDir::Files, QDir::Name),
                 (QStringList{"IMG_0001.jpg", "IMG_0002.jpg", "P.jpg"}));
        // What arrived is in memory, upright, for every name that shares it.
        const auto still = g.miniatura(listado.at(0));
        QVERIFY(still);
        QCOMPARE(still->size(), QSize(200, 400));
        QVERIFY(g.miniatura(listado.at(1)));
        QVERIFY(g.miniatura(listado.at(4)));
        QVERIFY(!g.falta(listado.at(2)));
        QVERIFY(g.falta(listado.at(5)));
        QVERIFY(llegadas.size() >= 3);

        // The same sheet does not ask again for what could not be made.
        banco->olvidarLlamadas();
        g.preparar(listado, kUdid, fotos());
        QTest::qWait(300);
        QVERIFY(!g.preparando());
        QCOMPARE(g.preparadas(), 4);
        QCOMPARE(listasDelMotor(), QList<QStringList>{});

        // A new sheet does, and only for that one; the rest come from disk.
        Galeria otra(miniaturas());
        otra.preparar(listado, kUdid, fotos());
        QTRY_VERIFY_WITH_TIMEOUT(otra.porPreparar() > 0 && !otra.preparando(), 20000);
        QCOMPARE(otra.porPreparar(), 1);
        QCOMPARE(listasDelMotor(), (QList<QStringList>{{"/DCIM/100APPLE/IMG_0003.HEIC"}}));
        QVERIFY(!otra.miniatura(listado.at(4)));
        QTRY_VERIFY(otra.miniatura(listado.at(4)).has_value());
    }

    void todoEnDiscoNoEmpiezaNada()
    {
        QDir().mkpath(miniaturas());
        QVERIFY(dosMitades(40, 20).save(miniaturas() + QStringLiteral("/IMG_5.jpg"), "jpeg"));
        Galeria g(miniaturas());
        QSignalSpy cambios(&g, &Galeria::cambiado);
        g.preparar({foto("A", "IMG_5.HEIC"), foto("A", "IMG_5.MOV", "video")}, kUdid, fotos());
        QTest::qWait(300);
        QCOMPARE(cambios.size(), 0);
        QVERIFY(!g.preparando());
        QCOMPARE(g.porPreparar(), 0);
        QCOMPARE(listasDelMotor(), QList<QStringList>{});
    }

    void sinInterpreteSoloLoLocal()
    {
        QFile::remove(Entorno::venvsPipx() + QStringLiteral("/pymobiledevice3/bin/python3"));
        Motor::olvidar();
        QVERIFY(dosMitades(100, 50).save(fotos() + QStringLiteral("/L.PNG"), "png"));
        Galeria g(miniaturas());
        g.preparar({foto("", "L.PNG"), foto("", "R.HEIC")}, kUdid, fotos());
        QTRY_VERIFY_WITH_TIMEOUT(g.porPreparar() > 0 && !g.preparando(), 20000);
        QCOMPARE(g.porPreparar(), 2);
        QCOMPARE(g.preparadas(), 1);
        QCOMPARE(banco->llamadas(QStringLiteral("motor")).size(), 0);
    }
};

QTEST_MAIN(PruebaGaleria)
#include "tst_galeria.moc"
