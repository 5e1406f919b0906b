#include "BlasContado.h"
#include "GrupoComunOcupado.h"
#include "ImagenesDePrueba.h"
#include "VentanaSinProcesador.h"
#include "core/SegundoPlano.h"
#include "photoanalysis/AgrupadorCaras.h"
#include "photoanalysis/AnalisisFotos.h"
#include "platform/DetectorCaras.h"
#include "platform/Imagenes.h"
#include "platform/VisionLocal.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <thread>

#include <malloc.h>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/image_transforms.h>
#include <tesseract/baseapi.h>

namespace {

// Photos of real people that Debian ships with dlib (its example set).
const QString kCaras = QStringLiteral("/usr/share/doc/libdlib19.1/examples/johns/");

QStringList etiquetasDe(const QList<Clasificacion> &c)
{
    QStringList r;
    for (const auto &x : c)
        if (x.confianza > 0.25f)
            r << x.identificador;
    return r;
}

dlib::array2d<unsigned char> enGris(const QImage &img)
{
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    dlib::array2d<unsigned char> m(g.height(), g.width());
    for (int y = 0; y < g.height(); ++y)
        std::copy_n(g.constScanLine(y), g.width(), &m[y][0]);
    return m;
}

// `cuantas` faces of dlib's example set side by side, each `cara` pixels, on grey.
QImage filaDeCaras(int cuantas, int cara)
{
    QStringList fotos;
    QDirIterator it(kCaras, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        fotos << it.next();
    fotos.sort();
    QImage fila(qMax(1, cuantas) * (cara + 20) + 20, cara + 40, QImage::Format_RGB32);
    fila.fill(QColor(90, 90, 90));
    QPainter p(&fila);
    for (int k = 0; k < cuantas && k < fotos.size(); ++k)
        p.drawImage(20 + k * (cara + 20), 20, QImage(fotos[k]).scaled(cara, cara, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return fila;
}

// A TIFF block with one ASCII entry under `etiqueta`.
QByteArray exifCon(quint16 etiqueta, const QByteArray &valor, bool intel)
{
    QByteArray t;
    auto u16 = [&](quint16 v) {
        char b[2];
        intel ? qToLittleEndian(v, b) : qToBigEndian(v, b);
        t.append(b, 2);
    };
    auto u32 = [&](quint32 v) {
        char b[4];
        intel ? qToLittleEndian(v, b) : qToBigEndian(v, b);
        t.append(b, 4);
    };
    t.append(intel ? "II" : "MM");
    u16(42);
    u32(8);
    u16(1);
    u16(etiqueta);
    u16(2);
    u32(quint32(valor.size() + 1));
    u32(26);
    u32(0);
    t.append(valor).append('\0');
    return QByteArrayLiteral("Exif\0\0") + t;
}

// A JPEG whose APP1 segment holds `exif`.
QByteArray jpegCon(const QImage &img, const QByteArray &exif)
{
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    char largo[2];
    qToBigEndian(quint16(exif.size() + 2), largo);
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + QByteArray(largo, 2) + exif + jpeg.mid(2);
}

}

class TestVisionLocal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void leeUnTextoEspanol();
    void leeEnUnSoloHilo();
    void leeComoElMotorSinAjustes_data();
    void leeComoElMotorSinAjustes();
    void sueltaLaFotoAntesDeLeer();
    void muchosALaVezYDespuesDeSoltar();
    void variasVisionesHacenHuellasALaVez();
    void alSoltarSeVanSusListasDePalabras();
    void cuentaLoQueHace_data();
    void cuentaLoQueHace();
    void agrupaDosFotosDeUnoYUnaDeOtro();
    void sinCarasNoHayHuella();
    void etiquetasDeColor_data();
    void etiquetasDeColor();
    void etiquetasDelTexto_data();
    void etiquetasDelTexto();
    void retratosSinAtardecer();
    void caraYAlrededorNoSonEscena();
    void carasPequenasDeUnGrupo();
    void carasComoElDetectorEntero_data();
    void carasComoElDetectorEntero();
    void alineaComoDlib();
    void camaraEnExif_data();
    void camaraEnExif();
    void pantallazoPorTamanoYSinCamara();
    void sinElGrupoComun_data();
    void sinElGrupoComun();
    void lasEtapasCedenALaVentana_data();
    void lasEtapasCedenALaVentana();

private:
    // A photographed receipt of five lines, written into the test's folder.
    QString recibo();

private:
    QTemporaryDir dir;
    std::unique_ptr<VisionLocal> vision;
};

void TestVisionLocal::initTestCase()
{
    vision = std::make_unique<VisionLocal>(QStringLiteral(BREZAL_MODELOS_CONSTRUIDOS));
    QVERIFY2(vision->hayModelos(), "scripts/setup trae los modelos de caras y la compilación los copia");
}

QString TestVisionLocal::recibo()
{
    QImage img(800, 420, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(30);
        p.setFont(f);
        p.setPen(Qt::black);
        const QStringList lineas{"Cafetería La Montaña", "Factura simplificada 0042", "2 cafés con leche 3,40 €",
                                 "Total: 12,50 €", "Gracias por su visita"};
        int y = 60;
        for (const QString &l : lineas) {
            p.drawText(40, y, l);
            y += 70;
        }
    }
    const QString ruta = dir.filePath(QStringLiteral("recibo.png"));
    return img.save(ruta) ? ruta : QString();
}

void TestVisionLocal::leeUnTextoEspanol()
{
    const QString ruta = recibo();
    QVERIFY(!ruta.isEmpty());
    const auto f = AnalisisFotos::analizar(ruta, *vision);
    QVERIFY(f);
    QCOMPARE(f->caras, qint64(0));
    QVERIFY2(f->etiquetas.contains(QStringLiteral("recibo")), qPrintable(f->etiquetas.join(',')));
    QVERIFY2(f->etiquetas.contains(QStringLiteral("documento")), qPrintable(f->etiquetas.join(',')));
    QVERIFY(!f->etiquetas.contains(QStringLiteral("nieve")));
    for (const char *palabra : {"Cafetería", "Montaña", "Factura", "12,50", "Gracias"})
        QVERIFY2(f->texto.contains(QString::fromUtf8(palabra)), qPrintable(f->texto));
    QVERIFY(f->esDocumento);
}

// Text is read by the thread that asks for it alone: a team of OpenMP
// threads for each worker would fight the other workers for the processors,
// and on a busy machine each lowered step would wait for all of them.
void TestVisionLocal::leeEnUnSoloHilo()
{
    const QString ruta = recibo();
    QVERIFY(!ruta.isEmpty());
    const auto hilosDelProceso = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    struct Lectura
    {
        qsizetype antes = 0, despues = 0;
        QString texto;
    };
    const auto leerEnOtroHilo = [&] {
        Lectura l;
        std::thread hilo([&] {
            l.antes = hilosDelProceso();
            if (const auto f = AnalisisFotos::analizar(ruta, *vision))
                l.texto = f->texto;
            l.despues = hilosDelProceso();
        });
        hilo.join();
        return l;
    };
    // The first brings up whatever pools the analysis shares; a team of
    // OpenMP threads, if any, goes with the thread that made it.
    leerEnOtroHilo();
    const Lectura l = leerEnOtroHilo();
    QVERIFY2(l.texto.contains(QStringLiteral("Factura")), qPrintable(l.texto));
    QVERIFY2(l.despues <= l.antes, qPrintable(QStringLiteral("%1 hilos antes, %2 después").arg(l.antes).arg(l.despues)));
}

void TestVisionLocal::leeComoElMotorSinAjustes_data()
{
    QTest::addColumn<QString>("fuente");
    QTest::addColumn<int>("pixeles");
    QTest::addColumn<int>("grados");
    QTest::addColumn<int>("ruido");
    QTest::newRow("recibo") << QStringLiteral("DejaVu Sans") << 30 << 0 << 0;
    QTest::newRow("letra pequeña con serifa, torcida") << QStringLiteral("DejaVu Serif") << 15 << 2 << 0;
    QTest::newRow("fija, con grano") << QStringLiteral("DejaVu Sans Mono") << 22 << -1 << 4000;
}

// The lines the analysis reads, word by word with the confidence that keeps
// each, are those an engine made with every default reads.
void TestVisionLocal::leeComoElMotorSinAjustes()
{
    QFETCH(QString, fuente);
    QFETCH(int, pixeles);
    QFETCH(int, grados);
    QFETCH(int, ruido);
    QImage img(800, 600, QImage::Format_RGB32);
    img.fill(QColor(236, 230, 218));
    {
        QPainter p(&img);
        QFont f(fuente);
        f.setPixelSize(pixeles);
        p.setFont(f);
        p.rotate(grados);
        const QStringList lineas{"SUPERMERCADO EL SOL", "Pan integral 1,25", "Capítulo 3: La mañana",
                                 "ISBN 978-84-376-0494-7", "TOTAL EUR 12,40", "The quick brown fox jumps",
                                 "Cambio 7,60 € Tarjeta **** 1234"};
        int y = 50;
        for (const QString &l : lineas) {
            p.drawText(40, y, l);
            y += pixeles * 2;
        }
    }
    QRandomGenerator azar(7);
    for (int k = 0; k < ruido; ++k)
        img.setPixel(azar.bounded(img.width()), azar.bounded(img.height()), azar.generate() | 0xFF000000u);
    const QImage gris = img.convertToFormat(QImage::Format_Grayscale8);

    tesseract::TessBaseAPI motor;
    QCOMPARE(motor.Init(nullptr, "spa+eng", tesseract::OEM_LSTM_ONLY), 0);
    motor.SetPageSegMode(tesseract::PSM_AUTO);
    motor.SetImage(gris.constBits(), gris.width(), gris.height(), 1, int(gris.bytesPerLine()));
    QCOMPARE(motor.Recognize(nullptr), 0);
    QStringList esperadas, linea;
    std::unique_ptr<tesseract::ResultIterator> it(motor.GetIterator());
    QVERIFY(it);
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) && !linea.isEmpty())
            esperadas << std::exchange(linea, {}).join(QLatin1Char(' '));
        const std::unique_ptr<char[]> palabra(it->GetUTF8Text(tesseract::RIL_WORD));
        if (palabra && it->Confidence(tesseract::RIL_WORD) >= 60 && !QString::fromUtf8(palabra.get()).trimmed().isEmpty())
            linea << QString::fromUtf8(palabra.get()).trimmed();
    } while (it->Next(tesseract::RIL_WORD));
    if (!linea.isEmpty())
        esperadas << linea.join(QLatin1Char(' '));

    QVERIFY2(esperadas.join(' ').contains(QStringLiteral("12,40")), qPrintable(esperadas.join('|')));
    QCOMPARE(vision->leerTexto(gris), esperadas);
}

// A worker waits for one of the few OCR engines inside the reading; the
// colour picture it handed to the classification is gone by then, and what
// it reads and the labels it gives are those of the whole picture.
void TestVisionLocal::sueltaLaFotoAntesDeLeer()
{
    struct Vigia
    {
        std::atomic<bool> suelta{false};
    };
    class VisionQueMira : public VisionLocal
    {
    public:
        using VisionLocal::VisionLocal;
        QStringList leerTexto(const QImage &miniatura) override
        {
            lecturas << (vigia && vigia->suelta.load());
            return VisionLocal::leerTexto(miniatura);
        }
        Vigia *vigia = nullptr;
        QList<bool> lecturas;
    };
    const QImage mini = Imagenes::miniatura(recibo(), AnalisisFotos::ladoMiniatura);
    QVERIFY(!mini.isNull());
    Vigia vigia;
    // Its own copy, whose last holder says when it lets it go.
    std::vector<uchar> datos(mini.constBits(), mini.constBits() + mini.sizeInBytes());
    QImage propia(datos.data(), mini.width(), mini.height(), mini.bytesPerLine(), mini.format(),
                  [](void *v) { static_cast<Vigia *>(v)->suelta = true; }, &vigia);
    VisionQueMira v(QStringLiteral(BREZAL_MODELOS_CONSTRUIDOS));
    v.vigia = &vigia;
    const Clasificado c = v.clasificar({std::move(propia), mini.size(), false});
    QCOMPARE(v.lecturas, QList<bool>{true});
    const QStringList e = etiquetasDe(c.etiquetas);
    QVERIFY2(e.contains(QStringLiteral("receipt")) && !e.contains(QStringLiteral("snow")), qPrintable(e.join(',')));
    for (const char *palabra : {"Factura", "12,50"})
        QVERIFY2(c.texto.join(' ').contains(QString::fromUtf8(palabra)), qPrintable(c.texto.join(' ')));
}

// Workers share a few face networks and OCR engines, each lent to one call
// at a time: many analyses at once answer what one alone answers, no more
// are kept than the bound, and once let go they are made again with the
// same answers.
void TestVisionLocal::muchosALaVezYDespuesDeSoltar()
{
    const QString texto = recibo();
    QVERIFY(!texto.isEmpty());
    const QStringList fotos{kCaras + "John_Salley/000179_02159509.jpg", kCaras + "John_Savage/000264_01099001.jpg",
                            texto, kCaras + "John_Salley/000183_02159543.jpg", texto};
    vision->soltar();
    QList<FichaFoto> solas;
    for (const QString &foto : fotos) {
        const auto f = AnalisisFotos::analizar(foto, *vision);
        QVERIFY(f);
        solas << *f;
    }
    QCOMPARE(vision->juegosGuardados(), 2);
    auto comparar = [&](const QList<std::optional<FichaFoto>> &hechas) {
        QCOMPARE(hechas.size(), solas.size() * 4);
        for (qsizetype i = 0; i < hechas.size(); ++i) {
            const FichaFoto &sola = solas.at(i % solas.size());
            QVERIFY(hechas[i]);
            QCOMPARE(hechas[i]->caras, sola.caras);
            QCOMPARE(hechas[i]->caraHuella, sola.caraHuella);
            QCOMPARE(hechas[i]->texto, sola.texto);
            QCOMPARE(hechas[i]->etiquetas, sola.etiquetas);
        }
    };
    QStringList muchas;
    for (int k = 0; k < 4; ++k)
        muchas += fotos;
    QThreadPool hilos;
    hilos.setMaxThreadCount(8);
    auto analizar = [this](const QString &foto) { return AnalisisFotos::analizar(foto, *vision); };
    VisionLocal::detectoresALaVezPico();
    comparar(QtConcurrent::blockingMapped<QList<std::optional<FichaFoto>>>(&hilos, muchas, analizar));
    // One network and one text engine, however many workers.
    QCOMPARE(vision->juegosGuardados(), 2);
    // And the face detector's working memory held by a few at a time.
    const int detectores = VisionLocal::detectoresALaVezPico();
    QVERIFY2(detectores >= 1 && detectores <= VisionLocal::kDetectoresALaVez, qPrintable(QString::number(detectores)));
    vision->soltar();
    QCOMPARE(vision->juegosGuardados(), 0);
    comparar(QtConcurrent::blockingMapped<QList<std::optional<FichaFoto>>>(&hilos, muchas, analizar));
}

// The BLAS that the networks multiply with is shared by the whole process and
// takes no lock of its own: several instances, each with its own network,
// printing faces at once on as many threads, enter it one at a time, and give
// each face the print it has alone, to the bit.
void TestVisionLocal::variasVisionesHacenHuellasALaVez()
{
    const QStringList fotos{kCaras + "John_Salley/000179_02159509.jpg", kCaras + "John_Savage/000264_01099001.jpg",
                            kCaras + "John_Salley/000183_02159543.jpg"};
    QStringList solas;
    for (const QString &foto : fotos) {
        const auto f = AnalisisFotos::analizar(foto, *vision);
        QVERIFY(f && f->caraHuella);
        solas << *f->caraHuella;
    }
    constexpr int kHilos = 4;
    constexpr int kVueltas = 6;
    std::vector<std::unique_ptr<VisionLocal>> visiones;
    for (int i = 0; i < kHilos; ++i)
        visiones.push_back(std::make_unique<VisionLocal>(QStringLiteral(BREZAL_MODELOS_CONSTRUIDOS)));
    QList<QStringList> hechas(kHilos);
    BlasContado::empezar();
    std::vector<std::thread> hilos;
    for (int i = 0; i < kHilos; ++i) {
        hilos.emplace_back([&, i] {
            for (int v = 0; v < kVueltas; ++v)
                for (int k = 0; k < fotos.size(); ++k) {
                    const auto f = AnalisisFotos::analizar(fotos[(k + i) % fotos.size()], *visiones[i]);
                    hechas[i] << (f && f->caraHuella ? *f->caraHuella : QString());
                }
        });
    }
    for (std::thread &h : hilos)
        h.join();
    QVERIFY2(BlasContado::llamadas() > 0, "las huellas no pasaron por BLAS");
    QCOMPARE(BlasContado::pico(), 1);
    for (int i = 0; i < kHilos; ++i) {
        QCOMPARE(hechas[i].size(), kVueltas * fotos.size());
        for (int n = 0; n < hechas[i].size(); ++n)
            QVERIFY2(hechas[i][n] == solas[(n % fotos.size() + i) % fotos.size()],
                     qPrintable(QStringLiteral("hilo %1, huella %2").arg(i).arg(n)));
    }
}

// The text engine's word lists are kept in a cache of Tesseract's own that
// outlives the engine: released with the analysis, the engine must take them
// along, or they stay for the rest of the session. An engine made afterwards
// loads them again and reads the same.
void TestVisionLocal::alSoltarSeVanSusListasDePalabras()
{
    const QImage gris = QImage(recibo()).convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(!gris.isNull());
    // Nothing of an earlier test's engines, nor anything they left cached.
    vision->soltar();
    tesseract::TessBaseAPI::ClearPersistentCache();
    const auto enUso = [] {
        const struct mallinfo2 m = mallinfo2();
        return qint64(m.uordblks + m.hblkhd);
    };
    const qint64 antes = enUso();
    VisionLocal v(QStringLiteral(BREZAL_MODELOS_CONSTRUIDOS));
    const QStringList leidas = v.leerTexto(gris);
    QVERIFY2(leidas.join(' ').contains(QStringLiteral("Factura")), qPrintable(leidas.join('|')));
    QCOMPARE(v.juegosGuardados(), 1);
    v.soltar();
    QCOMPARE(v.juegosGuardados(), 0);
    // Spanish and English word lists take some 5.5 MB.
    const qint64 quedan = enUso() - antes;
    QVERIFY2(quedan < 1024 * 1024, qPrintable(QStringLiteral("%1 KB siguen en uso").arg(quedan / 1024)));
    // A copy: the thread's last answer is kept for the same picture.
    QCOMPARE(v.leerTexto(gris.copy()), leidas);
}

void TestVisionLocal::cuentaLoQueHace_data()
{
    QTest::addColumn<bool>("huella");
    QTest::newRow("motor de texto") << false;
    QTest::newRow("red de caras") << true;
}

// The analysis lets go of the pages a making touched when the count rises:
// it must rise once per model or engine made, not per use.
void TestVisionLocal::cuentaLoQueHace()
{
    QFETCH(bool, huella);
    const QImage gris = QImage(recibo()).convertToFormat(QImage::Format_Grayscale8);
    const QImage cara(kCaras + "John_Salley/000179_02159509.jpg");
    QVERIFY(!gris.isNull() && !cara.isNull());
    VisionLocal v(QStringLiteral(BREZAL_MODELOS_CONSTRUIDOS));
    // The detector's filters are made once for the whole process.
    const QList<QRectF> cajas = v.caras(cara);
    QCOMPARE(cajas.size(), 1);
    const QRect enCara = QRectF(cajas[0].x() * cara.width(), (1 - cajas[0].y() - cajas[0].height()) * cara.height(),
                                cajas[0].width() * cara.width(), cajas[0].height() * cara.height())
                             .toAlignedRect();
    // Each use a picture of its own: the thread's last answer is kept.
    auto usar = [&] {
        if (huella)
            return bool(v.huella(cara.copy(), enCara));
        return v.leerTexto(gris.copy()).join(' ').contains(QStringLiteral("Factura"));
    };
    const int antes = v.cargas();
    QVERIFY(usar());
    QCOMPARE(v.cargas(), antes + 1);
    QVERIFY(usar());
    QCOMPARE(v.cargas(), antes + 1);
    v.soltar();
    QVERIFY(usar());
    QCOMPARE(v.cargas(), antes + 2);
    v.soltar();
}

void TestVisionLocal::agrupaDosFotosDeUnoYUnaDeOtro()
{
    const QStringList fotos{kCaras + "John_Salley/000179_02159509.jpg", kCaras + "John_Savage/000264_01099001.jpg",
                            kCaras + "John_Salley/000183_02159543.jpg"};
    QList<FichaFoto> fichas;
    for (const QString &foto : fotos) {
        QVERIFY2(QFile::exists(foto), qPrintable(foto));
        const auto f = AnalisisFotos::analizar(foto, *vision);
        QVERIFY(f);
        QCOMPARE(f->caras, qint64(1));
        QVERIFY2(f->caraHuella, qPrintable(foto));
        QVERIFY(f->etiquetas.contains(QStringLiteral("persona")));
        QVERIFY(f->etiquetas.contains(QStringLiteral("retrato")));
        QVERIFY(f->texto.isEmpty());
        fichas << *f;
    }
    const auto grupos = AgrupadorCaras::agrupar(fichas, AgrupadorCaras::umbralDeDeslizador(18), *vision);
    QCOMPARE(grupos.size(), 2);
    QCOMPARE(grupos[0].rutas, (QStringList{fotos[0], fotos[2]}));
    QCOMPARE(grupos[1].rutas, QStringList{fotos[1]});
    // At the strict end of the slider each photo stands alone.
    QCOMPARE(AgrupadorCaras::agrupar(fichas, AgrupadorCaras::umbralDeDeslizador(1), *vision).size(), 3);
}

void TestVisionLocal::sinCarasNoHayHuella()
{
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(QColor(30, 120, 40));
    const QString ruta = dir.filePath(QStringLiteral("verde.png"));
    QVERIFY(img.save(ruta));
    const auto f = AnalisisFotos::analizar(ruta, *vision);
    QVERIFY(f);
    QCOMPARE(f->caras, qint64(0));
    QVERIFY(!f->caraHuella);
    QVERIFY(!f->etiquetas.contains(QStringLiteral("persona")));
}

void TestVisionLocal::etiquetasDeColor_data()
{
    QTest::addColumn<QColor>("arriba");
    QTest::addColumn<QColor>("abajo");
    QTest::addColumn<QStringList>("si");
    QTest::addColumn<QStringList>("no");
    QTest::newRow("cielo y hierba") << QColor(90, 160, 235) << QColor(50, 150, 40) << QStringList{"sky", "grass"}
                                    << QStringList{"night", "snow", "sunset", "water"};
    QTest::newRow("cielo y mar") << QColor(110, 170, 240) << QColor(20, 70, 160) << QStringList{"sky", "sea", "water"}
                                 << QStringList{"grass", "night"};
    QTest::newRow("noche") << QColor(10, 10, 25) << QColor(5, 5, 5) << QStringList{"night"}
                           << QStringList{"sky", "snow", "sunset"};
    QTest::newRow("nieve") << QColor(245, 245, 250) << QColor(240, 242, 245) << QStringList{"snow"}
                           << QStringList{"night", "sky", "grass"};
    QTest::newRow("atardecer") << QColor(240, 110, 30) << QColor(60, 30, 20) << QStringList{"sunset"}
                               << QStringList{"sky", "snow"};
    // A portrait's skin in warm light is no sunset, and a blue street sign
    // filling the picture is neither sky nor sea.
    QTest::newRow("piel") << QColor(200, 120, 80) << QColor(60, 40, 30) << QStringList{}
                          << QStringList{"sunset", "sky"};
    QTest::newRow("piel clara") << QColor(225, 170, 140) << QColor(90, 60, 50) << QStringList{}
                                << QStringList{"sunset"};
    QTest::newRow("cartel azul") << QColor(20, 70, 160) << QColor(20, 70, 160) << QStringList{}
                                 << QStringList{"sky", "sea", "water"};
    QTest::newRow("cartel azul claro") << QColor(40, 100, 190) << QColor(40, 100, 190) << QStringList{}
                                       << QStringList{"sea", "water"};
    QTest::newRow("pared roja") << QColor(200, 30, 30) << QColor(200, 30, 30) << QStringList{}
                                << QStringList{"sunset"};
    QTest::newRow("gris: nada") << QColor(128, 128, 128) << QColor(120, 120, 120) << QStringList{}
                                << QStringList{"sky", "grass", "night", "snow", "sunset", "sea", "water"};
}

void TestVisionLocal::etiquetasDeColor()
{
    QFETCH(QColor, arriba);
    QFETCH(QColor, abajo);
    QFETCH(QStringList, si);
    QFETCH(QStringList, no);
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(abajo);
    QPainter(&img).fillRect(0, 0, 400, 150, arriba);
    const QStringList e = etiquetasDe(VisionLocal::etiquetasDeColor(img, false));
    for (const QString &x : si)
        QVERIFY2(e.contains(x), qPrintable(x + " en " + e.join(',')));
    for (const QString &x : no)
        QVERIFY2(!e.contains(x), qPrintable(x + " en " + e.join(',')));
}

void TestVisionLocal::retratosSinAtardecer()
{
    // Every portrait of dlib's example set, as the analysis sees it.
    int retratos = 0;
    QStringList falsas;
    QDirIterator it(kCaras, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QImage mini = Imagenes::miniatura(ruta, AnalisisFotos::ladoMiniatura);
        QVERIFY(!mini.isNull());
        const QStringList e = etiquetasDe(vision->clasificar({mini, mini.size(), true}).etiquetas);
        ++retratos;
        for (const char *escena : {"sunset", "sea", "water", "snow"})
            if (e.contains(QLatin1String(escena)))
                falsas << QFileInfo(ruta).fileName() + QLatin1Char(' ') + QLatin1String(escena);
    }
    QVERIFY(retratos >= 50);
    QVERIFY2(falsas.isEmpty(), qPrintable(falsas.join(", ")));
}

void TestVisionLocal::caraYAlrededorNoSonEscena()
{
    // An orange face on a grey wall: what is found as a face says nothing of
    // the scene.
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(QColor(70, 70, 70));
    {
        QPainter p(&img);
        p.fillRect(0, 0, 400, 150, QColor(120, 120, 120));
        p.fillRect(100, 10, 200, 140, QColor(240, 110, 30));
    }
    const QList<QRectF> cara{QRectF(100 / 400.0, 1 - 150 / 300.0, 200 / 400.0, 140 / 300.0)};
    QVERIFY(etiquetasDe(VisionLocal::etiquetasDeColor(img, false)).contains(QStringLiteral("sunset")));
    QVERIFY(!etiquetasDe(VisionLocal::etiquetasDeColor(img, false, cara)).contains(QStringLiteral("sunset")));
}

void TestVisionLocal::carasPequenasDeUnGrupo()
{
    // Six people side by side in an 800-pixel picture: faces of about 60
    // pixels, under what the detector finds unless the picture is enlarged.
    QStringList fotos;
    QDirIterator it(kCaras, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext() && fotos.size() < 6)
        fotos << it.next();
    fotos.sort();
    QCOMPARE(fotos.size(), 6);
    QImage grupo(800, 450, QImage::Format_RGB32);
    grupo.fill(QColor(90, 90, 90));
    {
        QPainter p(&grupo);
        for (int k = 0; k < 6; ++k) {
            const QImage cara = QImage(fotos[k]).scaled(110, 110, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            p.drawImage(40 + (k % 3) * 260, 60 + (k / 3) * 200, cara);
        }
    }
    QVERIFY(vision->caras(grupo).size() >= 5);
}

void TestVisionLocal::carasComoElDetectorEntero_data()
{
    QTest::addColumn<QImage>("imagen");
    QTest::addColumn<bool>("ampliada");
    QImage ruido(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < ruido.height(); ++y)
        for (int x = 0; x < ruido.width(); ++x)
            ruido.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    // dlib's own group photos: many faces, at many sizes, some turned, some
    // found by more than one of its filters.
    QDirIterator grupos(QStringLiteral("/usr/share/doc/libdlib19.1/examples/faces"), {QStringLiteral("*.jpg")}, QDir::Files);
    QStringList fotos;
    while (grupos.hasNext())
        fotos << grupos.next();
    fotos.sort();
    QVERIFY2(fotos.size() >= 8, "las fotos de grupo de los ejemplos de dlib vienen con libdlib19.1");
    for (const QString &f : std::as_const(fotos)) {
        const QImage img(f);
        QTest::newRow(qPrintable(QFileInfo(f).fileName())) << img << (qMax(img.width(), img.height()) <= 800);
    }
    QTest::newRow("grande, sin ampliar") << filaDeCaras(4, 300) << false;
    QTest::newRow("sin caras") << ruido << true;
    QTest::newRow("menor que la ventana del detector") << filaDeCaras(1, 30) << false;
    QTest::newRow("un píxel") << QImage(1, 1, QImage::Format_RGB32) << false;
}

void TestVisionLocal::carasComoElDetectorEntero()
{
    QFETCH(QImage, imagen);
    QFETCH(bool, ampliada);
    dlib::array2d<unsigned char> gris = enGris(imagen);
    if (ampliada)
        dlib::pyramid_up(gris);
    dlib::frontal_face_detector entero = dlib::get_frontal_face_detector();
    std::vector<dlib::rect_detection> esperadas;
    entero(gris, esperadas);
    // Levels made and scanned in bands of as many feature rows as the
    // analysis uses, of a row or a few (a band shorter than the detector's
    // window, bands ending at every row), and whole.
    for (const long filas : {DetectorCaras::Bandas().filas, 1L, 4L, 13L, 40L, 1000000L}) {
        dlib::array2d<unsigned char> copia;
        dlib::assign_image(copia, gris);
        std::vector<double> confianzas;
        const std::vector<dlib::rectangle> halladas = DetectorCaras::detectar(std::move(copia), nullptr, {filas, 0}, &confianzas);
        QCOMPARE(halladas.size(), esperadas.size());
        QCOMPARE(confianzas.size(), esperadas.size());
        for (std::size_t i = 0; i < esperadas.size(); ++i) {
            QVERIFY2(halladas[i] == esperadas[i].rect, qPrintable(QStringLiteral("cara %1, bandas de %2").arg(i).arg(filas)));
            // The very score, to the bit.
            QVERIFY2(confianzas[i] == esperadas[i].detection_confidence,
                     qPrintable(QStringLiteral("cara %1, bandas de %2: %3 en vez de %4")
                                    .arg(i)
                                    .arg(filas)
                                    .arg(confianzas[i], 0, 'g', 17)
                                    .arg(esperadas[i].detection_confidence, 0, 'g', 17)));
        }
    }
}

void TestVisionLocal::alineaComoDlib()
{
    // The aligner's points against dlib's own predictor of the same file,
    // on every face of the example photos and on boxes beside them.
    const QString archivo = QStringLiteral(BREZAL_MODELOS_CONSTRUIDOS "/shape_predictor_5_face_landmarks.dat");
    dlib::shape_predictor dlibs;
    dlib::deserialize(QFile::encodeName(archivo).toStdString()) >> dlibs;
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    QDirIterator it(kCaras, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    int comparadas = 0;
    for (int n = 0; it.hasNext() && n < 12; ++n) {
        const QImage foto = QImage(it.next()).convertToFormat(QImage::Format_RGB888);
        QVERIFY(!foto.isNull());
        dlib::matrix<dlib::rgb_pixel> rgb(foto.height(), foto.width());
        for (int y = 0; y < foto.height(); ++y) {
            const uchar *fila = foto.constScanLine(y);
            for (int x = 0; x < foto.width(); ++x)
                rgb(y, x) = dlib::rgb_pixel(fila[3 * x], fila[3 * x + 1], fila[3 * x + 2]);
        }
        std::vector<dlib::rectangle> cajas = detector(rgb);
        const std::size_t caras = cajas.size();
        for (std::size_t i = 0; i < caras; ++i)
            cajas.push_back(dlib::translate_rect(cajas[i], long(cajas[i].width()) / 3, -long(cajas[i].height()) / 4));
        for (const dlib::rectangle &c : cajas) {
            const dlib::full_object_detection esperada = dlibs(rgb, c);
            const QList<QPoint> puntos
                = VisionLocal::puntosDeCara(archivo, foto, QRect(QPoint(int(c.left()), int(c.top())),
                                                                 QPoint(int(c.right()), int(c.bottom()))));
            QCOMPARE(puntos.size(), qsizetype(esperada.num_parts()));
            for (unsigned long k = 0; k < esperada.num_parts(); ++k)
                QVERIFY2(puntos[qsizetype(k)] == QPoint(int(esperada.part(k).x()), int(esperada.part(k).y())),
                         qPrintable(QStringLiteral("foto %1, caja %2 de %3, punto %4").arg(n).arg(comparadas).arg(caras).arg(k)));
            ++comparadas;
        }
    }
    QVERIFY(comparadas >= 10);
    // A file that is no aligner gives no points, and nothing is read past it.
    QFile roto(dir.filePath(QStringLiteral("roto.dat")));
    QVERIFY(roto.open(QIODevice::WriteOnly));
    QFile bueno(archivo);
    QVERIFY(bueno.open(QIODevice::ReadOnly));
    roto.write(bueno.read(4096));
    roto.close();
    QVERIFY(VisionLocal::puntosDeCara(roto.fileName(), QImage(200, 200, QImage::Format_RGB32), QRect(50, 50, 80, 80)).isEmpty());
}

void TestVisionLocal::etiquetasDelTexto_data()
{
    QTest::addColumn<QStringList>("lineas");
    QTest::addColumn<QStringList>("esperadas");
    QTest::newRow("nada") << QStringList{} << QStringList{};
    QTest::newRow("ruido") << QStringList{"a", "|", "1"} << QStringList{};
    QTest::newRow("cartel") << QStringList{"PROHIBIDO EL PASO"} << QStringList{"text", "sign"};
    QTest::newRow("recibo") << QStringList{"Bar Pepe", "Total 12,50 EUR", "IVA incluido"}
                            << QStringList{"text", "receipt"};
    QTest::newRow("documento")
        << QStringList{"Estimado vecino: le escribo para contarle que la reunión de la comunidad será el lunes"}
        << QStringList{"text", "document"};
    QTest::newRow("libro") << QStringList{"Capítulo 3", "Donde se cuenta lo que pasó en la venta con los arrieros"}
                           << QStringList{"text", "document", "book"};
    QTest::newRow("precio sin palabra de recibo") << QStringList{"Oferta 3,50 hoy"} << QStringList{"text"};
}

void TestVisionLocal::etiquetasDelTexto()
{
    QFETCH(QStringList, lineas);
    QFETCH(QStringList, esperadas);
    QCOMPARE(etiquetasDe(VisionLocal::etiquetasDelTexto(lineas)), esperadas);
}

void TestVisionLocal::camaraEnExif_data()
{
    QTest::addColumn<QByteArray>("exif");
    QTest::addColumn<bool>("camara");
    QTest::newRow("Make intel") << exifCon(0x010F, "Apple", true) << true;
    QTest::newRow("Model motorola") << exifCon(0x0110, "iPhone 15", false) << true;
    QTest::newRow("solo software") << exifCon(0x0131, "Editor", true) << false;
    QTest::newRow("Make vacio") << exifCon(0x010F, "", true) << false;
    QTest::newRow("vacio") << QByteArray() << false;
    QTest::newRow("cortado") << exifCon(0x010F, "Apple", true).left(14) << false;
    QTest::newRow("basura") << QByteArray("Exif\0\0XXXXXXXXXXXXXXXX", 22) << false;
}

void TestVisionLocal::camaraEnExif()
{
    QFETCH(QByteArray, exif);
    QFETCH(bool, camara);
    QCOMPARE(Imagenes::exifNombraCamara(exif), camara);
}

void TestVisionLocal::pantallazoPorTamanoYSinCamara()
{
    QImage img(1170, 2532, QImage::Format_RGB32);
    img.fill(QColor(128, 128, 128));
    const QString png = dir.filePath(QStringLiteral("captura.png"));
    QVERIFY(img.save(png));
    const QString jpg = dir.filePath(QStringLiteral("camara.jpg"));
    QFile f(jpg);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(jpegCon(img, exifCon(0x010F, "Apple", true)));
    f.close();
    const QString otro = dir.filePath(QStringLiteral("otro.png"));
    QVERIFY(img.copy(0, 0, 1000, 2000).save(otro));

    QVERIFY(Imagenes::datos(jpg).deCamara);
    QCOMPARE(Imagenes::datos(jpg).tamano, QSize(1170, 2532));
    const auto a = AnalisisFotos::analizar(png, *vision);
    const auto b = AnalisisFotos::analizar(jpg, *vision);
    const auto c = AnalisisFotos::analizar(otro, *vision);
    QVERIFY(a && b && c);
    QVERIFY(a->etiquetas.contains(QStringLiteral("pantallazo")));
    QVERIFY(!b->etiquetas.contains(QStringLiteral("pantallazo")));
    QVERIFY(!c->etiquetas.contains(QStringLiteral("pantallazo")));
}

void TestVisionLocal::sinElGrupoComun_data()
{
    QTest::addColumn<QString>("foto");
    QTest::addColumn<bool>("cara");

    QTest::newRow("un recibo") << QString() << false;
    QTest::newRow("un retrato grande") << kCaras + "John_Salley/000179_02159509.jpg" << true;
}

void TestVisionLocal::sinElGrupoComun()
{
    // Faces, prints, text and colours are read with every thread of Qt's
    // shared pool held, and come out as they do with the pool free: the
    // analysis never queues work there for the window to wait behind.
    QFETCH(QString, foto);
    QFETCH(bool, cara);
    QString ruta = foto.isEmpty() ? recibo() : dir.filePath(QStringLiteral("grande.png"));
    if (!foto.isEmpty()) {
        const QImage original(foto);
        QVERIFY(!original.isNull());
        QVERIFY(original.scaled(1600, 1600, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(ruta));
    }
    const auto libre = AnalisisFotos::analizar(ruta, *vision);
    QVERIFY(libre);
    QCOMPARE(bool(libre->caraHuella), cara);
    std::optional<FichaFoto> ocupada;
    std::unique_ptr<HiloAparte> hilo;
    GrupoComunOcupado ocupado;
    QVERIFY(ocupado.lleno());
    hilo = std::make_unique<HiloAparte>([&] { ocupada = AnalisisFotos::analizar(ruta, *vision); });
    QTRY_VERIFY(hilo->terminado());
    QVERIFY(ocupada);
    QCOMPARE(ocupada->caras, libre->caras);
    QCOMPARE(ocupada->caraHuella, libre->caraHuella);
    QCOMPARE(ocupada->etiquetas, libre->etiquetas);
    QCOMPARE(ocupada->texto, libre->texto);
}

void TestVisionLocal::lasEtapasCedenALaVentana_data()
{
    QTest::addColumn<QString>("etapa");
    QTest::newRow("caras") << QStringLiteral("caras");
    QTest::newRow("huella") << QStringLiteral("huella");
    QTest::newRow("texto") << QStringLiteral("texto");
    QTest::newRow("HEIC por filas") << QStringLiteral("heic");
}

void TestVisionLocal::lasEtapasCedenALaVentana()
{
    // Each long stage of an analysis, taken alone as the program loads it
    // (the module), stands aside within while the window's thread (this
    // test's) wants a processor and waits for one: between photos, a worker
    // on a busy machine holds the processors for a good part of a second.
    QFETCH(QString, etapa);
    Vision::poner(nullptr);
    const std::shared_ptr<Vision> modulo = Vision::actual();
    QVERIFY(modulo && modulo->hayModelos());
    const QImage foto = QImage(kCaras + "John_Salley/000179_02159509.jpg").scaled(800, 800, Qt::KeepAspectRatio);
    const QImage texto(recibo());
    const QString heic = dir.filePath(QStringLiteral("rejilla.heic"));
    QVERIFY(!foto.isNull() && !texto.isNull());
    QVERIFY2(escribirHeicEnRejilla(foto, 128, heic), "libheif sin codificador HEVC");
    // A copy each time: the backend keeps its last answer for the same picture.
    std::function<void()> paso;
    if (etapa == QLatin1String("caras"))
        paso = [&] { modulo->caras(foto.copy()); };
    else if (etapa == QLatin1String("huella"))
        paso = [&] { modulo->huella(foto.copy(), QRect(250, 250, 300, 300)); };
    else if (etapa == QLatin1String("texto"))
        paso = [&] { modulo->leerTexto(texto.copy()); };
    else
        paso = [&] { Imagenes::miniatura(heic, 300); };
    const int porFilas = Imagenes::decodificacionesPorFilas();
    paso();
    if (etapa == QLatin1String("heic"))
        QCOMPARE(Imagenes::decodificacionesPorFilas(), porFilas + 1);

    std::atomic<bool> parar{false};
    std::unique_ptr<QThread> trabajador(QThread::create([&] {
        while (!parar)
            paso();
    }));
    trabajador->start();
    auto acabar = qScopeGuard([&] {
        parar = true;
        trabajador->wait();
    });
    // Held after the worker starts, which may then run anywhere else.
    VentanaSinProcesador ocupado;
    if (!ocupado.valida())
        QSKIP("la prueba solo puede usar un procesador");
    const quint64 antes = SegundoPlano::cedidas();
    QVERIFY(VentanaSinProcesador::ocupada([&] { return SegundoPlano::cedidas() > antes; }));
}

QTEST_MAIN(TestVisionLocal)
#include "tst_visionlocal.moc"
