/*
 * Checks how a camera-roll listing becomes small JPEG thumbnails on disk and in memory.
 * Miniaturas::encoger is tried by itself on JPEG, PNG, HEIC and movie bytes; the Galeria tests
 * hand a listing to preparar, let the work settle, and then look at the counters, the files and
 * the engine calls the bench recorded. A photo present in the computer's photo folder is shrunk
 * from there, and what is missing is asked of the engine, whose behaviour a scenario scripts as
 * steps. The bench is made anew for each test, and a scenario has to be set before preparar starts
 * the engine.
 */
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
#include <QDirIterator>
#include <QtTest>

#include <memory>

namespace {

// Thumbnails are filed per device id, so a test that looks files up with another id must find none
// of the ones made under this one.
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// Left half red, right half blue: after a quarter turn clockwise the red
// half is on top.
QImage dosMitades(int ancho, int alto)
{
    // RGB32 has no transparency, so nothing needs blending when the picture is saved as JPEG.
    QImage i(ancho, alto, QImage::Format_RGB32);
    i.fill(Qt::blue);
    // Blue is already everywhere, so only the left half is painted. An 800 wide picture gets red
    // in columns 0 to 399; with an odd width the middle column would stay blue.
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
    // High enough for the flat colours to survive the lossy coding within the limits that rojo and
    // azul accept.
    w.setQuality(90);
    w.write(imagen);
    // APP1 "Exif", a big-endian TIFF header and one IFD entry: Orientation (0x0112), SHORT, 1.
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "0112000300000001") ;
    // A SHORT fills just the first two bytes of the four-byte value field, high byte first as the
    // header announced, and the rest is padding: orientation 6 becomes 00 06 00 00.
    tiff.append(char(orientacion >> 8)).append(char(orientacion & 0xff)).append(2, '\0');
    // Offset of the next directory; zero ends the chain.
    tiff.append(4, '\0');
    // The QByteArray made from the literal leaves out its terminator, so the two zero bytes that
    // belong to the Exif mark are added by hand.
    QByteArray app1 = QByteArray("Exif") + QByteArray(2, '\0') + tiff;
    // The length field of a JPEG segment counts its own two bytes but not the ffe1 marker. Here
    // the TIFF part is 26 bytes and the Exif mark 6, so 32 + 2 gives 34.
    const int largo = int(app1.size()) + 2;
    QByteArray segmento = QByteArray::fromHex("ffe1");
    segmento.append(char(largo >> 8)).append(char(largo & 0xff)).append(app1);
    // The segment goes right behind the two start-of-image bytes, ahead of whatever segments the
    // writer produced.
    return jpeg.left(2) + segmento + jpeg.mid(2);
}

// Wide limits instead of equality, because JPEG coding and scaling shift the colours a little.
bool rojo(QRgb c) { return qRed(c) > 180 && qBlue(c) < 90; }
bool azul(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90; }

// Builds a listing entry as the phone would name it. An empty folder, as sinInterpreteSoloLoLocal
// uses, gives a path with a double slash such as /DCIM//L.PNG.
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

    // Root handed to each Galeria here. Tests compare paths against it plus a slash, so that a
    // sibling folder with a longer name cannot pass as being inside.
    QString miniaturas() const { return Entorno::carpetaRaiz() + QStringLiteral("/.miniaturas"); }
    // Needs a live bench, so it can be called only between init and cleanup.
    QString fotos() const { return banco->home() + QStringLiteral("/Fotos"); }

    // Engine thumbnail runs of this test still alive, found by the folder
    // they were told to write into.
    int motoresVivos() const
    {
        int vivos = 0;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            // Entries with no readable cmdline, such as /proc/sys or a process that ended after
            // the listing was taken, are skipped.
            QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            // The arguments are separated by zero bytes, which is why the raw bytes are searched
            // and not treated as one string.
            const QByteArray c = f.readAll();
            if (c.contains(QByteArray("miniaturas")) && c.contains(miniaturas().toUtf8() + "/"))
                ++vivos;
        }
        return vivos;
    }

    // The engine's thumbnail runs since the last olvidarLlamadas, with the list each was handed.
    QList<QStringList> listasDelMotor() const
    {
        // Gives one entry per run. A run recorded without a list adds an empty entry instead of
        // vanishing, so "no run" and "a run with nothing to do" compare differently.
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
        // A fresh bench per test, and per data row, keeps thumbnails and recorded calls of one
        // case from satisfying the next.
        banco = std::make_unique<Banco>();
        banco->instalarFalsos({});
        banco->instalarPythonPipx();
        QDir().mkpath(fotos());
    }

    // The Galeria objects are locals of their tests, so they are gone before the bench they read
    // from.
    void cleanup() { banco.reset(); }

    void encoger_data()
    {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<bool>("rojoArriba");   // else red on the left

        // The 800x400 source comes out with its long side at 400. A quarter turn swaps the sides
        // to 200x400 and must also move the red half to the top, so a result that only has the
        // right size does not pass.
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
        // The name carries no extension, so encoger has to tell the format from the content.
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
        // ff d8 opens any JPEG; the output must be one whatever the source format was.
        QVERIFY(f.read(3).startsWith("\xff\xd8"));
        const QImage hecha(destino);
        QCOMPARE(hecha.size(), tamano);
        // Quarter points lie far from the red and blue border, where coding blurs the colours. On
        // 400x200 these are (100, 50) and (300, 150).
        const QRgb primero = hecha.pixel(hecha.width() / 4, hecha.height() / 4);
        const QRgb ultimo = hecha.pixel(hecha.width() * 3 / 4, hecha.height() * 3 / 4);
        QVERIFY(rojo(primero));
        QVERIFY(azul(ultimo));
        // The two samples above are on a diagonal and look the same upright or turned, so a third
        // corner decides: (150, 100) is red on a turned 200x400 picture, (100, 150) on an upright
        // 400x200 one.
        if (rojoArriba)
            QVERIFY(rojo(hecha.pixel(hecha.width() * 3 / 4, hecha.height() / 4)));
        else
            QVERIFY(rojo(hecha.pixel(hecha.width() / 4, hecha.height() * 3 / 4)));
    }

    void loQueNoEsImagenNoDejaNada()
    {
        const QString origen = banco->raiz() + QStringLiteral("/IMG.MOV");
        // The length 12 is given because the literal starts with a zero byte, at which a plain
        // construction would stop. The bytes open like a QuickTime movie, a container related to
        // the one HEIC uses.
        banco->escribirFichero(origen, QByteArray("\x00\x00\x00\x18" "ftypqt  ", 12) + QByteArray(400, 'x'));
        const QString destino = banco->raiz() + QStringLiteral("/mini.jpg");
        QVERIFY(!Miniaturas::encoger(origen, destino));
        QVERIFY(!QFileInfo::exists(destino));
    }

    void nombresInseguros()
    {
        Galeria g(miniaturas());
        // ficheroDe is used before any preparar here, so the iPhone has to be set by hand.
        g.ponerIPhone(kUdid);
        for (const QString &nombre : {QStringLiteral("../../escape.jpg"), QStringLiteral(".."), QStringLiteral("a/b.jpg")})
            QCOMPARE(g.ficheroDe(foto(QStringLiteral("A"), nombre)), std::nullopt);
        // A name without an extension still gets .jpg, while IMG_1.HEIC below has its extension
        // replaced.
        const QString leeme = g.ficheroDe(foto(QStringLiteral("A"), QStringLiteral("LEEME"))).value_or(QString());
        QVERIFY(leeme.startsWith(miniaturas() + QLatin1Char('/')));
        QVERIFY(leeme.endsWith(QStringLiteral("/LEEME.jpg")));
        // Two slashes below the root mean exactly two folder levels above the file, neither more
        // nor fewer.
        QCOMPARE(leeme.mid(miniaturas().size() + 1).count(QLatin1Char('/')), 2);
        QCOMPARE(QFileInfo(g.ficheroDe(foto(QStringLiteral("A"), QStringLiteral("IMG_1.HEIC"))).value_or(QString())).fileName(),
                 QStringLiteral("IMG_1.jpg"));
        // A folder from the iPhone becomes one safe component, whatever it holds.
        const QString raro = g.ficheroDe(foto(QStringLiteral("../.."), QStringLiteral("IMG_1.HEIC"))).value_or(QString());
        QVERIFY(raro.startsWith(miniaturas() + QLatin1Char('/')));
        QVERIFY(!raro.contains(QStringLiteral("..")));

        // An unsafe name is never handed to the engine, nor looked for beside the photo folder.
        banco->escribirFichero(banco->home() + QStringLiteral("/fuera.jpg"), jpegConOrientacion(dosMitades(40, 20), 1));
        banco->olvidarLlamadas();
        // Joined naively, the first entry would lead from the photo folder to fuera.jpg in the
        // home, which really exists, so following it would produce a thumbnail.
        g.preparar({foto(QStringLiteral(".."), QStringLiteral("fuera.jpg")), foto(QStringLiteral("A"), QStringLiteral("x/../y.jpg"))},
                   kUdid, fotos());
        // There is no event to wait for when nothing should happen; the pause gives a wrongly
        // started run time to show itself.
        QTest::qWait(300);
        QVERIFY(!g.preparando());
        QCOMPARE(listasDelMotor(), QList<QStringList>{});
        QDirIterator todo(miniaturas(), QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(!todo.hasNext());
    }

    // Two files of one base name in two camera-roll folders, or on two
    // iPhones, are two pictures: each shows its own.
    void mismoNombreOtraCarpetaOtroIPhone()
    {
        QDir().mkpath(fotos() + QStringLiteral("/100APPLE"));
        QDir().mkpath(fotos() + QStringLiteral("/105APPLE"));
        // Solid colours, so that a single pixel tells which of the two sources a thumbnail came
        // from.
        QImage rojoImg(80, 40, QImage::Format_RGB32);
        rojoImg.fill(Qt::red);
        QImage azulImg(80, 40, QImage::Format_RGB32);
        azulImg.fill(Qt::blue);
        QVERIFY(rojoImg.save(fotos() + QStringLiteral("/100APPLE/IMG_0001.JPG"), "jpeg"));
        QVERIFY(azulImg.save(fotos() + QStringLiteral("/105APPLE/IMG_0001.JPG"), "jpeg"));
        const FotoDelCarrete a = foto("100APPLE", "IMG_0001.JPG");
        const FotoDelCarrete b = foto("105APPLE", "IMG_0001.JPG");
        Galeria g(miniaturas());
        g.preparar({a, b}, kUdid, fotos());
        // The count is part of the wait because preparando is also false while nothing has begun.
        QTRY_VERIFY_WITH_TIMEOUT(g.porPreparar() == 2 && !g.preparando(), 20000);
        QCOMPARE(g.preparadas(), 2);
        // The value is polled because a picture may be on disk before miniatura can give it from
        // memory.
        QTRY_VERIFY(g.miniatura(a).has_value() && g.miniatura(b).has_value());
        QVERIFY(rojo(g.miniatura(a)->pixel(40, 20)));
        QVERIFY(azul(g.miniatura(b)->pixel(40, 20)));
        QVERIFY(g.ficheroDe(a) != g.ficheroDe(b));

        // Another iPhone with the same names has none of these.
        Galeria otra(miniaturas());
        otra.ponerIPhone(QStringLiteral("00008030-111111111111111E"));
        // falta looks under the other id, so files made for the first iPhone must not satisfy it.
        QVERIFY(otra.falta(a));
        QVERIFY(otra.falta(b));
        QVERIFY(otra.ficheroDe(a) != g.ficheroDe(a));
    }

    // The engine writes "<base>.jpg" into the folder it is given: two files
    // of one base name go in runs of their own and each lands in its place.
    void mismoNombreAlMotor()
    {
        const QString traidas = banco->raiz() + QStringLiteral("/traidas");
        QDir().mkpath(traidas);
        QVERIFY(dosMitades(60, 30).save(traidas + QStringLiteral("/IMG_0009.jpg"), "jpeg"));
        // The scenario answers calls that begin with "miniaturas" by copying the prepared folder
        // into the one named by argument 3, the output folder. Both runs therefore receive a file
        // of the same name.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"miniaturas"}},
                                                {"pasos", QJsonArray{QJsonObject{{"copiar", traidas}, {"a_argumento", 3}}}}}});
        banco->olvidarLlamadas();
        const FotoDelCarrete a = foto("100APPLE", "IMG_0009.HEIC");
        const FotoDelCarrete b = foto("105APPLE", "IMG_0009.HEIC");
        Galeria g(miniaturas());
        g.preparar({a, b}, kUdid, fotos());
        QTRY_VERIFY_WITH_TIMEOUT(g.porPreparar() == 2 && !g.preparando(), 20000);
        QCOMPARE(g.preparadas(), 2);
        // Two lists of one path each, in listing order, prove that the clash was split into
        // separate runs.
        QCOMPARE(listasDelMotor(), (QList<QStringList>{{a.ruta}, {b.ruta}}));
        QVERIFY(QFileInfo::exists(*g.ficheroDe(a)));
        QVERIFY(QFileInfo::exists(*g.ficheroDe(b)));
        // Nothing is left in the folders the engine wrote into.
        QDirIterator entrantes(miniaturas(), {QStringLiteral("entrante-*")}, QDir::Dirs, QDirIterator::Subdirectories);
        QVERIFY(!entrantes.hasNext());
    }

    // What the engine has written shows while it still runs; closing the
    // picker ends the run.
    void llegaMientrasCorreYSeParaAlCerrar()
    {
        const QString traidas = banco->raiz() + QStringLiteral("/traidas");
        QDir().mkpath(traidas);
        QVERIFY(dosMitades(60, 30).save(traidas + QStringLiteral("/IMG_0010.jpg"), "jpeg"));
        // The second step keeps the run alive after its copy, so the arrival below can be due only
        // to files being picked up before the run ends.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"miniaturas"}},
                                                {"pasos", QJsonArray{QJsonObject{{"copiar", traidas}, {"a_argumento", 3}},
                                                                     QJsonObject{{"dormir", 120}}}}}});
        const FotoDelCarrete a = foto("100APPLE", "IMG_0010.HEIC");
        // Held by pointer so that the test can destroy it in the middle of the run.
        auto g = std::make_unique<Galeria>(miniaturas());
        QSignalSpy llegadas(g.get(), &Galeria::llegada);
        // IMG_0011 is never delivered, which leaves the request unfinished with one of two ready.
        g->preparar({a, foto("100APPLE", "IMG_0011.HEIC")}, kUdid, fotos());
        QTRY_VERIFY_WITH_TIMEOUT(!llegadas.isEmpty(), 20000);
        QVERIFY(g->preparando());
        QCOMPARE(g->preparadas(), 1);
        QVERIFY(g->miniatura(a).has_value());
        // Different base names can share a run, hence a single process for both files.
        QCOMPARE(motoresVivos(), 1);
        g.reset();
        // Polled, because the process may take a moment to leave /proc after the object is gone.
        QTRY_COMPARE_WITH_TIMEOUT(motoresVivos(), 0, 20000);
    }

    void prepararLocalYMotor()
    {
        // On the computer: the still of a Live Photo (its video too) and a PNG.
        // Not on it: IMG_0002, which the engine brings; IMG_0003, which it cannot.
        QDir().mkpath(fotos() + QStringLiteral("/100APPLE"));
        banco->escribirFichero(fotos() + QStringLiteral("/100APPLE/IMG_0001.JPG"), jpegConOrientacion(dosMitades(800, 400), 6));
        banco->escribirFichero(fotos() + QStringLiteral("/100APPLE/IMG_0001.MOV"), QByteArray(64, 'v'));
        QVERIFY(dosMitades(100, 50).save(fotos() + QStringLiteral("/100APPLE/P.PNG"), "png"));
        const QString traidas = banco->raiz() + QStringLiteral("/traidas");
        QDir().mkpath(traidas);
        QVERIFY(dosMitades(60, 30).save(traidas + QStringLiteral("/IMG_0002.jpg"), "jpeg"));
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"miniaturas"}},
                                                {"pasos", QJsonArray{QJsonObject{{"copiar", traidas}, {"a_argumento", 3}}}}}});
        banco->olvidarLlamadas();

        // The positions matter, as the checks below use them: 0 still, 1 its video, 2 its edit
        // file, 3 PNG, 4 the one the engine brings, 5 the one it cannot.
        const QList<FotoDelCarrete> listado{foto("100APPLE", "IMG_0001.JPG"), foto("100APPLE", "IMG_0001.MOV", "video"),
                                            foto("100APPLE", "IMG_0001.AAE", "retoque"), foto("100APPLE", "P.PNG"),
                                            foto("100APPLE", "IMG_0002.HEIC"), foto("100APPLE", "IMG_0003.HEIC")};
        Galeria g(miniaturas());
        QSignalSpy llegadas(&g, &Galeria::llegada);
        g.preparar(listado, kUdid, fotos());
        QTRY_VERIFY_WITH_TIMEOUT(g.porPreparar() > 0 && !g.preparando(), 20000);
        // Six entries, but the edit file needs no picture and is not counted.
        QCOMPARE(g.porPreparar(), 5);
        // The still and its video share one thumbnail yet count as two; with the PNG and IMG_0002
        // that makes four, and IMG_0003 stays missing.
        QCOMPARE(g.preparadas(), 4);

        // The engine got only what the computer lacked, in listing order, and the folder to write into.
        const auto llamadas = banco->llamadasA(QStringLiteral("motor"), QStringLiteral("miniaturas"));
        QCOMPARE(llamadas.size(), 1);
        const QStringList argv = textos(llamadas.first().value(QStringLiteral("argv")).toArray());
        QCOMPARE(argv.value(1), kUdid);
        QCOMPARE(QFileInfo(argv.value(2)).fileName(), QStringLiteral("zurano-minis.txt"));
        QVERIFY(argv.value(3).startsWith(miniaturas() + QLatin1Char('/')));
        // Both the output folder and, further down, the list file must be gone once the run is
        // over.
        QVERIFY(!QFileInfo::exists(argv.value(3)));
        QCOMPARE(listasDelMotor(), (QList<QStringList>{{"/DCIM/100APPLE/IMG_0002.HEIC", "/DCIM/100APPLE/IMG_0003.HEIC"}}));
        QVERIFY(!QFileInfo::exists(argv.value(2)));

        for (int k : {0, 3, 4})
            QVERIFY(QFileInfo::exists(*g.ficheroDe(listado.at(k))));
        QVERIFY(!QFileInfo::exists(*g.ficheroDe(listado.at(5))));
        // What arrived is in memory, upright, for every name that shares it.
        const auto still = g.miniatura(listado.at(0));
        QVERIFY(still);
        // The 800x400 source carries orientation 6, so it is kept turned, as 200x400.
        QCOMPARE(still->size(), QSize(200, 400));
        QVERIFY(g.miniatura(listado.at(1)));
        QVERIFY(g.miniatura(listado.at(4)));
        QVERIFY(!g.falta(listado.at(2)));
        QVERIFY(g.falta(listado.at(5)));
        // Three pictures were made for four names; more signals are allowed, fewer are not.
        QVERIFY(llegadas.size() >= 3);

        // The same sheet does not ask again for what could not be made.
        banco->olvidarLlamadas();
        // The same object remembers that IMG_0003 failed, so the second request starts no run and
        // the count of four stands.
        g.preparar(listado, kUdid, fotos());
        QTest::qWait(300);
        QVERIFY(!g.preparando());
        QCOMPARE(g.preparadas(), 4);
        QCOMPARE(listasDelMotor(), QList<QStringList>{});

        // A new sheet does, and only for that one; the rest come from disk.
        Galeria otra(miniaturas());
        otra.preparar(listado, kUdid, fotos());
        QTRY_VERIFY_WITH_TIMEOUT(otra.porPreparar() > 0 && !otra.preparando(), 20000);
        // What is already on disk is not counted as work, which leaves the one failure.
        QCOMPARE(otra.porPreparar(), 1);
        QCOMPARE(listasDelMotor(), (QList<QStringList>{{"/DCIM/100APPLE/IMG_0003.HEIC"}}));
        // The first ask finds nothing in memory; the file is on disk, and a later ask has it once
        // loaded.
        QVERIFY(!otra.miniatura(listado.at(4)));
        QTRY_VERIFY(otra.miniatura(listado.at(4)).has_value());
    }

    void todoEnDiscoNoEmpiezaNada()
    {
        Galeria g(miniaturas());
        g.ponerIPhone(kUdid);
        // Puts a finished thumbnail exactly where Galeria will look, without any run.
        const QString hecha = *g.ficheroDe(foto("A", "IMG_5.HEIC"));
        QDir().mkpath(QFileInfo(hecha).path());
        QVERIFY(dosMitades(40, 20).save(hecha, "jpeg"));
        QSignalSpy cambios(&g, &Galeria::cambiado);
        // The video has the same base name, so the one file serves both entries.
        g.preparar({foto("A", "IMG_5.HEIC"), foto("A", "IMG_5.MOV", "video")}, kUdid, fotos());
        QTest::qWait(300);
        // Not even a change signal may come, since nothing about the state changed.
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
        // An empty folder means the files lie directly in the photo folder. L.PNG is there; R.HEIC
        // could come only from the engine.
        g.preparar({foto("", "L.PNG"), foto("", "R.HEIC")}, kUdid, fotos());
        QTRY_VERIFY_WITH_TIMEOUT(g.porPreparar() > 0 && !g.preparando(), 20000);
        // The missing interpreter does not shrink the count: both are wanted, one is made, and the
        // request still finishes.
        QCOMPARE(g.porPreparar(), 2);
        QCOMPARE(g.preparadas(), 1);
        QCOMPARE(banco->llamadas(QStringLiteral("motor")).size(), 0);
    }
};

// The class with Q_OBJECT lives in this source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(PruebaGaleria)
#include "tst_galeria.moc"
