/*
 * Shows, photographs and records the screen of an iPhone that appears as a video input. The video
 * source lives on its own thread: requests are posted to it in order through enElHilo, and results
 * come back to this object's thread as signals of the source or as functions carried by
 * PuenteCaptura. A search must succeed before a screenshot or a recording gives anything.
 * Screenshots are written on Qt's thread pool instead, and both kinds of file first reserve a free
 * name on disk.
 */
#include "insight/CapturaPantalla.h"

#include "insight/FuenteQtMultimedia.h"
#include "platform/Entorno.h"
#include "platform/Escritorio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>

namespace {

CapturaPantalla::Fabrica &fabricaActual()
{
    static CapturaPantalla::Fabrica f;
    return f;
}

std::unique_ptr<FuenteVideo> fuenteNueva()
{
    if (fabricaActual())
        return fabricaActual()();
    return std::make_unique<FuenteQtMultimedia>();
}

// Dots separate the time's parts because Windows file names cannot hold a colon. Two files made in
// the same second get equal stamps, which reservarNombre tells apart.
QString sello()
{
    return Entorno::ahora().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

} // namespace

// Lives on the worker beside the source: what the worker hands back travels
// as its signal, so it is dropped, not run, once the session is gone.
class PuenteCaptura : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void volver(std::function<void()> trabajo);
};

const QString CapturaPantalla::kBuscando = QStringLiteral("Buscando la pantalla del iPhone…");
const QString CapturaPantalla::kNoLaVeo = QStringLiteral(
    "No hay ninguna entrada de vídeo con el nombre del iPhone, y otra cámara no la muestro. Por el cable USB el iPhone "
    "no se ve como cámara: duplica su pantalla en un receptor que la ofrezca como cámara virtual (v4l2loopback) con "
    "«iPhone» o el nombre del iPhone en su nombre, y pulsa de nuevo.");
const QString CapturaPantalla::kNoPudeConectar = QStringLiteral("No pude conectar: ");
const QString CapturaPantalla::kNoSePudoGrabar = QStringLiteral("No se pudo grabar el vídeo: ");

CapturaPantalla::CapturaPantalla(QObject *padre) : CapturaPantalla(fuenteNueva(), padre) {}

CapturaPantalla::CapturaPantalla(std::unique_ptr<FuenteVideo> nueva, QObject *padre) : QObject(padre)
{
    qRegisterMetaType<std::function<void()>>();
    // Given no parent because the thread outlives this object: it is left to finish closing the
    // source after the destructor returns.
    hilo = new QThread;
    hilo->setObjectName(QStringLiteral("captura"));
    fuente = nueva.release();
    puente = new PuenteCaptura;
    // As a child of the source, the bridge moves to the worker with it and is deleted with it.
    puente->setParent(fuente);
    fuente->moveToThread(hilo);
    connect(puente, &PuenteCaptura::volver, this, [](const std::function<void()> &t) { t(); });

    connect(fuente, &FuenteVideo::fotograma, this, [this](const QImage &imagen) {
        ultimo = imagen;
        fuente->fotogramaTomado();
        Q_EMIT fotogramaNuevo();
    });
    connect(fuente, &FuenteVideo::grabacionTerminada, this, &CapturaPantalla::terminoLaGrabacion);
    // Dropping the last frame keeps hacerCaptura from saving a stale picture. A recording under
    // way is ended by terminoLaGrabacion, not here.
    connect(fuente, &FuenteVideo::perdida, this, [this](const QString &motivo) {
        estaDisponible = false;
        frase = kNoPudeConectar + motivo;
        ultimo = QImage();
        Q_EMIT cambiado();
    });
    // The thread ends when the source has gone, and then goes itself.
    connect(fuente, &QObject::destroyed, hilo, &QThread::quit, Qt::DirectConnection);
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo->start();
}

CapturaPantalla::~CapturaPantalla()
{
    // No wait here: a recording is let end and its file closed on the
    // worker, which then stops by itself.
    FuenteVideo *f = fuente;
    // The job captures the pointer and not this object, which will be gone when it runs. Being
    // queued, it follows the jobs already posted.
    QMetaObject::invokeMethod(f, [f] { f->cerrar(); }, Qt::QueuedConnection);
}

void CapturaPantalla::ponerFabrica(Fabrica fabrica)
{
    fabricaActual() = std::move(fabrica);
}

void CapturaPantalla::enElHilo(std::function<void()> trabajo)
{
    QMetaObject::invokeMethod(fuente, std::move(trabajo), Qt::QueuedConnection);
}

// Finds the name as a whole word, ignoring case. With "cam" in "Webcam Cam" the hit at 3 follows a
// letter and is refused; the search resumes at 4, and the hit at 7 has a space before it and the
// end after it.
bool CapturaPantalla::nombraA(const QString &descripcion, const QString &nombre)
{
    const QString buscado = nombre.trimmed();
    if (buscado.isEmpty())
        return false;
    for (qsizetype desde = 0;;) {
        const qsizetype i = descripcion.indexOf(buscado, desde, Qt::CaseInsensitive);
        if (i < 0)
            return false;
        const qsizetype fin = i + buscado.size();
        const bool empiezaPalabra = i == 0 || !descripcion.at(i - 1).isLetterOrNumber();
        const bool acabaPalabra = fin >= descripcion.size() || !descripcion.at(fin).isLetterOrNumber();
        if (empiezaPalabra && acabaPalabra)
            return true;
        desde = i + 1;
    }
}

std::optional<EntradaVideo> CapturaPantalla::elegir(const QList<EntradaVideo> &entradas, const QString &nombreEsperado)
{
    // Inside another word a short name is in nearly every camera's ("A" in
    // "Integrated Camera"), and a name that is a word cameras are named with
    // ("HD", "USB") would pick the webcam: a camera is taken by the device's
    // name only when its own name does not say it is a camera.
    static const QStringList deCamara{QStringLiteral("camera"), QStringLiteral("cámara"), QStringLiteral("camara"),
                                      QStringLiteral("webcam"), QStringLiteral("cam")};
    // The first input that passes wins, in list order. The iPhone test comes before the camera
    // words, so "iPhone Camera" is taken; for a device called "HD", "HD Webcam" is skipped and "HD
    // Loopback" is taken.
    for (const EntradaVideo &e : entradas) {
        if (nombraA(e.descripcion, QStringLiteral("iPhone")))
            return e;
        const bool diceCamara = std::any_of(deCamara.cbegin(), deCamara.cend(),
                                            [&](const QString &w) { return nombraA(e.descripcion, w); });
        if (!diceCamara && nombraA(e.descripcion, nombreEsperado))
            return e;
    }
    return std::nullopt;
}

// Claims a free file name by creating the file, empty, and returns its path; the caller must fill
// it or remove it. Taken names are numbered from 2: "base.png", then "base (2).png".
std::optional<QString> CapturaPantalla::reservarNombre(const QString &carpeta, const QString &base,
                                                       const QString &extension)
{
    const QDir dir(carpeta);
    for (int n = 1; n < 10000; ++n) {
        const QString nombre = n == 1 ? base : base + QStringLiteral(" (%1)").arg(n);
        QFile f(dir.filePath(nombre + QLatin1Char('.') + extension));
        // NewOnly fails when the name is taken, also by a file made just now.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return f.fileName();
        // Opening failed though no such file exists, so the name was not the obstacle and another
        // number would not help.
        if (!f.exists())
            return std::nullopt;
    }
    return std::nullopt;
}

void CapturaPantalla::buscarIPhone(const QString &nombreEsperado)
{
    estaBuscando = true;
    frase = kBuscando;
    Q_EMIT cambiado();
    FuenteVideo *f = fuente;
    PuenteCaptura *puente = this->puente;
    // On the worker, this object is merely carried into the functions sent back; the source and
    // the bridge are used through copied pointers, because the object may be destroyed meanwhile.
    enElHilo([this, f, puente, nombreEsperado] {
        if (const std::optional<QString> falta = f->impedimento()) {
            const QString texto = kNoPudeConectar + *falta;
            Q_EMIT puente->volver([this, texto] { terminoLaBusqueda(false, texto); });
            return;
        }
        const std::optional<EntradaVideo> elegida = elegir(f->entradas(), nombreEsperado);
        if (!elegida) {
            Q_EMIT puente->volver([this] { terminoLaBusqueda(false, kNoLaVeo); });
            return;
        }
        const std::optional<QString> error = f->montar(*elegida);
        if (error) {
            const QString texto = kNoPudeConectar + *error;
            Q_EMIT puente->volver([this, texto] { terminoLaBusqueda(false, texto); });
            return;
        }
        Q_EMIT puente->volver([this] { terminoLaBusqueda(true, std::nullopt); });
    });
}

// On success the frame stays, since the source may have delivered one before this result, and the
// empty text clears the searching phrase.
void CapturaPantalla::terminoLaBusqueda(bool bien, std::optional<QString> texto)
{
    estaBuscando = false;
    estaDisponible = bien;
    frase = std::move(texto);
    if (!bien)
        ultimo = QImage();
    Q_EMIT cambiado();
}

void CapturaPantalla::parar()
{
    FuenteVideo *f = fuente;
    enElHilo([f] { f->parar(); });
}

void CapturaPantalla::hacerCaptura(const QString &carpeta, std::function<void(const std::optional<QString> &)> hecho)
{
    auto *vigia = new QFutureWatcher<std::optional<QString>>(this);
    // Connected before the future is set, so that even a job that ends at once is noticed. The
    // callback runs on this object's thread, and not at all if the object goes first.
    connect(vigia, &QFutureWatcherBase::finished, this, [vigia, hecho = std::move(hecho)] {
        if (hecho)
            hecho(vigia->result());
        vigia->deleteLater();
    });
    // Copying a QImage shares its pixels, and later frames replace ultimo without touching this
    // copy. With no screen, the null image makes the job report that nothing was saved.
    const QImage imagen = estaDisponible ? ultimo : QImage();
    const QString base = QStringLiteral("Pantalla ") + sello();
    vigia->setFuture(QtConcurrent::run([imagen, carpeta, base]() -> std::optional<QString> {
        if (imagen.isNull())
            return std::nullopt;
        QDir().mkpath(carpeta);
        const std::optional<QString> ruta = reservarNombre(carpeta, base, QStringLiteral("png"));
        if (!ruta)
            return std::nullopt;
        QImageWriter escritor(*ruta, "png");
        if (!escritor.write(imagen)) {
            // A half-written picture is not a screenshot.
            QFile::remove(*ruta);
            return std::nullopt;
        }
        return ruta;
    }));
}

void CapturaPantalla::empezarAGrabar(const QString &carpeta)
{
    if (!estaDisponible || estaGrabando)
        return;
    // Set before the worker starts, so a second call is turned away meanwhile; a failure to start
    // sets it back.
    ponerGrabando(true);
    FuenteVideo *f = fuente;
    PuenteCaptura *puente = this->puente;
    const QString base = QStringLiteral("Grabación ") + sello();
    enElHilo([this, f, puente, carpeta, base] {
        QDir().mkpath(carpeta);
        const std::optional<QString> ruta = reservarNombre(carpeta, base, f->extension());
        std::optional<QString> error;
        if (!ruta)
            error = QStringLiteral("no puedo escribir en la carpeta ") + QDir::toNativeSeparators(carpeta) + QLatin1Char('.');
        else
            error = f->grabar(*ruta);
        if (error) {
            if (ruta)
                QFile::remove(*ruta);
            const QString texto = *error;
            Q_EMIT puente->volver([this, texto] {
                rutaGrabacion.clear();
                ponerGrabando(false);
                Q_EMIT fallo(kNoSePudoGrabar + texto);
            });
            return;
        }
        const QString r = *ruta;
        Q_EMIT puente->volver([this, r] { rutaGrabacion = r; });
    });
}

// Just asks: the recording flag stays set until the source reports the end and terminoLaGrabacion
// clears it.
void CapturaPantalla::pararGrabacion()
{
    if (!estaGrabando)
        return;
    FuenteVideo *f = fuente;
    enElHilo([f] { f->pararGrabacion(); });
}

// Settles the files once the recorder ends. The second argument is the path it wrote to; when that
// is empty, the reserved path is taken instead.
void CapturaPantalla::terminoLaGrabacion(const QString &error, const QString &real)
{
    const QString pedida = std::exchange(rutaGrabacion, QString());
    ponerGrabando(false);
    const QString ruta = real.isEmpty() ? pedida : real;
    // The name reserved for the movie stays empty when the recorder wrote
    // somewhere else: it is not left behind as a broken movie.
    if (!pedida.isEmpty() && ruta != pedida) {
        const QFileInfo reservada(pedida);
        if (reservada.isFile() && reservada.size() == 0)
            QFile::remove(pedida);
    }
    const QFileInfo info(ruta);
    const bool hayPelicula = !ruta.isEmpty() && info.isFile() && info.size() > 0;
    // An empty file is removed, whether reserved or chosen by the recorder. After that at most one
    // failure is reported, the recorder's own error first.
    if (!ruta.isEmpty() && info.isFile() && !hayPelicula)
        QFile::remove(ruta);
    if (!error.isEmpty())
        Q_EMIT fallo(kNoSePudoGrabar + error);
    else if (!hayPelicula)
        Q_EMIT fallo(kNoSePudoGrabar + QStringLiteral("el vídeo quedó vacío."));
    // Only a movie that is there is shown, even after an error: what was
    // recorded up to it may still play.
    if (hayPelicula)
        Escritorio::actual().mostrarEnCarpeta(ruta);
}

void CapturaPantalla::ponerGrabando(bool v)
{
    if (estaGrabando == v)
        return;
    estaGrabando = v;
    Q_EMIT cambiado();
}

#include "CapturaPantalla.moc"
