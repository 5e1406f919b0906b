#include "insight/CapturaQtMultimedia.h"

#include "platform/ImagenDeCuadro.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QMimeType>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

CapturaQtMultimedia::CapturaQtMultimedia(Avisos a) : avisos(std::move(a)), raiz(std::make_unique<QObject>()) {}

CapturaQtMultimedia::~CapturaQtMultimedia() = default;

void CapturaQtMultimedia::prepararSesion()
{
    if (sesion)
        return;
    sesion = new QMediaCaptureSession(raiz.get());
    sumidero = new QVideoSink(raiz.get());
    sesion->setVideoSink(sumidero);
    // The whole picture: a screenshot saves it as the iPhone sent it. Read
    // from the frame's planes, without the RGB copy Qt would keep inside
    // the frame (which the sink holds until the next one).
    QObject::connect(sumidero, &QVideoSink::videoFrameChanged, raiz.get(), [this](const QVideoFrame &cuadro) {
        if (!cuadro.isValid() || (avisos.quiereFotograma && !avisos.quiereFotograma()))
            return;
        avisos.fotograma(ImagenDeCuadro::enCaja(cuadro, cuadro.size()));
    });
}

QList<EntradaVideo> CapturaQtMultimedia::entradas()
{
    QList<EntradaVideo> r;
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        r.append({QString::fromUtf8(d.id()), d.description()});
    return r;
}

std::optional<QString> CapturaQtMultimedia::montar(const EntradaVideo &entrada)
{
    prepararSesion();
    // Mounting again starts from nothing: the old camera and any recorder go.
    quitarGrabador();
    if (camara) {
        camara->stop();
        sesion->setCamera(nullptr);
        delete camara;
        camara = nullptr;
    }
    QCameraDevice elegido;
    for (const QCameraDevice &d : QMediaDevices::videoInputs()) {
        if (QString::fromUtf8(d.id()) == entrada.id)
            elegido = d;
    }
    if (elegido.isNull())
        return QStringLiteral("«%1» ya no está.").arg(entrada.descripcion);
    camara = new QCamera(elegido, raiz.get());
    QObject::connect(camara, &QCamera::errorOccurred, raiz.get(), [this](QCamera::Error error, const QString &texto) {
        if (error != QCamera::NoError)
            avisos.perdida(texto.isEmpty() ? QStringLiteral("la imagen se cortó.") : texto);
    });
    sesion->setCamera(camara);
    camara->start();
    if (camara->error() != QCamera::NoError)
        return camara->errorString();
    if (!camara->isAvailable())
        return QStringLiteral("el dispositivo no está disponible.");
    return std::nullopt;
}

void CapturaQtMultimedia::parar()
{
    if (camara && camara->isActive())
        camara->stop();
}

QMediaFormat CapturaQtMultimedia::formatoDeGrabacion()
{
    QMediaFormat formato(QMediaFormat::MPEG4);
    if (formato.supportedVideoCodecs(QMediaFormat::Encode).contains(QMediaFormat::VideoCodec::H264))
        formato.setVideoCodec(QMediaFormat::VideoCodec::H264);
    formato.resolveForEncoding(QMediaFormat::RequiresVideo);
    return formato;
}

QString CapturaQtMultimedia::extension()
{
    // The suffix the recorder gives a name that lacks it: the name reserved
    // for the movie then is the one it writes.
    const QString sufijo = formatoDeGrabacion().mimeType().preferredSuffix();
    return sufijo.isEmpty() ? QStringLiteral("mp4") : sufijo;
}

std::optional<QString> CapturaQtMultimedia::grabar(const QString &ruta)
{
    if (!sesion || !camara)
        return QStringLiteral("no hay imagen que grabar.");
    quitarGrabador();
    grabador = new QMediaRecorder(raiz.get());
    grabador->setMediaFormat(formatoDeGrabacion());
    grabador->setQuality(QMediaRecorder::HighQuality);
    grabador->setOutputLocation(QUrl::fromLocalFile(ruta));
    sesion->setRecorder(grabador);

    auto error = std::make_shared<QString>();
    QMediaRecorder *este = grabador;
    QObject *contexto = raiz.get();
    QObject::connect(grabador, &QMediaRecorder::errorOccurred, contexto,
                     [este, error](QMediaRecorder::Error, const QString &texto) {
        *error = texto.isEmpty() ? QStringLiteral("error al escribir el vídeo.") : texto;
        if (este->recorderState() != QMediaRecorder::StoppedState)
            este->stop();
    });
    QObject::connect(grabador, &QMediaRecorder::recorderStateChanged, contexto,
                     [this, este, error](QMediaRecorder::RecorderState s) {
        if (s != QMediaRecorder::StoppedState)
            return;
        // Where the movie went, which need not be the name it was given.
        const QUrl real = este->actualLocation();
        avisos.grabacionTerminada(*error, real.isLocalFile() ? real.toLocalFile() : QString());
        if (grabador == este) {
            sesion->setRecorder(nullptr);
            grabador = nullptr;
        }
        este->deleteLater();
        if (cerrando && !grabador)
            avisos.cerrado();
    });
    grabador->record();
    if (grabador->error() != QMediaRecorder::NoError) {
        const QString texto = grabador->errorString();
        quitarGrabador();
        return texto.isEmpty() ? QStringLiteral("no se pudo empezar.") : texto;
    }
    return std::nullopt;
}

void CapturaQtMultimedia::pararGrabacion()
{
    if (grabador && grabador->recorderState() != QMediaRecorder::StoppedState)
        grabador->stop();
}

void CapturaQtMultimedia::quitarGrabador()
{
    if (!grabador)
        return;
    QMediaRecorder *viejo = std::exchange(grabador, nullptr);
    const bool enMarcha = viejo->recorderState() != QMediaRecorder::StoppedState;
    if (enMarcha)
        viejo->stop();   // its end still reaches the session through its own signal
    else {
        viejo->disconnect(raiz.get());
        viejo->deleteLater();
    }
    sesion->setRecorder(nullptr);
}

void CapturaQtMultimedia::cerrar()
{
    cerrando = true;
    if (grabador && grabador->recorderState() != QMediaRecorder::StoppedState) {
        // Goes once the recorder has closed its file; the camera feeds it till then.
        grabador->stop();
        return;
    }
    if (camara)
        camara->stop();
    avisos.cerrado();
}

// The media module's way in for the screen page: nothing else of it is seen
// from outside.
extern "C" Q_DECL_EXPORT MotorCaptura *brezal_crear_captura(const MotorCaptura::Avisos &avisos)
{
    return new CapturaQtMultimedia(avisos);
}
