/*
 * Runs a screen-capture session and then the page built on it against a scripted video source, so
 * that searching, screenshots and recordings are tested without a camera or a phone. A test fills
 * the shared script, starts the session, waits through the event loop for the outcome, and then
 * compares messages, the files on disk, the desktop's requests and the calls the source logged.
 * The script must be set before the step that reads it, because the session works asynchronously.
 * A separate test checks the real Qt Multimedia format and suffix.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "EscritorioFalso.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "insight/CapturaPantalla.h"
#include "insight/CapturaQtMultimedia.h"
#include "insight/FuenteQtMultimedia.h"
#include "insight/FuenteVideo.h"
#include "insight/vistas/VistaPantalla.h"
#include "platform/Entorno.h"
#include "tasks/Diario.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeType>
#include <QMutex>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using Entradas = QList<EntradaVideo>;
// QTest columns and QFETCH go through the meta-type system, so a column's type has to be known to
// it.
Q_DECLARE_METATYPE(Entradas)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// What the fake source is told to do and what it saw; shared with the test,
// read once the session's own work is over.
struct Guion
{
    // FuenteFalsa takes this in its calls that read or log to the script. A test that reads the
    // log while the session may still be calling takes it too.
    QMutex cerrojo;
    // Read anew at each listing, so a test can change it between two searches of one live session.
    Entradas entradas;
    // When set, montar returns it and sends no picture.
    std::optional<QString> errorAlMontar;
    // When set, grabar returns it without keeping the path, so there is no recording left to stop.
    std::optional<QString> errorAlGrabar;
    // Empty means a good ending. It travels with the finished signal after the bytes are written,
    // so an error and a usable movie can arrive together.
    QString errorAlTerminar;
    QByteArray pelicula = "pelicula";      // what a recording writes before it ends
    // The suffix the recorder gives its movies: like a real one it adds it
    // to a name that lacks it and writes there, not where it was asked to.
    QString sufijoDelGrabador = QStringLiteral("mp4");
    // Calls in the order they came. A grabar that fails is still listed, but a pararGrabacion with
    // nothing to stop is not.
    QStringList llamadas;
    // Descriptions of the inputs that were tried, including those whose mounting failed.
    QStringList montadas;
};

// A screen that is a drawing: one picture at mounting, and movies that are a
// few bytes written when the recording stops.
class FuenteFalsa : public FuenteVideo
{
public:
    // The session owns the source outright, so the script is held by shared pointer: the test
    // keeps its own hold on it to steer and inspect.
    explicit FuenteFalsa(std::shared_ptr<Guion> g) : guion(std::move(g)) {}

    QList<EntradaVideo> entradas() override
    {
        QMutexLocker l(&guion->cerrojo);
        guion->llamadas << "entradas";
        return guion->entradas;
    }
    // Logs the attempt before it can fail, so the tests can tell an input that was never tried
    // from one that would not open.
    std::optional<QString> montar(const EntradaVideo &e) override
    {
        QMutexLocker l(&guion->cerrojo);
        guion->llamadas << "montar";
        guion->montadas << e.descripcion;
        if (guion->errorAlMontar)
            return guion->errorAlMontar;
        // The mutex is not recursive. It is released before the frame goes out, so whatever enviar
        // sets off can call the source again without deadlocking.
        l.unlock();
        enviar(pantalla());
        return std::nullopt;
    }
    void parar() override
    {
        QMutexLocker l(&guion->cerrojo);
        guion->llamadas << "parar";
    }
    // Only remembers the path; nothing is written until pararGrabacion. A file seen in the folder
    // while recording therefore comes from the session, not from this source.
    std::optional<QString> grabar(const QString &ruta) override
    {
        QMutexLocker l(&guion->cerrojo);
        guion->llamadas << "grabar";
        if (guion->errorAlGrabar)
            return guion->errorAlGrabar;
        destino = ruta;
        return std::nullopt;
    }
    void pararGrabacion() override
    {
        QMutexLocker l(&guion->cerrojo);
        // An empty path means no recording is open. Returning before the log entry lets a test
        // prove that no recording was stopped.
        if (destino.isEmpty())
            return;
        guion->llamadas << "pararGrabacion";
        // Taking the path and clearing it in one step makes a second stop do nothing, so the
        // finished signal goes out once per recording.
        QString real = std::exchange(destino, QString());
        // With suffix "mp4", "x.mp4" stays as it is; with "qt" it becomes "x.mp4.qt", a different
        // file from the one the session asked for.
        if (!real.endsWith(QLatin1Char('.') + guion->sufijoDelGrabador))
            real += QLatin1Char('.') + guion->sufijoDelGrabador;
        // Opening creates the file if it is missing, so an empty pelicula still leaves a file of
        // zero bytes. Append keeps whatever the file already holds instead of truncating it.
        QFile f(real);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(guion->pelicula);
        const QString error = guion->errorAlTerminar;
        // Slots connected directly run inside the emit and may call back into this source, so the
        // lock must be gone by then.
        l.unlock();
        // Reports the path really written, which is how the session can learn about an added
        // suffix.
        Q_EMIT grabacionTerminada(error, real);
    }
    QString extension() override { return QStringLiteral("mp4"); }

    // Static so that a test can compare a saved screenshot with the drawing without having a
    // source at hand.
    static QImage pantalla()
    {
        QImage i(180, 390, QImage::Format_RGB32);
        i.fill(QColor(20, 30, 60));
        QPainter p(&i);
        p.fillRect(QRect(12, 40, 156, 60), QColor(90, 160, 240));
        p.fillRect(QRect(12, 120, 70, 70), QColor(240, 140, 60));
        p.fillRect(QRect(98, 120, 70, 70), QColor(60, 200, 120));
        return i;
    }

private:
    std::shared_ptr<Guion> guion;
    QString destino;
};

// Stands first in the mixed lists, so picking an input by position instead of by name would be
// caught.
const EntradaVideo kWebcam{"/dev/video0", "Integrated Camera: Integrated C"};
const EntradaVideo kIPhone{"/dev/video2", "iPhone de Ana"};
// Has no "iPhone" in its description, so only the expected name can select it.
const EntradaVideo kPorNombre{"/dev/video4", "Pantalla de Teléfono Rojo"};

// A folder that does not exist also gives an empty list, so callers can use this to check that
// nothing was written. The order by name makes whole lists comparable.
QStringList ficheros(const QString &carpeta)
{
    return QDir(carpeta).entryList(QDir::Files, QDir::Name);
}

} // namespace

// QTest calls initTestCase and cleanupTestCase once, and init and cleanup around each test and
// each data row. The bench therefore lasts for the whole run, while the script, the fake desktop
// and the clock are fresh every time. A slot ending in _data supplies the rows for the slot of the
// same name.
class PruebaCapturaPantalla : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Its pedidos list holds what the desktop was asked to do, such as "mostrar " followed by a
    // path.
    std::shared_ptr<EscritorioFalso> escritorio;
    std::shared_ptr<Guion> guion;

    // Not connected yet: the source hears nothing until the test starts a search. It binds to the
    // current script, so init must have run.
    std::unique_ptr<CapturaPantalla> nueva()
    {
        return std::make_unique<CapturaPantalla>(std::make_unique<FuenteFalsa>(guion));
    }

    // A session showing the iPhone's picture.
    std::unique_ptr<CapturaPantalla> conectada()
    {
        // Overwrites the script's inputs; a test that needs others has to set them after this
        // call.
        guion->entradas = {kWebcam, kIPhone};
        auto c = nueva();
        c->buscarIPhone(QStringLiteral("iPhone"));
        // Waits for the picture as well as for availability, since screenshots need a frame.
        // QVERIFY cannot be used here: it leaves the function with a bare return, and this one
        // returns a value.
        if (!esperar([&] { return c->disponible() && !c->fotograma().isNull(); }))
            qFatal("la sesión falsa no llegó a conectar");
        return c;
    }

    // Lies under the bench's root, and init deletes it before each test.
    QString carpeta() const { return banco->raiz() + QStringLiteral("/Capturas de pantalla"); }

private Q_SLOTS:
    void initTestCase()
    {
        Tema::aplicar(*qApp);
        banco = std::make_unique<Banco>();
    }

    void cleanupTestCase() { banco.reset(); }

    void init()
    {
        guion = std::make_shared<Guion>();
        escritorio = EscritorioFalso::instalar();
        // A frozen clock makes file names predictable: this instant appears as "2026-03-07
        // 09.05.02". It also makes captures within one test compete for the same name, which the
        // collision tests rely on.
        Entorno::ponerReloj([] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2)); });
        // Tests count the files in this folder, so leftovers from an earlier row would spoil the
        // counts.
        QDir(carpeta()).removeRecursively();
    }

    // These replacements are global to the process. QTest runs this after a failed test too, so
    // the next one does not inherit a fake desktop, clock or factory.
    void cleanup()
    {
        Escritorio::poner(nullptr);
        Entorno::ponerReloj(nullptr);
        CapturaPantalla::ponerFabrica(nullptr);
    }

    void elegir_data()
    {
        QTest::addColumn<Entradas>("entradas");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QString>("elegida");   // empty: none
        QTest::newRow("el iPhone entre cámaras") << Entradas{kWebcam, kIPhone} << "iPhone" << kIPhone.id;
        QTest::newRow("mayúsculas dan igual") << Entradas{kWebcam, {"v", "IPHONE 15"}} << "Ana" << "v";
        // Also covers case: "teléfono rojo" has to find "Teléfono Rojo", and that match wins
        // although the other input says iPhone.
        QTest::newRow("por el nombre esperado, aunque venga antes del que dice iphone")
            << Entradas{kPorNombre, kIPhone} << "teléfono rojo" << kPorNombre.id;
        QTest::newRow("solo una webcam: ninguna") << Entradas{kWebcam} << "iPhone de Ana" << "";
        QTest::newRow("sin entradas") << Entradas{} << "iPhone" << "";
        QTest::newRow("nombre esperado vacío no vale por cualquiera") << Entradas{kWebcam} << "" << "";
        // Both entries have the same id, so the row only asks that a duplicate does not make the
        // choice fail.
        QTest::newRow("repetida en la lista") << Entradas{kIPhone, kIPhone} << "iPhone" << kIPhone.id;
        // The letter "a" occurs inside "Integrated" and "Camera", but not as a word of its own, so
        // a search for a bare substring would wrongly pick the webcam.
        QTest::newRow("un nombre corto dentro de otra palabra no vale") << Entradas{kWebcam} << "A" << "";
        // "HD" is a whole word here and still must not match, because the description is that of a
        // webcam. The later row with "Receptor: HD" shows the same name being accepted when
        // nothing else speaks of a camera.
        QTest::newRow("un nombre que es palabra de cámaras no vale")
            << Entradas{{"/dev/video1", "HD Pro Webcam C920"}} << "HD" << "";
        QTest::newRow("una cámara que se llama como el iPhone tampoco")
            << Entradas{{"/dev/video1", "Rojo USB Camera"}} << "Rojo" << "";
        QTest::newRow("iphone dentro de otra palabra no vale")
            << Entradas{{"/dev/video1", "NoiPhoneCam"}} << "Ana" << "";
        QTest::newRow("el nombre entero como palabra, tras la webcam")
            << Entradas{kWebcam, {"/dev/video9", "Receptor: HD"}} << "HD" << "/dev/video9";
        // "Rojizo" shares its first three letters with "Rojo". The first word matching is not
        // enough; the whole name has to be there.
        QTest::newRow("el nombre a medias no vale") << Entradas{{"/dev/video9", "Teléfono Rojizo"}} << "Teléfono Rojo"
                                                     << "";
        // The expected name is absent, so the match rests on "iPhone" alone, standing as a word
        // between a space and a parenthesis.
        QTest::newRow("la palabra iPhone en un receptor") << Entradas{kWebcam, {"/dev/video9", "UxPlay: iPhone (AirPlay)"}}
                                                          << "Teléfono" << "/dev/video9";
        QTest::newRow("nombre esperado de solo blancos no vale") << Entradas{kWebcam} << "  " << "";
    }

    void elegir()
    {
        QFETCH(Entradas, entradas);
        QFETCH(QString, esperado);
        QFETCH(QString, elegida);
        const auto r = CapturaPantalla::elegir(entradas, esperado);
        // No choice becomes an empty string, the same form the data rows use for none.
        QCOMPARE(r ? r->id : QString(), elegida);
    }

    void busqueda_data()
    {
        QTest::addColumn<Entradas>("entradas");
        QTest::addColumn<std::optional<QString>>("errorAlMontar");
        QTest::addColumn<bool>("disponible");
        QTest::addColumn<std::optional<QString>>("mensaje");
        QTest::addColumn<QStringList>("montadas");
        QTest::newRow("encuentra el iPhone") << Entradas{kWebcam, kIPhone} << std::optional<QString>() << true
                                             << std::optional<QString>() << QStringList{kIPhone.descripcion};
        QTest::newRow("solo una webcam: no se muestra")
            << Entradas{kWebcam} << std::optional<QString>() << false << std::optional(CapturaPantalla::kNoLaVeo)
            << QStringList{};
        QTest::newRow("ninguna entrada") << Entradas{} << std::optional<QString>() << false
                                         << std::optional(CapturaPantalla::kNoLaVeo) << QStringList{};
        // The input is recognised and tried once, so it appears in montadas, and the source's own
        // reason is appended to the message.
        QTest::newRow("no se puede abrir")
            << Entradas{kIPhone} << std::optional<QString>("Dispositivo ocupado") << false
            << std::optional(CapturaPantalla::kNoPudeConectar + "Dispositivo ocupado") << QStringList{kIPhone.descripcion};
    }

    void busqueda()
    {
        QFETCH(Entradas, entradas);
        QFETCH(std::optional<QString>, errorAlMontar);
        QFETCH(bool, disponible);
        QFETCH(std::optional<QString>, mensaje);
        QFETCH(QStringList, montadas);
        guion->entradas = entradas;
        guion->errorAlMontar = errorAlMontar;
        auto c = nueva();
        c->buscarIPhone(QStringLiteral("iPhone de Ana"));
        // Checked before the event loop has run again: the call itself must set the searching
        // state and its message, and the outcome comes later.
        QVERIFY(c->buscando());
        QCOMPARE(c->mensaje(), std::optional(CapturaPantalla::kBuscando));
        QTRY_VERIFY(!c->buscando());
        QCOMPARE(c->disponible(), disponible);
        QCOMPARE(c->mensaje(), mensaje);
        QMutexLocker l(&guion->cerrojo);
        // Compares the whole list, so mounting the webcam as well, or the same input twice, would
        // fail too.
        QCOMPARE(guion->montadas, montadas);
    }

    void unaBusquedaFallidaTrasConectar()
    {
        auto c = conectada();
        // The phone disappears from the list while its picture is still on show.
        guion->entradas = {kWebcam};
        c->buscarIPhone(QStringLiteral("iPhone"));
        // Still showing until the outcome says otherwise.
        QVERIFY(c->disponible());
        QTRY_VERIFY(!c->buscando());
        QVERIFY(!c->disponible());
        // The old frame has to go as well, or a stale picture could still be captured after the
        // phone is gone.
        QVERIFY(c->fotograma().isNull());
    }

    void capturasDelMismoSegundoNoSePisan()
    {
        auto c = conectada();
        QDir().mkpath(carpeta());
        // Occupies the plain name for the frozen instant, so the two captures must move on to
        // "(2)" and "(3)".
        QFile previa(carpeta() + "/Pantalla 2026-03-07 09.05.02.png");
        QVERIFY(previa.open(QIODevice::WriteOnly));
        previa.write("de antes");
        previa.close();

        QStringList guardadas;
        // The second capture is asked for without waiting for the first, so both compete for a
        // free name at the same time. A failure would show up as "nada".
        for (int i = 0; i < 2; ++i)
            c->hacerCaptura(carpeta(), [&](const std::optional<QString> &r) { guardadas << r.value_or("nada"); });
        QTRY_COMPARE(guardadas.size(), 2);
        // The two callbacks may finish in either order.
        guardadas.sort();
        QCOMPARE(guardadas, (QStringList{carpeta() + "/Pantalla 2026-03-07 09.05.02 (2).png",
                                         carpeta() + "/Pantalla 2026-03-07 09.05.02 (3).png"}));
        // Its old content proves that the plain name was passed over and not overwritten.
        QVERIFY(previa.open(QIODevice::ReadOnly));
        QCOMPARE(previa.readAll(), QByteArray("de antes"));
        for (const QString &g : guardadas) {
            const QImage leida(g);
            QCOMPARE(leida.size(), FuenteFalsa::pantalla().size());
            // The point (20, 50) lies in the drawing's first rectangle, which starts at (12, 40)
            // and measures 156 by 60. PNG loses nothing, so the colour must match exactly.
            QCOMPARE(leida.pixelColor(20, 50), QColor(90, 160, 240));
        }
    }

    void capturaQueNoSePuede_data()
    {
        QTest::addColumn<bool>("conectar");
        QTest::addColumn<bool>("carpetaImposible");
        QTest::newRow("sin imagen") << false << false;
        QTest::newRow("carpeta que no se puede crear") << true << true;
    }

    void capturaQueNoSePuede()
    {
        QFETCH(bool, conectar);
        QFETCH(bool, carpetaImposible);
        auto c = conectar ? conectada() : nueva();
        // A file where the folder should go: nothing can be written below it.
        QString destino = carpeta();
        if (carpetaImposible) {
            QFile tapon(banco->raiz() + "/tapon");
            QVERIFY(tapon.open(QIODevice::WriteOnly));
            destino = tapon.fileName() + "/Capturas de pantalla";
        }
        // The outer optional tells whether the callback has run, the inner one is its answer. A
        // plain optional could not tell "not called yet" from "called with a failure".
        std::optional<std::optional<QString>> resultado;
        c->hacerCaptura(destino, [&](const std::optional<QString> &r) { resultado = r; });
        QTRY_VERIFY(resultado.has_value());
        QCOMPARE(*resultado, std::nullopt);
        QVERIFY(ficheros(destino).isEmpty());
    }

    void grabacion_data()
    {
        QTest::addColumn<std::optional<QString>>("errorAlGrabar");
        QTest::addColumn<QString>("errorAlTerminar");
        QTest::addColumn<QByteArray>("pelicula");
        QTest::addColumn<QString>("fallo");        // empty: none
        QTest::addColumn<bool>("mostrada");
        QTest::addColumn<QStringList>("quedan");
        QTest::addColumn<QString>("sufijo");      // the recorder's own
        const QString nombre = "Grabación 2026-03-07 09.05.02.mp4";
        QTest::newRow("termina bien") << std::optional<QString>() << "" << QByteArray("pelicula") << "" << true
                                      << QStringList{nombre} << "mp4";
        // A movie with bytes in it is kept and shown even though the recorder complained; the
        // failure is reported besides.
        QTest::newRow("termina con error pero hay vídeo")
            << std::optional<QString>() << "Disco lleno" << QByteArray("pelicula")
            << CapturaPantalla::kNoSePudoGrabar + "Disco lleno" << true << QStringList{nombre} << "mp4";
        QTest::newRow("termina con error y sin nada")
            << std::optional<QString>() << "Formato no admitido" << QByteArray()
            << CapturaPantalla::kNoSePudoGrabar + "Formato no admitido" << false << QStringList{} << "mp4";
        // The source leaves a file of zero bytes here. The session must call that a failure and
        // remove the file.
        QTest::newRow("termina sin error pero vacía")
            << std::optional<QString>() << "" << QByteArray() << CapturaPantalla::kNoSePudoGrabar + "el vídeo quedó vacío."
            << false << QStringList{} << "mp4";
        // Only the recorder's file may remain: the name the session reserved, ending in plain
        // ".mp4", has to be cleared away.
        QTest::newRow("el grabador añade su sufijo: cuenta lo que escribió")
            << std::optional<QString>() << "" << QByteArray("pelicula") << "" << true
            << QStringList{"Grabación 2026-03-07 09.05.02.mp4.qt"} << "qt";
        QTest::newRow("el grabador añade su sufijo y no escribe nada")
            << std::optional<QString>() << "" << QByteArray() << CapturaPantalla::kNoSePudoGrabar + "el vídeo quedó vacío."
            << false << QStringList{} << "qt";
        // The test does not call pararGrabacion for this row, so the session must leave the
        // recording state by itself and leave no file behind.
        QTest::newRow("no llega a empezar")
            << std::optional<QString>("sin codificador") << "" << QByteArray()
            << CapturaPantalla::kNoSePudoGrabar + "sin codificador" << false << QStringList{} << "mp4";
    }

    void grabacion()
    {
        QFETCH(std::optional<QString>, errorAlGrabar);
        QFETCH(QString, errorAlTerminar);
        QFETCH(QByteArray, pelicula);
        QFETCH(QString, fallo);
        QFETCH(bool, mostrada);
        QFETCH(QStringList, quedan);
        QFETCH(QString, sufijo);
        guion->errorAlGrabar = errorAlGrabar;
        guion->sufijoDelGrabador = sufijo;
        guion->errorAlTerminar = errorAlTerminar;
        guion->pelicula = pelicula;
        auto c = conectada();
        QSignalSpy fallos(c.get(), &CapturaPantalla::fallo);
        c->empezarAGrabar(carpeta());
        // True as soon as the call returns, even in the row where the source later refuses to
        // start.
        QVERIFY(c->grabando());
        if (!errorAlGrabar) {
            // The fake has written nothing yet, so this one file is the name reserved by the
            // session. Waiting for it keeps the stop from arriving before the recording has been
            // set up.
            QTRY_COMPARE(ficheros(carpeta()).size(), 1);
            c->pararGrabacion();
        }
        QTRY_VERIFY(!c->grabando());
        // Exactly one signal per failure: a repeated report would also fail here.
        QCOMPARE(fallos.size(), fallo.isEmpty() ? 0 : 1);
        if (!fallo.isEmpty())
            QCOMPARE(fallos.first().first().toString(), fallo);
        QCOMPARE(ficheros(carpeta()), quedan);
        QCOMPARE(escritorio->pedidos,
                 mostrada ? QStringList{"mostrar " + carpeta() + "/" + quedan.value(0)} : QStringList{});
    }

    void grabacionesDelMismoSegundo()
    {
        auto c = conectada();
        for (int i = 0; i < 2; ++i) {
            c->empezarAGrabar(carpeta());
            // The first movie stays in the folder, so the count is 1 in the first round and 2 in
            // the second, once the new name is reserved.
            QTRY_COMPARE(ficheros(carpeta()).size(), i + 1);
            c->pararGrabacion();
            QTRY_VERIFY(!c->grabando());
        }
        // "(2)" comes first because the names part at a space against a dot, and the space sorts
        // lower.
        QCOMPARE(ficheros(carpeta()),
                 (QStringList{"Grabación 2026-03-07 09.05.02 (2).mp4", "Grabación 2026-03-07 09.05.02.mp4"}));
    }

    void grabarSinImagenOYaGrabandoNoHaceNada()
    {
        auto c = nueva();
        c->empezarAGrabar(carpeta());
        QVERIFY(!c->grabando());
        // A refused recording must not even create the folder.
        QVERIFY(!QDir(carpeta()).exists());
        c->pararGrabacion();
        auto d = conectada();
        d->empezarAGrabar(carpeta());
        d->empezarAGrabar(carpeta());
        QTRY_COMPARE(ficheros(carpeta()).size(), 1);
        // Gives a wrongly accepted second request time to reach the source before the log is read.
        QTest::qWait(50);
        // Declared after both sessions, so it is released before they are destroyed; the source's
        // methods take this same mutex.
        QMutexLocker l(&guion->cerrojo);
        QCOMPARE(guion->llamadas.count("grabar"), 1);
        // The second request must not have ended the first recording either. Both sessions write
        // to this log, so the earlier stop without a recording is covered too.
        QVERIFY(!guion->llamadas.contains("pararGrabacion"));
    }

    // The desktop's recorder writes MPEG-4 under the name the session
    // reserved: a recorder adds its own suffix to a name that lacks it.
    void elGrabadorDelEscritorioUsaElNombreReservado()
    {
        QMediaFormat formato = CapturaQtMultimedia::formatoDeGrabacion();
        FuenteQtMultimedia fuente;
        const QString sufijo = formato.mimeType().preferredSuffix();
        // Holds on any back-end: a format whose MIME type offers no suffix falls back to "mp4".
        QCOMPARE(fuente.extension(), sufijo.isEmpty() ? QStringLiteral("mp4") : sufijo);
        // An empty codec list means MPEG-4 video cannot be encoded here, so the stricter checks
        // below would say nothing about the code.
        if (QMediaFormat(QMediaFormat::MPEG4).supportedVideoCodecs(QMediaFormat::Encode).isEmpty())
            QSKIP("this back-end writes no MPEG-4 video");
        QCOMPARE(formato.fileFormat(), QMediaFormat::MPEG4);
        QCOMPARE(fuente.extension(), QStringLiteral("mp4"));
        // H.264 is demanded only where the back-end can encode it in this format.
        if (formato.supportedVideoCodecs(QMediaFormat::Encode).contains(QMediaFormat::VideoCodec::H264))
            QCOMPARE(formato.videoCodec(), QMediaFormat::VideoCodec::H264);
    }

    // --- The page ---------------------------------------------------------------

    void pagina()
    {
        // Stays in force for the whole test, so a layout that reaches a negative size at one of
        // the window sizes below makes it fail.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes")));
        Llavero::ponerAlmacen(std::make_shared<AlmacenEnMemoria>());
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({});
        auto m = std::make_unique<Modelo>();
        // Nothing here asks for a search, so the spy is attached right after construction to catch
        // the model's first one. The page is built once that has ended.
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        QVERIFY(esperar(espia));

        auto g = guion;
        g->entradas = {kWebcam};
        // Must be installed before the page exists, since this is how the page's own session gets
        // the fake source. The lambda holds its own share of the script.
        CapturaPantalla::ponerFabrica([g] { return std::make_unique<FuenteFalsa>(g); });
        VistaPantalla p(*m);
        p.resize(940, 620);
        p.show();
        auto *pila = p.findChild<QStackedWidget *>();
        auto *mensaje = p.findChild<QLabel *>("mensaje");
        QCOMPARE(pila->currentWidget()->objectName(), "eleccion");
        // isVisible is true only when all the parents are shown, so these checks mean something
        // only after p.show().
        QVERIFY(!mensaje->isVisible());
        QVERIFY(!p.findChild<QPushButton *>("hacerCaptura")->isVisible());
        // What the route needs here: no camera permission exists on this desktop.
        QCOMPARE(p.findChild<QLabel *>("comoVerla")->text(), VistaPantalla::kComoVerla);
        QVERIFY(!VistaPantalla::kComoVerla.contains(QStringLiteral("permiso de cámara")));
        QVERIFY(VistaPantalla::kComoVerla.contains(QStringLiteral("entrada de vídeo con el nombre del iPhone")));

        // Only a webcam: the page says so and shows no picture.
        p.findChild<QPushButton *>("verAquiDentro")->click();
        QTRY_VERIFY(!p.captura().buscando());
        QCOMPARE(pila->currentWidget()->objectName(), "eleccion");
        QVERIFY(mensaje->isVisible());
        QCOMPARE(mensaje->text(), CapturaPantalla::kNoLaVeo);
        QTest::qWait(20);
        p.grab().save(Capturas::ruta(QStringLiteral("brezal-pantalla-sin-iphone.png")));
        // The width goes into the file name, so the two sizes do not overwrite each other or the
        // first picture.
        for (const QSize t : {QSize(940, 700), QSize(1400, 1000)}) {
            p.resize(t);
            // A resize may take effect late; grabbing before the size is reached would save the
            // wrong layout.
            QTRY_COMPARE(p.size(), t);
            p.grab().save(Capturas::ruta(QStringLiteral("brezal-pantalla-sin-iphone-%1.png").arg(t.width())));
        }
        p.resize(940, 620);

        // The same page searches again after its failure, so the earlier message has to disappear.
        g->entradas = {kWebcam, kIPhone};
        p.findChild<QPushButton *>("verAquiDentro")->click();
        QTRY_COMPARE(pila->currentWidget()->objectName(), "enVivo");
        QTRY_VERIFY(!p.captura().fotograma().isNull());
        QVERIFY(!mensaje->isVisible());
        QVERIFY(p.findChild<QPushButton *>("grabar")->isVisible());
        QVERIFY(!p.findChild<QPushButton *>("pararGrabacion")->isVisible());

        // The screenshot lands in the device folder and is shown there.
        QDir(p.carpetaPantalla()).removeRecursively();
        // The device folder has just been emptied, so the name checked below has no number after
        // it.
        p.findChild<QPushButton *>("hacerCaptura")->click();
        QTRY_COMPARE(p.aviso(), std::optional<QString>("Captura guardada."));
        const QString captura = p.carpetaPantalla() + "/Pantalla 2026-03-07 09.05.02.png";
        QVERIFY(QFile::exists(captura));
        QCOMPARE(escritorio->pedidos, QStringList{"mostrar " + captura});
        // Clears the screenshot's notice, so the text found after the recording can only be the
        // recording's own.
        p.ponerAviso(std::nullopt);

        p.findChild<QPushButton *>("grabar")->click();
        // Checked without waiting: the buttons must swap within the click.
        QVERIFY(p.findChild<QPushButton *>("pararGrabacion")->isVisible());
        QVERIFY(p.findChild<QWidget *>("grabando")->isVisible());
        // Being visible is not enough; the layout must also give the mark some width.
        QVERIFY(p.findChild<QWidget *>("grabando")->width() > 40);
        QVERIFY(!p.findChild<QPushButton *>("grabar")->isVisible());
        p.grab().save(Capturas::ruta(QStringLiteral("brezal-pantalla.png")));

        // A failed recording is said in the page's alert.
        g->errorAlTerminar = QStringLiteral("Disco lleno");
        // Lets the session reach the source's grabar first, because the fake ignores a stop that
        // comes before it has a path.
        QTest::qWait(50);
        p.findChild<QPushButton *>("pararGrabacion")->click();
        QTRY_VERIFY(!p.captura().grabando());
        QCOMPARE(p.aviso(), std::optional(CapturaPantalla::kNoSePudoGrabar + "Disco lleno"));
        auto *alerta = p.findChild<QMessageBox *>();
        QVERIFY(alerta);
        QCOMPARE(alerta->text(), CapturaPantalla::kNoSePudoGrabar + "Disco lleno");

        // Leaving the page stops the picture.
        p.hide();
        // The lock is taken afresh at each try and dropped between tries. Holding it throughout
        // would block the very call to parar that is awaited.
        QTRY_VERIFY([&] {
            QMutexLocker l(&g->cerrojo);
            return g->llamadas.contains("parar");
        }());
        m.reset();
        // The key store and the journal are global too and cleanup does not touch them, so this
        // test puts them back itself.
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
    }
};

// Supplies a main with an application object, which the widgets and the event loop need. The moc
// file is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(PruebaCapturaPantalla)
#include "tst_capturapantalla.moc"
