#include "Capturas.h"
#include "Banco.h"
#include "ElegidorFalso.h"
#include "EscritorioFalso.h"
#include "ImagenesDePrueba.h"
#include "MediosDePrueba.h"
#include "PaginasDeBiblioteca.h"
#include "SonidoDePrueba.h"

#include "backupdata/ModeloMedios.h"
#include "platform/ImagenDeCuadro.h"
#include "backupdata/vistas/PantallaVideo.h"
#include "backupdata/vistas/ReproductorMedio.h"
#include "backupdata/vistas/DelegadoMedio.h"
#include "backupdata/vistas/VistaMedioGrande.h"
#include "backupdata/vistas/VistaMedios.h"
#include "core/SegundoPlano.h"
#include "insight/CapturaQtMultimedia.h"
#include "insight/vistas/PiezasDeHoja.h"
#include "photoanalysis/CacheMini.h"
#include "platform/MotorDeMedios.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSemaphore>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

QByteArray jpeg(const QColor &color, int ancho = 64, int alto = 48)
{
    QImage i(ancho, alto, QImage::Format_RGB32);
    i.fill(color);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    i.save(&buf, "JPEG");
    return b;
}

// Where the picture shown on `pantalla` lies (whatever is not black), and
// the middle of its red part, as a fraction of that place from its top-left.
struct Mostrado
{
    QRect caja;
    QPointF rojo{-1, -1};
};

Mostrado mostrado(QWidget *pantalla)
{
    const QImage i = pantalla->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Mostrado m;
    qint64 rx = 0, ry = 0, rojos = 0;
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x) {
            const QColor c = i.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < 90)
                continue;
            m.caja |= QRect(x, y, 1, 1);
            if (c.red() > 160 && c.blue() < 100) {
                rx += x;
                ry += y;
                ++rojos;
            }
        }
    if (rojos > 0 && !m.caja.isEmpty())
        m.rojo = QPointF((double(rx) / rojos - m.caja.left()) / m.caja.width(),
                         (double(ry) / rojos - m.caja.top()) / m.caja.height());
    return m;
}

// Eight blocks of plain colour, four across and two down, as a camera
// stores them.
const QList<QColor> kBloques = {Qt::red, Qt::green, Qt::blue, QColor(0, 128, 128),
                                Qt::cyan, Qt::magenta, Qt::white, QColor(60, 60, 60)};

QColor colorDeBloque(int x, int y, QSize tamano)
{
    return kBloques.at((y * 2 / tamano.height()) * 4 + x * 4 / tamano.width());
}

// A decoder's frame of those blocks, coded as an encoder codes them: the
// colour space's own Y′CbCr weights, studio or full range, chroma taken
// once for every two by two pixels, as many bits as the format has.
QVideoFrame cuadroCodificado(QVideoFrameFormat::PixelFormat formato, QSize tamano,
                             QVideoFrameFormat::ColorSpace espacio, QVideoFrameFormat::ColorRange rango)
{
    QVideoFrameFormat f(tamano, formato);
    f.setColorSpace(espacio);
    f.setColorRange(rango);
    QVideoFrame cuadro(f);
    if (!cuadro.map(QVideoFrame::WriteOnly))
        return {};
    double kr = 0.2126, kb = 0.0722;
    if (espacio == QVideoFrameFormat::ColorSpace_BT601
        || (espacio == QVideoFrameFormat::ColorSpace_Undefined && tamano.height() < 720))
        kr = 0.299, kb = 0.114;
    else if (espacio == QVideoFrameFormat::ColorSpace_BT2020)
        kr = 0.2627, kb = 0.0593;
    const bool completo = rango == QVideoFrameFormat::ColorRange_Full;
    auto codificar = [&](const QColor &c, double &y, double &u, double &v) {
        const double r = c.redF(), g = c.greenF(), b = c.blueF();
        const double l = kr * r + (1 - kr - kb) * g + kb * b;
        const double cb = (b - l) / (2 * (1 - kb)), cr = (r - l) / (2 * (1 - kr));
        y = completo ? l * 255 : 16 + l * 219;
        u = 128 + cb * (completo ? 255 : 224);
        v = 128 + cr * (completo ? 255 : 224);
    };
    const bool diez = formato == QVideoFrameFormat::Format_P010 || formato == QVideoFrameFormat::Format_YUV420P10;
    // 10-bit samples sit at the top of their 16 bits in P010, at the bottom
    // in planar 10-bit.
    const int corrimiento = formato == QVideoFrameFormat::Format_P010 ? 6 : 0;
    auto poner = [&](uchar *fila, int i, double valor) {
        if (diez)
            reinterpret_cast<quint16 *>(fila)[i] = quint16(qRound(valor * 4)) << corrimiento;
        else
            fila[i] = uchar(qBound(0, qRound(valor), 255));
    };
    for (int j = 0; j < tamano.height(); ++j)
        for (int i = 0; i < tamano.width(); ++i) {
            double y, u, v;
            codificar(colorDeBloque(i, j, tamano), y, u, v);
            poner(cuadro.bits(0) + j * cuadro.bytesPerLine(0), i, y);
        }
    const bool intercalado = formato == QVideoFrameFormat::Format_NV12 || formato == QVideoFrameFormat::Format_NV21
        || formato == QVideoFrameFormat::Format_P010;
    const bool vPrimero = formato == QVideoFrameFormat::Format_NV21 || formato == QVideoFrameFormat::Format_YV12;
    for (int j = 0; j < (tamano.height() + 1) / 2; ++j)
        for (int i = 0; i < (tamano.width() + 1) / 2; ++i) {
            double y, u, v;
            codificar(colorDeBloque(i * 2, j * 2, tamano), y, u, v);
            if (intercalado) {
                uchar *fila = cuadro.bits(1) + j * cuadro.bytesPerLine(1);
                poner(fila, i * 2 + (vPrimero ? 1 : 0), u);
                poner(fila, i * 2 + (vPrimero ? 0 : 1), v);
            } else {
                poner(cuadro.bits(vPrimero ? 2 : 1) + j * cuadro.bytesPerLine(vPrimero ? 2 : 1), i, u);
                poner(cuadro.bits(vPrimero ? 1 : 2) + j * cuadro.bytesPerLine(vPrimero ? 1 : 2), i, v);
            }
        }
    cuadro.unmap();
    return cuadro;
}

// Which blocks of `imagen` do not show their colour in their middle, away
// from where colours meet; empty if all do.
QString bloquesMal(const QImage &imagen)
{
    QString mal;
    const int w = imagen.width(), h = imagen.height();
    for (int b = 0; b < kBloques.size(); ++b) {
        const QPoint centro((b % 4) * w / 4 + w / 8, (b / 4) * h / 2 + h / 4);
        const QColor visto = imagen.pixelColor(centro), esperado = kBloques.at(b);
        if (qAbs(visto.red() - esperado.red()) > 3 || qAbs(visto.green() - esperado.green()) > 3
            || qAbs(visto.blue() - esperado.blue()) > 3)
            mal += QStringLiteral("bloque %1: %2 en vez de %3; ").arg(b).arg(visto.name(), esperado.name());
    }
    return mal;
}

QStringList nombres(const QList<MedioArchivo> &medios, const QString &base)
{
    QStringList r;
    for (const MedioArchivo &m : medios)
        r << QDir(base).relativeFilePath(m.id());
    return r;
}

// In the environment of a child of this executable: it only chooses the
// media back-end and writes what QT_MEDIA_BACKEND says then.
const char *const kSoloElegir = "BREZAL_SOLO_ELEGIR_MOTOR";

} // namespace

class PruebaMedios : public QObject
{
    Q_OBJECT

public:
    // Called by QTEST_MAIN before the application object: as the program
    // does, before anything of Qt Multimedia exists and before any thread.
    static void initMain()
    {
        MotorDeMedios::elegir();
        if (qEnvironmentVariableIsSet(kSoloElegir)) {
            std::fputs(qgetenv("QT_MEDIA_BACKEND").constData(), stdout);
            std::exit(0);
        }
    }

private:

    std::unique_ptr<SonidoDePrueba> sonido;
    // An iPhone video and a voice memo, made once for every case.
    QTemporaryDir hechos;
    std::unique_ptr<Banco> banco;
    std::shared_ptr<ElegidorFalso> elegidor;
    std::shared_ptr<EscritorioFalso> escritorio;
    QString carpeta;

    // Three photos (two of them named alike), a video and an audio file.
    void mezcla()
    {
        banco->escribirFichero(carpeta + "/a/foto.jpg", jpeg(Qt::red));
        banco->escribirFichero(carpeta + "/b/foto.jpg", jpeg(Qt::green));
        banco->escribirFichero(carpeta + "/c.png", jpeg(Qt::blue));
        QVERIFY(QFile::copy(hechos.filePath("v.mov"), carpeta + "/v.mov"));
        QVERIFY(QFile::copy(hechos.filePath("nota.m4a"), carpeta + "/nota.m4a"));
    }

    // Where the pictures of the preview go for a person to look at.

    // The preview of `medio` shown at the size of its sheet and at two window sizes.
    void retratar(VistaMedioGrande &v, const QString &nombre)
    {
        for (const QSize tamano : {QSize(820, 620), QSize(940, 700), QSize(1400, 1000)}) {
            v.resize(tamano);
            QApplication::processEvents();
            const QString ruta = Capturas::ruta(QStringLiteral("%1-%2x%3.png").arg(nombre).arg(tamano.width()).arg(tamano.height()));
            QVERIFY2(v.grab().save(ruta), qPrintable(ruta));
        }
    }

    std::unique_ptr<VistaMedios> abrir()
    {
        auto v = std::make_unique<VistaMedios>(carpeta, QStringLiteral("Fotos y audios"), [] {});
        v->resize(980, 720);
        v->show();
        if (!esperar([&v] { return !v->cargando(); }))
            return nullptr;
        return v;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A sound device of the test's own, so that sound plays anywhere.
        sonido = std::make_unique<SonidoDePrueba>();
        QVERIFY2(sonido->error().isEmpty() || !sonido->motivoParaSaltar().isEmpty(), qPrintable(sonido->error()));
        Tema::aplicar(*qApp);
        QVERIFY(hechos.isValid());
        for (const auto &[forma, nombre] : {std::pair{FormaDeMedio::hevcMov, "v.mov"}, std::pair{FormaDeMedio::aacM4a, "nota.m4a"}}) {
            const QString hecho = hacerMedio(forma, hechos.filePath(nombre));
            QVERIFY2(hecho.isEmpty(), qPrintable(hecho));
        }
    }

    void cleanupTestCase() { sonido.reset(); }

    // The program's back-end decodes what an iPhone records; one the person
    // named stays theirs.
    void motorDeMedios_data()
    {
        QTest::addColumn<QByteArray>("antes");
        QTest::addColumn<bool>("puesto");
        QTest::addColumn<QByteArray>("despues");
        QTest::newRow("sin elegir") << QByteArray() << false << QByteArray("ffmpeg");
        QTest::newRow("vacío") << QByteArray() << true << QByteArray("ffmpeg");
        QTest::newRow("el de la persona") << QByteArray("gstreamer") << true << QByteArray("gstreamer");
    }

    // Each case in a child started as the program is, with the variable
    // unset or set in an environment of its own.
    void motorDeMedios()
    {
        QFETCH(QByteArray, antes);
        QFETCH(bool, puesto);
        QFETCH(QByteArray, despues);
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QString::fromLatin1(kSoloElegir), QStringLiteral("1"));
        if (puesto)
            entorno.insert(QStringLiteral("QT_MEDIA_BACKEND"), QString::fromLatin1(antes));
        else
            entorno.remove(QStringLiteral("QT_MEDIA_BACKEND"));
        QProcess hijo;
        hijo.setProcessEnvironment(entorno);
        hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        hijo.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(hijo.waitForFinished(kEsperaMaxima), qPrintable(hijo.errorString()));
        QCOMPARE(hijo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(hijo.exitCode(), 0);
        QCOMPARE(hijo.readAllStandardOutput(), despues);
    }

    // One decoding thread keeps up with a phone's 1080p at 30 pictures a
    // second and holds no pictures in flight of its own; a larger or faster
    // video, or one whose headers say nothing, gets the preview's bound.
    void procesadoresParaDescodificar_data()
    {
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<double>("cuadros");
        QTest::addColumn<bool>("uno");
        QTest::newRow("1080p a 30") << QSize(1920, 1080) << 30.0 << true;
        QTest::newRow("1080p vertical a 29,97") << QSize(1080, 1920) << 29.97 << true;
        QTest::newRow("1080p a 30 de media variable") << QSize(1920, 1080) << 30.4 << true;
        QTest::newRow("720p a 60") << QSize(1280, 720) << 60.0 << true;
        QTest::newRow("1080p a 60") << QSize(1920, 1080) << 60.0 << false;
        QTest::newRow("4K a 30") << QSize(3840, 2160) << 30.0 << false;
        QTest::newRow("1080p a cámara lenta") << QSize(1920, 1080) << 240.0 << false;
        QTest::newRow("sin tamaño") << QSize() << 30.0 << false;
        QTest::newRow("sin cuadros") << QSize(1920, 1080) << 0.0 << false;
    }

    void procesadoresParaDescodificar()
    {
        QFETCH(QSize, tamano);
        QFETCH(double, cuadros);
        QFETCH(bool, uno);
        QCOMPARE(MotorDeMedios::procesadoresPara(tamano, cuadros),
                 uno ? 1 : std::min(QThread::idealThreadCount(), MotorDeMedios::kProcesadoresParaDescodificar));
    }

    void init()
    {
        banco = std::make_unique<Banco>();
        elegidor = ElegidorFalso::instalar();
        escritorio = EscritorioFalso::instalar();
        carpeta = banco->raiz() + "/Mis datos/WhatsApp/Fotos y audios";
    }

    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w))
                d->close();
        Elegidor::poner(nullptr);
        Escritorio::poner(nullptr);
        banco.reset();
    }

    // Kinds by extension in any case, hidden entries and links left out,
    // name order by code point.
    void exploracion()
    {
        for (const char *n : {"IMG_0001.JPG", "Nota.txt", "sin extension", ".oculto.jpg", ".oculta/x.jpg", "B.jpg",
                              "a.jpg", "IMG_10.jpg", "IMG_2.jpg", "s1/foto.jpg", "s2/foto.jpg", "voz.OPUS", "clip.3gp"})
            banco->escribirFichero(carpeta + "/" + n, "x");
        QVERIFY(QDir().mkpath(carpeta + "/carpeta.mov"));
        banco->escribirFichero(banco->raiz() + "/fuera.jpg", "x");
        QVERIFY(QFile::link(banco->raiz() + "/fuera.jpg", carpeta + "/enlace.jpg"));
        QVERIFY(QFile::link(banco->raiz(), carpeta + "/enlazada.jpg"));

        const auto r = ModeloMedios::explorar(carpeta);
        QVERIFY(r);
        QStringList hallados = nombres(*r, carpeta);
        // Equal names keep the order the walk met them in, which the file system chooses.
        QCOMPARE(QSet<QString>(hallados.begin() + 7, hallados.begin() + 9), (QSet<QString>{"s1/foto.jpg", "s2/foto.jpg"}));
        hallados.remove(7, 2);
        QCOMPARE(hallados, (QStringList{"B.jpg", "IMG_0001.JPG", "IMG_10.jpg", "IMG_2.jpg", "a.jpg", "carpeta.mov",
                                        "clip.3gp", "voz.OPUS"}));
        const MedioArchivo &voz = r->last();
        QVERIFY(voz.esAudio && !voz.esImagen && !voz.esVideo);
        QCOMPARE(voz.bytes, 1);
        QVERIFY(!ModeloMedios::explorar(carpeta + "/no existe"));
    }

    // The tiles answer the keyboard: Space marks the one in focus, Return opens it.
    void teclado()
    {
        mezcla();
        auto v = abrir();
        QVERIFY(v);
        QVERIFY(QTest::qWaitForWindowActive(v.get(), kEsperaMaxima));
        QListView *rejilla = v->rejilla();
        rejilla->setFocus();
        rejilla->setCurrentIndex(rejilla->model()->index(1, 0));
        const QString ruta = rejilla->currentIndex().data(ModeloMedios::rolRuta).toString();
        QTest::keyClick(rejilla, Qt::Key_Space);
        QCOMPARE(v->modelo().marcados(), QSet<QString>{ruta});
        QTest::keyClick(rejilla, Qt::Key_Space);
        QVERIFY(v->modelo().marcados().isEmpty());
        QVERIFY(!v->mirando());
        QTest::keyClick(rejilla, Qt::Key_Return);
        QTRY_VERIFY(v->mirando().has_value());
        QCOMPARE(v->mirando()->id(), ruta);
    }

    // While the folder is being looked through the grid says so; "No hay
    // archivos aquí" only once the look found nothing.
    void buscandoAntesDeVacio()
    {
        QVERIFY(QDir().mkpath(carpeta));
        VistaMedios v(carpeta, QStringLiteral("Fotos y audios"), [] {});
        auto *texto = v.findChild<QLabel *>(QStringLiteral("textoVacio"));
        QVERIFY(texto);
        QVERIFY(v.cargando());
        QCOMPARE(texto->text(), QStringLiteral("Buscando archivos…"));
        QTRY_VERIFY_WITH_TIMEOUT(!v.cargando(), 10000);
        QCOMPARE(texto->text(), QStringLiteral("No hay archivos aquí"));
    }

    // The filter, the counts in the heading, marks across filters and the
    // empty state while files exist.
    void filtroYMarcas()
    {
        mezcla();
        auto v = abrir();
        QVERIFY(v);
        auto *cuenta = v->findChild<QLabel *>("cuenta");
        auto *marcas = v->findChild<QLabel *>("marcas");
        auto *guardar = v->findChild<QPushButton *>("guardar");
        QCOMPARE(cuenta->text(), QStringLiteral("5 archivos · 5 a la vista"));
        QCOMPARE(marcas->text(), QStringLiteral("Nada marcado"));
        QVERIFY(!guardar->isEnabled());

        ModeloMedios &mm = v->modelo();
        mm.alternar(carpeta + "/v.mov");
        v->ponerFiltro(ModeloMedios::Filtro::fotos);
        QCOMPARE(cuenta->text(), QStringLiteral("5 archivos · 3 a la vista"));
        mm.marcarTodo();
        QCOMPARE(mm.marcados().size(), 4);
        QCOMPARE(marcas->text(), QStringLiteral("4 marcados"));
        QVERIFY(guardar->isEnabled());
        mm.ninguno();
        QVERIFY(mm.marcados().isEmpty());

        mm.alternar(carpeta + "/c.png");
        QCOMPARE(marcas->text(), QStringLiteral("1 marcado"));
        v->ponerFiltro(ModeloMedios::Filtro::audios);
        QCOMPARE(mm.visibles().size(), 1);
        QCOMPARE(mm.marcadosEnOrden(), QStringList{carpeta + "/c.png"});

        QFile::remove(carpeta + "/nota.m4a");
        auto otra = abrir();
        otra->ponerFiltro(ModeloMedios::Filtro::audios);
        QCOMPARE(otra->findChild<QLabel *>("cuenta")->text(), QStringLiteral("4 archivos · 0 a la vista"));
        QCOMPARE(otra->findChild<QStackedWidget *>()->currentIndex(), 0);
    }

    // The badge toggles the mark; the rest of the tile opens the preview.
    void clics()
    {
        mezcla();
        auto v = abrir();
        QVERIFY(v);
        QListView *rejilla = v->rejilla();
        auto *delegado = qobject_cast<DelegadoMedio *>(rejilla->itemDelegate());
        const QModelIndex primero = v->modelo().index(0);
        const QRect celda = rejilla->visualRect(primero);
        QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, delegado->insignia(celda).center());
        QCOMPARE(v->modelo().marcados(), QSet<QString>{v->modelo().visibles().first().id()});
        QVERIFY(!v->mirando());
        QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center() + QPoint(0, 10));
        QCOMPARE(v->mirando(), v->modelo().visibles().first());
        QDialog *hoja = nullptr;
        QTRY_VERIFY((hoja = v->findChild<QDialog *>()) && hoja->isVisible());
        QVERIFY(hoja->findChild<VistaMedioGrande *>());
        hoja->findChild<QToolButton *>("cerrar")->click();
        QTRY_VERIFY(!v->mirando());
    }

    // Marked files with the same name land under different names, nothing
    // in the destination is replaced, and a failed copy is counted.
    void copiar()
    {
        mezcla();
        const QString destino = banco->raiz() + "/destino";
        banco->escribirFichero(destino + "/c.png", "ya estaba");
        auto v = abrir();
        QVERIFY(v);
        ModeloMedios &mm = v->modelo();
        for (const char *n : {"/a/foto.jpg", "/b/foto.jpg", "/c.png", "/nota.m4a"})
            mm.alternar(carpeta + n);
        v->ponerFiltro(ModeloMedios::Filtro::videos);

        elegidor->carpetaElegida.reset();
        v->guardarMarcados();
        QCOMPARE(elegidor->preguntas, QStringList{"carpeta ¿Dónde guardo los 4 archivos?|Guardar aquí|"});
        QTest::qWait(50);
        QVERIFY(!v->mensaje());

        QFile::remove(carpeta + "/nota.m4a");
        elegidor->carpetaElegida = destino;
        v->guardarMarcados();
        // The copy shows how far it has got, and is not started twice.
        QVERIFY(v->copiando());
        auto *pie = v->findChild<QLabel *>(QStringLiteral("marcas"));
        QVERIFY2(pie->text().startsWith(QStringLiteral("Copiando ")) && pie->text().endsWith(QStringLiteral(" de 4…")),
                 qPrintable(pie->text()));
        QVERIFY(!v->findChild<QPushButton *>(QStringLiteral("guardar"))->isEnabled());
        QTRY_VERIFY(v->mensaje().has_value());
        QVERIFY(!v->copiando());
        QCOMPARE(pie->text(), QStringLiteral("4 marcados"));
        QCOMPARE(*v->mensaje(), QStringLiteral("Guardados 3 archivos. No se pudo copiar 1."));
        QCOMPARE(QDir(destino).entryList(QDir::Files, QDir::Name),
                 (QStringList{"c (2).png", "c.png", "foto (2).jpg", "foto.jpg"}));
        QFile viejo(destino + "/c.png");
        QVERIFY(viejo.open(QIODevice::ReadOnly));
        QCOMPARE(viejo.readAll(), QByteArray("ya estaba"));
        QCOMPARE(escritorio->pedidos, QStringList{"mostrar " + destino});
        QCOMPARE(mm.marcados().size(), 4);
    }

    // The tile side is one setting for every browser, kept within its bounds.
    void lado()
    {
        mezcla();
        {
            auto v = abrir();
            QCOMPARE(v->lado(), VistaMedios::kLadoPorDefecto);
            v->findChild<QSlider *>("tamano")->setValue(80);
            QCOMPARE(v->lado(), 80);
            v->ponerLado(400);
            QCOMPARE(v->lado(), 260);
        }
        auto otra = abrir();
        QCOMPARE(otra->lado(), 260);
        QCOMPARE(otra->findChild<QSlider *>("tamano")->value(), 260);
        QCOMPARE(otra->rejilla()->gridSize(), QSize(270, 270));
    }

    // A HEIC file decodes into a tile and into the preview; a picture that
    // does not decode shows the "doc" tile and no picture.
    void heic()
    {
        QImage rojo(120, 80, QImage::Format_RGB32);
        rojo.fill(Qt::red);
        QVERIFY(QDir().mkpath(carpeta));
        if (!escribirHeic(rojo, heif_orientation_normal, carpeta + "/IMG_0001.HEIC"))
            QSKIP("libheif no tiene codificador HEVC aquí");
        banco->escribirFichero(carpeta + "/rota.jpg", "no es una foto");
        auto v = abrir();
        QVERIFY(v);
        const QString heic = carpeta + "/IMG_0001.HEIC";
        const QString rota = carpeta + "/rota.jpg";
        QTRY_VERIFY(v->cache().bytes() > 0 && v->cache().fallida(rota));
        QVERIFY(!v->cache().fallida(heic));
        QVERIFY(v->grab().save(Capturas::ruta(QStringLiteral("medios.png"))));

        VistaMedioGrande grande(*MedioArchivo::porNombre(heic), [] {});
        QTRY_VERIFY(!grande.cargando());
        QVERIFY(grande.sePuedeVer());
        grande.resize(820, 620);
        grande.show();
        QVERIFY(grande.grab().save(Capturas::ruta(QStringLiteral("medio-grande.png"))));

        VistaMedioGrande mala(*MedioArchivo::porNombre(rota), [] {});
        QTRY_VERIFY(!mala.cargando());
        QVERIFY(!mala.sePuedeVer());
        QCOMPARE(mala.findChild<QLabel *>("medio")->text(), QStringLiteral("No se puede previsualizar"));
    }

    // What an iPhone records, and the movies the screen page records, play to
    // their end in the preview once the person presses play: the time reaches
    // the end and a video's pictures reach the screen. Before play a video
    // shows its first picture, and the time its length; at the end both
    // figures are the length.
    void reproduceHastaElFinal_data()
    {
        QTest::addColumn<int>("forma");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<double>("segundos");
        QTest::addColumn<QString>("largo");
        QTest::newRow("vídeo HEVC") << int(FormaDeMedio::hevcMov) << "IMG_0001.MOV" << 1.5 << "0:02";
        QTest::newRow("vídeo H.264 de 3 s") << int(FormaDeMedio::h264Mp4) << "IMG_0002.mp4" << 3.0 << "0:03";
        QTest::newRow("nota de voz AAC") << int(FormaDeMedio::aacM4a) << "Nota de voz 1.m4a" << 1.5 << "0:02";
        QTest::newRow("grabación de la pantalla") << int(FormaDeMedio::h264Mp4) << "Grabación 2026-03-07 09.05.02.mp4" << 1.5
                                                  << "0:02";
    }

    void reproduceHastaElFinal()
    {
        QFETCH(int, forma);
        QFETCH(QString, nombre);
        QFETCH(double, segundos);
        QFETCH(QString, largo);
        if (!sonido->motivoParaSaltar().isEmpty())
            QSKIP(qPrintable(sonido->motivoParaSaltar()));
        if (nombre.startsWith(QStringLiteral("Grabación"))) {
            // What the screen page's recorder writes with this back-end.
            const QMediaFormat formato = CapturaQtMultimedia::formatoDeGrabacion();
            QCOMPARE(formato.fileFormat(), QMediaFormat::MPEG4);
            QCOMPARE(formato.videoCodec(), QMediaFormat::VideoCodec::H264);
        }
        const QString ruta = carpeta + "/" + nombre;
        QVERIFY(QDir().mkpath(carpeta));
        const QString hecho = hacerMedio(FormaDeMedio(forma), ruta, segundos);
        QVERIFY2(hecho.isEmpty(), qPrintable(hecho));
        const auto medio = MedioArchivo::porNombre(ruta);
        QVERIFY(medio && !medio->esImagen);

        VistaMedioGrande v(*medio, [] {});
        v.resize(820, 620);
        v.show();
        QTRY_VERIFY(!v.cargando());
        QMediaPlayer *jugador = v.reproductor();
        QVERIFY(jugador);
        int cuadros = 0;
        QSet<int> formatos;
        // Made by the media module: its classes are its own, known here by name.
        auto *pantalla = v.findChild<QWidget *>("video");
        QCOMPARE(pantalla != nullptr, medio->esVideo);
        if (pantalla)
            connect(jugador->videoSink(), &QVideoSink::videoFrameChanged, this,
                    [&cuadros, &formatos](const QVideoFrame &f) {
                        cuadros += f.isValid();
                        if (f.isValid())
                            formatos.insert(f.pixelFormat());
                    });
        auto *tiempo = v.findChild<QLabel *>("tiempo");
        QVERIFY(tiempo);
        QTRY_COMPARE(tiempo->text(), "0:00 / " + largo);
        if (pantalla)
            QTRY_VERIFY(!mostrado(pantalla).caja.isEmpty());
        QTest::qWait(200);
        QVERIFY(jugador->playbackState() != QMediaPlayer::PlayingState);
        QCOMPARE(jugador->position(), 0);

        v.findChild<QToolButton *>("play")->click();
        QTRY_COMPARE(jugador->mediaStatus(), QMediaPlayer::EndOfMedia);
        QCOMPARE(jugador->error(), QMediaPlayer::NoError);
        QVERIFY(v.problemaDeReproduccion().isEmpty());
        // The whole length was read and played on. On a busy machine this
        // back-end drops the last pictures it is late for and its last word
        // on the position stays a few of them short of the end (1391 of 1500
        // ms seen): the view shows the end all the same, checked below.
        QTRY_VERIFY2(jugador->duration() >= segundos * 1000 - 100 && jugador->position() >= jugador->duration() / 2,
                     qPrintable(QStringLiteral("%1 de %2 ms").arg(jugador->position()).arg(jugador->duration())));
        auto *posicion = v.findChild<QSlider *>("posicion");
        QTRY_COMPARE(posicion->value(), posicion->maximum());
        QCOMPARE(posicion->maximum(), int(jugador->duration()));
        QTRY_COMPARE(tiempo->text(), largo + " / " + largo);
        // 30 pictures a second.
        if (pantalla)
            QVERIFY2(cuadros >= segundos * 30 - 5, qPrintable(QString::number(cuadros)));
        // The decoder's pictures are read from their planes, never turned
        // whole into RGB first, and what stays on screen is the screen's size.
        for (int f : std::as_const(formatos))
            QVERIFY2(ImagenDeCuadro::directo(QVideoFrameFormat::PixelFormat(f)),
                     qPrintable(QStringLiteral("formato %1").arg(f)));
        if (pantalla) {
            // The module's copy of the class has a meta-object of its own, so
            // qobject_cast from here never matches it; the layout is the
            // header's, the same on both sides.
            QCOMPARE(QByteArray(pantalla->metaObject()->className()), QByteArray("PantallaVideo"));
            const auto *dibujo = static_cast<const PantallaVideo *>(pantalla);
            const QSize hecha = dibujo->imagenMostrada().size();
            QVERIFY2(hecha.width() <= dibujo->width() && hecha.height() <= dibujo->height() && !hecha.isEmpty(),
                     qPrintable(QStringLiteral("%1×%2 en %3×%4").arg(hecha.width()).arg(hecha.height())
                                    .arg(dibujo->width()).arg(dibujo->height())));
        }
        // FFmpeg's decoders run a thread per processor they count, each with
        // pictures of its own: a video as small and slow as these plays on
        // one.
        if (medio->esVideo) {
            void *avutil = dlopen("libavutil.so.57", RTLD_NOW | RTLD_NOLOAD);
            QVERIFY2(avutil, "FFmpeg no se ha cargado");
            auto contados = reinterpret_cast<int (*)()>(dlsym(avutil, "av_cpu_count"));
            QVERIFY(contados);
            const int n = contados();
            dlclose(avutil);
            QCOMPARE(n, 1);
        }
        if (medio->esVideo && nombre.endsWith(QStringLiteral(".MOV")))
            retratar(v, QStringLiteral("medio-video"));

        // Played again, it starts from the beginning.
        v.findChild<QToolButton *>("play")->click();
        QTRY_COMPARE(jugador->playbackState(), QMediaPlayer::PlayingState);
        QTRY_VERIFY(tiempo->text() != largo + " / " + largo);
        QTRY_COMPARE(jugador->mediaStatus(), QMediaPlayer::EndOfMedia);
    }

    // A film stored on its side shows as the phone shows it: turned by its
    // track header, the whole picture fitted on black, taller than wide when
    // held upright; its first picture before play, nothing played.
    void giraElVideo_data()
    {
        QTest::addColumn<int>("grados");
        QTest::addColumn<bool>("hevc");
        QTest::addColumn<QPointF>("rojo");   // where the stored top-left corner shows
        // The red block's middle, 40 and 30 pixels into the stored 320×180.
        const QPointF arribaIzquierda(0.125, 0.167), arribaDerecha(0.833, 0.125), abajoDerecha(0.875, 0.833),
            abajoIzquierda(0.167, 0.875);
        QTest::newRow("H.264 recto") << 0 << false << arribaIzquierda;
        QTest::newRow("H.264 90") << 90 << false << arribaDerecha;
        QTest::newRow("H.264 180") << 180 << false << abajoDerecha;
        QTest::newRow("H.264 270") << 270 << false << abajoIzquierda;
        QTest::newRow("HEVC 90") << 90 << true << arribaDerecha;
        QTest::newRow("HEVC 270") << 270 << true << abajoIzquierda;
    }

    void giraElVideo()
    {
        QFETCH(int, grados);
        QFETCH(bool, hevc);
        QFETCH(QPointF, rojo);
        QVERIFY(QDir().mkpath(carpeta));
        const QString ruta = carpeta + QStringLiteral("/IMG_%1.%2").arg(grados).arg(hevc ? "MOV" : "MP4");
        const QString hecho = hacerVideoGirado(ruta, grados, hevc);
        QVERIFY2(hecho.isEmpty(), qPrintable(hecho));

        VistaMedioGrande v(*MedioArchivo::porNombre(ruta), [] {});
        v.resize(820, 620);
        v.show();
        QTRY_VERIFY(!v.cargando());
        auto *pantalla = v.findChild<QWidget *>("video");
        QVERIFY(pantalla);
        const bool dePie = grados == 90 || grados == 270;
        Mostrado m;
        // The turn is read apart from the pictures: wait for both.
        QTRY_VERIFY((m = mostrado(pantalla), !m.caja.isEmpty() && (m.caja.height() > m.caja.width()) == dePie));
        QVERIFY(v.reproductor()->playbackState() != QMediaPlayer::PlayingState);
        // 320×180 fitted to the space: the long side fills it.
        const double proporcion = double(qMax(m.caja.width(), m.caja.height())) / qMin(m.caja.width(), m.caja.height());
        QVERIFY2(qAbs(proporcion - 16.0 / 9) < 0.05, qPrintable(QString::number(proporcion)));
        QVERIFY2(qAbs(m.rojo.x() - rojo.x()) < 0.05 && qAbs(m.rojo.y() - rojo.y()) < 0.05,
                 qPrintable(QStringLiteral("rojo en %1, %2").arg(m.rojo.x()).arg(m.rojo.y())));
        if (grados == 90 && !hevc)
            retratar(v, QStringLiteral("medio-video-de-pie"));

        // Playing keeps the turn.
        v.findChild<QToolButton *>("play")->click();
        QTRY_COMPARE(v.reproductor()->mediaStatus(), QMediaPlayer::EndOfMedia);
        m = mostrado(pantalla);
        QCOMPARE(m.caja.height() > m.caja.width(), dePie);
    }

    // The preview is a sheet that takes the room its window gives, opened
    // over the grid's sheet as "Mis datos" opens it: the window made larger,
    // the grid's sheet, the preview's and the video in it grow with it,
    // keeping the video's shape; smaller, they shrink back.
    void previaCreceConSuHoja_data()
    {
        QTest::addColumn<int>("grados");
        QTest::addColumn<bool>("hevc");
        QTest::newRow("H.264 apaisado") << 0 << false;
        // As an iPhone records held upright: HEVC in a .mov, turned.
        QTest::newRow("HEVC de pie") << 90 << true;
    }

    void previaCreceConSuHoja()
    {
        QFETCH(int, grados);
        QFETCH(bool, hevc);
        QVERIFY(QDir().mkpath(carpeta));
        const QString ruta = carpeta + (hevc ? QStringLiteral("/IMG_0002.MOV") : QStringLiteral("/IMG_0001.MP4"));
        const QString hecho = hacerVideoGirado(ruta, grados, hevc);
        QVERIFY2(hecho.isEmpty(), qPrintable(hecho));
        QWidget ventana;
        ventana.resize(940, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        bool viendo = true;
        PresentadorHojas hojas(&ventana);
        const auto medio = MedioArchivo::porNombre(ruta);
        QVERIFY(medio);
        hojas.anadir({[&] { return viendo; }, [&] { viendo = false; }, {}, [&](QWidget *padre) {
                          return PiezasDeHoja::hoja(padre, [&](std::function<void()> cerrar) {
                              return new VistaMedios(carpeta, QStringLiteral("Fotos y vídeos"), std::move(cerrar));
                          });
                      }});
        hojas.repasar();
        QPointer<QDialog> rejilla = hojas.abiertas().value(0);
        QVERIFY(rejilla);
        QVERIFY(QTest::qWaitForWindowExposed(rejilla.data()));
        auto *medios = rejilla->findChild<VistaMedios *>();
        QVERIFY(medios);
        QVERIFY(esperar([&] { return !medios->cargando(); }));
        medios->mirar(*medio);
        QPointer<QDialog> hoja;
        QTRY_VERIFY((hoja = medios->findChild<QDialog *>()) && hoja->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(hoja.data()));
        auto *pantalla = hoja->findChild<QWidget *>("video");
        QVERIFY(pantalla);
        const QSize margenes(4 * PresentadorHojas::margen, 4 * PresentadorHojas::margen);
        QList<QRect> cajas;
        for (const QSize tam : {QSize(940, 700), QSize(1400, 1000), QSize(940, 700)}) {
            ventana.resize(tam);
            QTRY_COMPARE(hoja->size(), tam - margenes);
            // The first picture in, fitted to the player's new size.
            QRect caja;
            QVERIFY(esperar([&] {
                const QRect antes = caja;
                caja = mostrado(pantalla).caja;
                QTest::qWait(100);
                return !caja.isEmpty() && caja == antes;
            }));
            // Upright stays upright at every size.
            QCOMPARE(caja.height() > caja.width(), grados == 90 || grados == 270);
            cajas << caja;
            hoja->grab().save(Capturas::ruta(QStringLiteral("medio-previa-%1-%2.png").arg(grados).arg(tam.width())));
        }
        QVERIFY2(cajas.at(1).width() > cajas.at(0).width() && cajas.at(1).height() > cajas.at(0).height(),
                 qPrintable(QStringLiteral("%1×%2 y %3×%4")
                                .arg(cajas.at(0).width()).arg(cajas.at(0).height())
                                .arg(cajas.at(1).width()).arg(cajas.at(1).height())));
        const double forma = double(cajas.at(0).width()) / cajas.at(0).height();
        QVERIFY(std::abs(double(cajas.at(1).width()) / cajas.at(1).height() - forma) < 0.02 * forma);
        QCOMPARE(cajas.at(2), cajas.at(0));
        hoja->findChild<QToolButton *>("cerrar")->click();
        QTRY_VERIFY(!hoja);
        rejilla->reject();
        QTRY_VERIFY(!viendo);
    }

    // A decoder's picture is shown in its own colours whatever its layout,
    // bit depth, colour space and range, and fitted whole into the space
    // given, never made larger than the picture.
    void cuadroComoSeCodifico_data()
    {
        QTest::addColumn<int>("formato");
        QTest::addColumn<int>("espacio");
        QTest::addColumn<bool>("completo");
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<QSize>("caja");
        QTest::addColumn<QSize>("hecha");
        using F = QVideoFrameFormat;
        const QSize chico(64, 32), hd(1920, 1080);
        QTest::newRow("YUV420P BT.601") << int(F::Format_YUV420P) << int(F::ColorSpace_BT601) << false << chico << chico << chico;
        QTest::newRow("YV12 BT.601") << int(F::Format_YV12) << int(F::ColorSpace_BT601) << false << chico << chico << chico;
        QTest::newRow("NV12 BT.709") << int(F::Format_NV12) << int(F::ColorSpace_BT709) << false << chico << chico << chico;
        QTest::newRow("NV21 BT.709 completo") << int(F::Format_NV21) << int(F::ColorSpace_BT709) << true << chico << chico << chico;
        QTest::newRow("P010 BT.2020") << int(F::Format_P010) << int(F::ColorSpace_BT2020) << false << chico << chico << chico;
        QTest::newRow("sin etiqueta, pequeño") << int(F::Format_YUV420P) << int(F::ColorSpace_Undefined) << false << chico << chico << chico;
        QTest::newRow("1080p sin etiqueta en 940×700") << int(F::Format_YUV420P) << int(F::ColorSpace_Undefined) << false << hd
                                                       << QSize(940, 700) << QSize(940, 528);
        QTest::newRow("1080p NV12 de pie en 1400×1000") << int(F::Format_NV12) << int(F::ColorSpace_BT709) << false << hd
                                                        << QSize(1000, 1400) << QSize(1000, 562);
        QTest::newRow("no más grande que el cuadro") << int(F::Format_NV12) << int(F::ColorSpace_BT709) << false << chico
                                                     << QSize(1400, 1000) << chico;
    }

    void cuadroComoSeCodifico()
    {
        QFETCH(int, formato);
        QFETCH(int, espacio);
        QFETCH(bool, completo);
        QFETCH(QSize, tamano);
        QFETCH(QSize, caja);
        QFETCH(QSize, hecha);
        const QVideoFrame cuadro = cuadroCodificado(QVideoFrameFormat::PixelFormat(formato), tamano,
                                                    QVideoFrameFormat::ColorSpace(espacio),
                                                    completo ? QVideoFrameFormat::ColorRange_Full : QVideoFrameFormat::ColorRange_Video);
        QVERIFY(cuadro.isValid());
        QVERIFY(ImagenDeCuadro::directo(cuadro.pixelFormat()));
        const QImage imagen = ImagenDeCuadro::enCaja(cuadro, caja);
        QCOMPARE(imagen.size(), hecha);
        const QString mal = bloquesMal(imagen);
        QVERIFY2(mal.isEmpty(), qPrintable(mal));
    }

    // The screen page's capture hands on each picture whole, as the input
    // sent it (a screenshot saves it), in its coded colours; while the
    // window has not taken the last one, it makes none.
    void capturaTomaElCuadroEntero_data()
    {
        QTest::addColumn<int>("formato");
        QTest::addColumn<int>("espacio");
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<bool>("ventanaLibre");
        using F = QVideoFrameFormat;
        QTest::newRow("1080p BT.709") << int(F::Format_YUV420P) << int(F::ColorSpace_BT709) << QSize(1920, 1080) << true;
        QTest::newRow("NV12 BT.601") << int(F::Format_NV12) << int(F::ColorSpace_BT601) << QSize(64, 32) << true;
        QTest::newRow("la ventana no ha tomado la anterior") << int(F::Format_YUV420P) << int(F::ColorSpace_BT709)
                                                             << QSize(1920, 1080) << false;
    }

    void capturaTomaElCuadroEntero()
    {
        QFETCH(int, formato);
        QFETCH(int, espacio);
        QFETCH(QSize, tamano);
        QFETCH(bool, ventanaLibre);
        QList<QImage> recibidas;
        MotorCaptura::Avisos avisos;
        avisos.fotograma = [&recibidas](const QImage &i) { recibidas.append(i); };
        avisos.quiereFotograma = [ventanaLibre] { return ventanaLibre; };
        avisos.grabacionTerminada = [](const QString &, const QString &) {};
        avisos.perdida = [](const QString &) {};
        avisos.cerrado = [] {};
        CapturaQtMultimedia captura(avisos);
        // No such input here: the session is made all the same.
        QVERIFY(captura.montar({QStringLiteral("no-existe"), QStringLiteral("Ninguna")}).has_value());
        QVERIFY(captura.sumideroDeVideo());
        captura.sumideroDeVideo()->setVideoFrame(cuadroCodificado(QVideoFrameFormat::PixelFormat(formato), tamano,
                                                                  QVideoFrameFormat::ColorSpace(espacio),
                                                                  QVideoFrameFormat::ColorRange_Video));
        QCoreApplication::processEvents();
        if (!ventanaLibre) {
            QVERIFY(recibidas.isEmpty());
            return;
        }
        QCOMPARE(recibidas.size(), 1);
        QCOMPARE(recibidas.first().size(), tamano);
        const QString mal = bloquesMal(recibidas.first());
        QVERIFY2(mal.isEmpty(), qPrintable(mal));
    }

    // What the decoder really hands over for a phone's 8- and 10-bit HEVC
    // is read from its planes and shows the colours that were coded.
    void cuadroDelDescodificador_data()
    {
        QTest::addColumn<bool>("diezBits");
        QTest::addColumn<int>("formato");
        QTest::newRow("8 bits") << false << int(QVideoFrameFormat::Format_YUV420P);
        QTest::newRow("10 bits") << true << int(QVideoFrameFormat::Format_YUV420P10);
    }

    void cuadroDelDescodificador()
    {
        QFETCH(bool, diezBits);
        QFETCH(int, formato);
        QVERIFY(QDir().mkpath(carpeta));
        const QSize tamano(320, 176);
        QImage original(tamano, QImage::Format_RGB32);
        for (int y = 0; y < tamano.height(); ++y)
            for (int x = 0; x < tamano.width(); ++x)
                original.setPixelColor(x, y, colorDeBloque(x, y, tamano));
        const QString png = carpeta + QStringLiteral("/bloques.png");
        QVERIFY(original.save(png));
        const QString ruta = carpeta + QStringLiteral("/IMG_%1.MOV").arg(diezBits ? 10 : 8);
        const QString hecho = hacerVideoDeImagen(png, ruta, diezBits);
        QVERIFY2(hecho.isEmpty(), qPrintable(hecho));

        QMediaPlayer jugador;
        QVideoSink sumidero;
        jugador.setVideoOutput(&sumidero);
        QVideoFrame primero;
        connect(&sumidero, &QVideoSink::videoFrameChanged, this, [&primero](const QVideoFrame &f) {
            if (f.isValid() && !primero.isValid())
                primero = f;
        });
        jugador.setSource(QUrl::fromLocalFile(ruta));
        // Paused, this back-end hands over the first picture.
        jugador.pause();
        QTRY_VERIFY(primero.isValid());
        jugador.stop();
        QCOMPARE(int(primero.pixelFormat()), formato);
        QVERIFY(ImagenDeCuadro::directo(primero.pixelFormat()));
        const QImage imagen = ImagenDeCuadro::enCaja(primero, tamano);
        QCOMPARE(imagen.size(), tamano);
        const QString mal = bloquesMal(imagen);
        QVERIFY2(mal.isEmpty(), qPrintable(mal));
    }

    // The screen shows a film's picture at the size it is seen, turned as
    // its header says, its proportions kept; the full-size picture is
    // never what the window keeps.
    void pantallaConservaSoloLoQueSeVe_data()
    {
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<int>("grados");
        QTest::addColumn<QPointF>("rojo");
        QTest::newRow("apaisado en 940×700") << QSize(940, 700) << 0 << QPointF(0.125, 0.25);
        QTest::newRow("apaisado en 1400×1000") << QSize(1400, 1000) << 0 << QPointF(0.125, 0.25);
        QTest::newRow("de pie en 940×700") << QSize(940, 700) << 90 << QPointF(0.75, 0.125);
        QTest::newRow("de pie en 1400×1000") << QSize(1400, 1000) << 90 << QPointF(0.75, 0.125);
        QTest::newRow("cabeza abajo en 940×700") << QSize(940, 700) << 180 << QPointF(0.875, 0.75);
    }

    void pantallaConservaSoloLoQueSeVe()
    {
        QFETCH(QSize, ventana);
        QFETCH(int, grados);
        QFETCH(QPointF, rojo);
        PantallaVideo pantalla;
        pantalla.resize(ventana);
        pantalla.ponerGiro(grados);
        pantalla.show();
        const QSize hd(1920, 1080);
        const QVideoFrame cuadro = cuadroCodificado(QVideoFrameFormat::Format_YUV420P, hd, QVideoFrameFormat::ColorSpace_BT709,
                                                    QVideoFrameFormat::ColorRange_Video);
        pantalla.sumidero()->setVideoFrame(cuadro);
        QTRY_VERIFY(!pantalla.imagenMostrada().isNull());
        const QSize hecha = pantalla.imagenMostrada().size();
        const bool dePie = grados == 90 || grados == 270;
        const QSize espacio = dePie ? ventana.transposed() : ventana;
        QVERIFY2(hecha.width() <= espacio.width() && hecha.height() <= espacio.height(),
                 qPrintable(QStringLiteral("%1×%2").arg(hecha.width()).arg(hecha.height())));
        const Mostrado m = mostrado(&pantalla);
        QCOMPARE(m.caja.height() > m.caja.width(), dePie);
        // 16:9 fitted to the space: the side that limits it fills it.
        const double proporcion = double(qMax(m.caja.width(), m.caja.height())) / qMin(m.caja.width(), m.caja.height());
        QVERIFY2(qAbs(proporcion - 16.0 / 9) < 0.02, qPrintable(QString::number(proporcion)));
        QVERIFY(m.caja.width() == ventana.width() || m.caja.height() == ventana.height());
        QVERIFY2(qAbs(m.rojo.x() - rojo.x()) < 0.03 && qAbs(m.rojo.y() - rojo.y()) < 0.03,
                 qPrintable(QStringLiteral("rojo en %1, %2").arg(m.rojo.x()).arg(m.rojo.y())));
        // The player's empty frame at its stop leaves the last picture.
        pantalla.sumidero()->setVideoFrame(QVideoFrame());
        QCoreApplication::processEvents();
        QCOMPARE(pantalla.imagenMostrada().size(), hecha);
    }

    // A film held still and then given more room is drawn sharp at once:
    // its frame is made again at the new size, turned and in its colours.
    // Played again, the preview keeps no frame but the player's newest.
    void quietaSeRehaceAlCrecer_data()
    {
        QTest::addColumn<int>("grados");
        QTest::addColumn<QPointF>("rojo");
        QTest::newRow("apaisado") << 0 << QPointF(0.125, 0.25);
        QTest::newRow("de pie") << 90 << QPointF(0.75, 0.125);
    }

    void quietaSeRehaceAlCrecer()
    {
        QFETCH(int, grados);
        QFETCH(QPointF, rojo);
        QVERIFY(QDir().mkpath(carpeta));
        const QSize hd(1920, 1080);
        QImage original(hd, QImage::Format_RGB32);
        {
            QPainter p(&original);
            for (int i = 0; i < kBloques.size(); ++i)
                p.fillRect(QRect(i % 4 * hd.width() / 4, i / 4 * hd.height() / 2, hd.width() / 4, hd.height() / 2),
                           kBloques.at(i));
        }
        const QString png = carpeta + QStringLiteral("/bloques.png");
        QVERIFY(original.save(png));
        const QString ruta = carpeta + QStringLiteral("/IMG_%1.MOV").arg(grados);
        // A second of film: ten pictures played are what is looked at.
        const QString hecho = hacerVideoDeImagen(png, ruta, false, grados, 1.0);
        QVERIFY2(hecho.isEmpty(), qPrintable(hecho));

        // The preview's player itself: the one the sheet loads from the media
        // module is that module's own class, out of this test's reach.
        AspectoReproductor aspecto;
        aspecto.reproducir = Simbolos::icono(QStringLiteral("play.fill"), Qt::white);
        aspecto.pausa = Simbolos::icono(QStringLiteral("pause.fill"), Qt::white);
        aspecto.aviso = Colores::naranja();
        aspecto.normal = Letra::normal();
        aspecto.pequena = Letra::pequena();
        ReproductorMedio v(QUrl::fromLocalFile(ruta), true, aspecto);
        v.resize(940, 700);
        v.show();
        auto *pantalla = v.findChild<PantallaVideo *>("video");
        QVERIFY(pantalla);
        QMediaPlayer *jugador = v.jugador();
        QTRY_COMPARE(pantalla->giro(), grados);
        const bool dePie = grados == 90 || grados == 270;
        // The picture made for the room the screen has now, in the stored
        // orientation: the side that limits it fills it.
        auto llena = [pantalla, dePie] {
            const QSize hecha = pantalla->imagenMostrada().size();
            const QSize visible = pantalla->size() * pantalla->devicePixelRatioF();
            const QSize caja = dePie ? visible.transposed() : visible;
            return !hecha.isEmpty() && hecha.width() <= caja.width() && hecha.height() <= caja.height()
                && (hecha.width() == caja.width() || hecha.height() == caja.height());
        };
        QTRY_VERIFY(llena());
        QVERIFY(jugador->playbackState() != QMediaPlayer::PlayingState);
        const QSize pequena = pantalla->imagenMostrada().size();
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("quieta-%1-940x700.png").arg(grados))));

        v.resize(1400, 1000);
        QTRY_VERIFY2(llena(), qPrintable(QStringLiteral("%1×%2 en %3×%4")
                                             .arg(pantalla->imagenMostrada().width())
                                             .arg(pantalla->imagenMostrada().height())
                                             .arg(pantalla->width())
                                             .arg(pantalla->height())));
        const QImage grande = pantalla->imagenMostrada();
        QVERIFY(grande.width() > pequena.width());
        const double proporcion = double(grande.width()) / grande.height();
        QVERIFY2(qAbs(proporcion - 16.0 / 9) < 0.01, qPrintable(QString::number(proporcion)));
        const QString mal = bloquesMal(grande);
        QVERIFY2(mal.isEmpty(), qPrintable(mal));
        const Mostrado m = mostrado(pantalla);
        QCOMPARE(m.caja.height() > m.caja.width(), dePie);
        QVERIFY2(qAbs(m.rojo.x() - rojo.x()) < 0.03 && qAbs(m.rojo.y() - rojo.y()) < 0.03,
                 qPrintable(QStringLiteral("rojo en %1, %2").arg(m.rojo.x()).arg(m.rojo.y())));
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("quieta-%1-1400x1000.png").arg(grados))));
        // Still the player's paused frame, the same it shows.
        QVideoFrame pausado = pantalla->cuadroConservado();
        QVERIFY(pausado.isValid());

        // Each new frame replaces the one kept, which the player's sink holds
        // anyway: once playing, the paused one is let go.
        QAtomicInt nuevos = 0, otros = 0;
        connect(jugador->videoSink(), &QVideoSink::videoFrameChanged, this,
                [&nuevos, &otros, pantalla](const QVideoFrame &f) {
                    if (!f.isValid())
                        return;
                    nuevos.fetchAndAddRelaxed(1);
                    if (!(pantalla->cuadroConservado() == f))
                        otros.fetchAndAddRelaxed(1);
                },
                Qt::DirectConnection);
        v.findChild<QToolButton *>("play")->click();
        QTRY_COMPARE(jugador->playbackState(), QMediaPlayer::PlayingState);
        QTRY_VERIFY(nuevos.loadRelaxed() >= 10 || jugador->mediaStatus() == QMediaPlayer::EndOfMedia);
        QVERIFY(nuevos.loadRelaxed() > 0);
        QVERIFY(!(pantalla->cuadroConservado() == pausado));
        pausado = QVideoFrame();
        jugador->pause();
        QTRY_COMPARE(jugador->playbackState(), QMediaPlayer::PausedState);
        disconnect(jugador->videoSink(), &QVideoSink::videoFrameChanged, this, nullptr);
        QCOMPARE(otros.loadRelaxed(), 0);
        QVERIFY(llena());
    }

    // Closing the preview lets the pages of the decoders' libraries go (they
    // would stay counted against the window for the rest of the run), and
    // the next preview plays all the same.
    void cerrarSueltaLasBibliotecas_data()
    {
        QTest::addColumn<int>("forma");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("vídeo HEVC") << int(FormaDeMedio::hevcMov) << "IMG_0001.MOV";
        QTest::newRow("nota de voz AAC") << int(FormaDeMedio::aacM4a) << "Nota de voz 1.m4a";
    }

    void cerrarSueltaLasBibliotecas()
    {
        QFETCH(int, forma);
        QFETCH(QString, nombre);
        if (!sonido->motivoParaSaltar().isEmpty())
            QSKIP(qPrintable(sonido->motivoParaSaltar()));
        QVERIFY(QDir().mkpath(carpeta));
        const QString ruta = carpeta + "/" + nombre;
        const QString hecho = hacerMedio(FormaDeMedio(forma), ruta, 1.0);
        QVERIFY2(hecho.isEmpty(), qPrintable(hecho));
        const auto medio = MedioArchivo::porNombre(ruta);
        QVERIFY(medio);
        // The players of earlier cases let the pages go as they leave.
        QTRY_COMPARE(VistaMedioGrande::reproductoresSinSoltar(), 0);
        for (int vez = 1; vez <= 2; ++vez) {
            // The second time the thread that lets go is held busy: the
            // window's thread hands the release on and does none of it.
            QSemaphore dentro, retenido;
            const bool retener = vez == 2;
            const auto soltar = qScopeGuard([&retenido, retener] {
                if (retener && retenido.available() == 0)
                    retenido.release();
            });
            if (retener) {
                SegundoPlano::liberador().start([&dentro, &retenido] {
                    dentro.release();
                    retenido.acquire();
                });
                QVERIFY(dentro.tryAcquire(1, kEsperaMaxima));
            }
            auto v = std::make_unique<VistaMedioGrande>(*medio, [] {});
            v->resize(820, 620);
            v->show();
            QTRY_VERIFY(!v->cargando());
            QMediaPlayer *jugador = v->reproductor();
            QVERIFY(jugador);
            QTRY_VERIFY(jugador->duration() > 0);
            v->findChild<QToolButton *>("play")->click();
            QTRY_COMPARE(jugador->mediaStatus(), QMediaPlayer::EndOfMedia);
            QCOMPARE(jugador->error(), QMediaPlayer::NoError);
            const qint64 durante = paginasLimpiasKB("/libavcodec.so");
            QVERIFY2(durante > 0, "el decodificador no se ha cargado");
            const QPointer<QMediaPlayer> ido(jugador);
            const bool conSonido = jugador->audioOutput() != nullptr;
            v.reset();
            // A player with sound is kept, silent, until the sound server's
            // last answer to it can no longer come; one without goes at once.
            QCOMPARE(!ido, !conSonido);
            if (ido)
                QVERIFY(ido->audioOutput()->isMuted());
            QTRY_VERIFY(!ido);
            if (retener) {
                QCOMPARE(VistaMedioGrande::reproductoresSinSoltar(), 1);
                QVERIFY(paginasLimpiasKB("/libavcodec.so") > durante / 8);
                retenido.release();
            }
            QTRY_COMPARE(VistaMedioGrande::reproductoresSinSoltar(), 0);
            // A decoder thread still winding down may touch a page again,
            // which brings back its neighbours with it.
            const qint64 despues = paginasLimpiasKB("/libavcodec.so");
            QVERIFY2(despues <= durante / 8, qPrintable(QStringLiteral("%1 KB de %2").arg(despues).arg(durante)));
        }
    }

    // A file that cannot be played says so, in Spanish and why, in place of
    // the picture, with the controls off; what the name holds stays text.
    void noSeReproduce_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("contenido");   // empty: a movie of a codec nobody decodes; "fifo": a named pipe
        QTest::addColumn<bool>("existe");
        QTest::addColumn<QString>("texto");
        QTest::newRow("vídeo dañado") << "<b>v<i>.mov" << QByteArray("no es un vídeo") << true
                                      << "No se puede reproducir este vídeo: el archivo está dañado o no es un vídeo.";
        QTest::newRow("audio dañado") << "nota.m4a" << QByteArray(4096, 'x') << true
                                      << "No se puede reproducir este audio: el archivo está dañado o no es un audio.";
        QTest::newRow("sin descodificador") << "IMG_0003.mp4" << QByteArray() << true
                                            << "No se puede reproducir este vídeo: en este ordenador no hay "
                                               "descodificador para su formato.";
        QTest::newRow("ya no está") << "IMG_0004.MOV" << QByteArray() << false
                                    << "No se puede reproducir este vídeo: el archivo ya no está.";
        QTest::newRow("tubería") << "tubería.mov" << QByteArray("fifo") << true
                                 << "No se puede reproducir este vídeo: el archivo está dañado o no es un vídeo.";
    }

    void noSeReproduce()
    {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, contenido);
        QFETCH(bool, existe);
        QFETCH(QString, texto);
        const QString ruta = carpeta + "/" + nombre;
        QVERIFY(QDir().mkpath(carpeta));
        if (contenido == "fifo") {
            // Nobody ever writes into it: opening it to read would wait for ever.
            QVERIFY(mkfifo(QFile::encodeName(ruta).constData(), 0600) == 0);
        } else if (!contenido.isEmpty()) {
            banco->escribirFichero(ruta, contenido);
        } else if (existe) {
            const QString hecho = hacerMedio(FormaDeMedio::codecRaro, ruta);
            QVERIFY2(hecho.isEmpty(), qPrintable(hecho));
        }
        QCOMPARE(QFileInfo::exists(ruta), existe);
        VistaMedioGrande v(*MedioArchivo::porNombre(ruta), [] {});
        v.resize(820, 620);
        v.show();
        QTRY_VERIFY(!v.cargando());
        QVERIFY(v.reproductor());
        v.findChild<QToolButton *>("play")->click();
        QTRY_COMPARE(v.problemaDeReproduccion(), texto);
        auto *aviso = v.findChild<QLabel *>("noSeReproduce");
        QVERIFY(aviso->isVisible());
        QCOMPARE(aviso->textFormat(), Qt::PlainText);
        QCOMPARE(aviso->text(), texto);
        QVERIFY(!v.findChild<QToolButton *>("play")->isEnabled());
        QVERIFY(!v.findChild<QSlider *>("posicion")->isEnabled());
        if (auto *pantalla = v.findChild<QWidget *>("video"))
            QVERIFY(!pantalla->isVisible());
        if (existe && contenido.isEmpty())
            retratar(v, QStringLiteral("medio-no-se-reproduce"));
    }

    // Something that is no image, video or audio gets no player.
    void sinReproductor()
    {
        mezcla();
        MedioArchivo nada{QUrl::fromLocalFile(carpeta + "/c.png"), false, false, false, 0};
        VistaMedioGrande sinTipo(nada, [] {});
        QVERIFY(!sinTipo.reproductor());
        QVERIFY(sinTipo.problemaDeReproduccion().isEmpty());
        QCOMPARE(sinTipo.findChild<QLabel *>("medio")->text(), QStringLiteral("No se puede previsualizar"));
    }

    // The preview's copy never replaces a file of the same name.
    void guardarDesdeLaVista()
    {
        mezcla();
        const QString destino = banco->raiz() + "/destino/c.png";
        banco->escribirFichero(destino, "ya estaba");
        VistaMedioGrande v(*MedioArchivo::porNombre(carpeta + "/c.png"), [] {});
        v.show();
        elegidor->guardarEn = destino;
        v.guardar();
        QTRY_VERIFY(!v.fallo().isEmpty());
        QFile f(destino);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("ya estaba"));
        QVERIFY(escritorio->pedidos.isEmpty());

        const QString libre = banco->raiz() + "/destino/otra.png";
        elegidor->guardarEn = libre;
        v.guardar();
        QTRY_VERIFY(QFile::exists(libre));
        QTRY_COMPARE(escritorio->pedidos, QStringList{"mostrar " + libre});
        QVERIFY(v.fallo().isEmpty());
    }
};

QTEST_MAIN(PruebaMedios)
#include "tst_medios.moc"
