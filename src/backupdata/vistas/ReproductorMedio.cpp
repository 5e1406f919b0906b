#include "backupdata/vistas/ReproductorMedio.h"

#include "backupdata/vistas/PantallaVideo.h"
#include "core/RutaSegura.h"
#include "platform/GiroDeVideo.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QSlider>
#include <QThreadPool>
#include <QTimer>
#include <QVideoSink>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Longer than the sound the server may still hold for a stream (two seconds
// by its default) and its last answer.
constexpr int kAntesDeSoltarElSonido = 4000;

QString reloj(qint64 segundos)
{
    return QStringLiteral("%1:%2").arg(segundos / 60).arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

// The time played counts whole seconds gone by; the length is said as the
// phone says it, to the nearest second.
QString tiempoJugado(qint64 ms)
{
    return reloj(ms / 1000);
}

QString duracion(qint64 ms)
{
    return reloj((ms + 500) / 1000);
}

} // namespace

ReproductorMedio::ReproductorMedio(const QUrl &r, bool video, const AspectoReproductor &a, QWidget *padre)
    : QWidget(padre), ruta(r), esVideo(video), aspecto(a)
{
    setAutoFillBackground(true);
    QPalette negro = palette();
    negro.setColor(QPalette::Window, Qt::black);
    setPalette(negro);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    reproductor = new QMediaPlayer(this);
    reproductor->setObjectName(QStringLiteral("reproductor"));
    if (esVideo) {
        auto *pantalla = new PantallaVideo(this);
        pantalla->setObjectName(QStringLiteral("video"));
        reproductor->setVideoOutput(pantalla->sumidero());
        imagen = pantalla;
        // Held still, the screen keeps the frame it shows to make it again
        // at another size; playing or from another file it lets it go.
        connect(reproductor, &QMediaPlayer::playbackStateChanged, pantalla, [pantalla](QMediaPlayer::PlaybackState e) {
            pantalla->ponerQuieto(e != QMediaPlayer::PlayingState);
        });
        connect(reproductor, &QMediaPlayer::sourceChanged, pantalla, &PantallaVideo::olvidarCuadro);
        // The header is read off the window's thread: the file may sit on a
        // slow disk. The player is given the file once it is read, with its
        // decoders set for the video's size and pictures a second.
        QPointer<PantallaVideo> destino(pantalla);
        QPointer<ReproductorMedio> yo(this);
        const QString enDisco = ruta.toLocalFile();
        QThreadPool::globalInstance()->start([destino, yo, enDisco] {
            const GiroDeVideo::Pista pista = GiroDeVideo::pista(enDisco);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [destino, yo, pista] {
                if (destino)
                    destino->ponerGiro(pista.grados);
                if (yo) {
                    yo->tamanoVideo = pista.tamano;
                    yo->cuadrosVideo = pista.cuadrosPorSegundo;
                    yo->cabeceraLeida = true;
                    yo->abrir();
                }
            }, Qt::QueuedConnection);
        });
    } else {
        // Audio has no picture: its symbol stands in the player's place.
        auto *onda = new QLabel(this);
        onda->setAlignment(Qt::AlignCenter);
        onda->setPixmap(aspecto.onda);
        imagen = onda;
    }
    columna->addWidget(imagen, 1);

    aviso = new QLabel(this);
    aviso->setObjectName(QStringLiteral("noSeReproduce"));
    aviso->setTextFormat(Qt::PlainText);
    aviso->setWordWrap(true);
    aviso->setAlignment(Qt::AlignCenter);
    aviso->setFont(aspecto.normal);
    aviso->setContentsMargins(36, 8, 36, 8);
    QPalette pa = aviso->palette();
    pa.setColor(QPalette::WindowText, aspecto.aviso);
    aviso->setPalette(pa);
    aviso->hide();
    columna->addWidget(aviso);

    auto *controles = new QWidget(this);
    auto *fila = new QHBoxLayout(controles);
    fila->setContentsMargins(18, 8, 18, 10);
    play = new QToolButton(controles);
    play->setObjectName(QStringLiteral("play"));
    play->setAutoRaise(true);
    play->setIconSize(QSize(22, 22));
    play->setIcon(aspecto.reproducir);
    play->setToolTip(QStringLiteral("Reproducir"));
    play->setAccessibleName(QStringLiteral("Reproducir"));
    posicion = new QSlider(Qt::Horizontal, controles);
    posicion->setObjectName(QStringLiteral("posicion"));
    tiempo = new QLabel(tiempoJugado(0), controles);
    tiempo->setObjectName(QStringLiteral("tiempo"));
    tiempo->setFont(aspecto.pequena);
    QPalette claro = tiempo->palette();
    claro.setColor(QPalette::WindowText, Qt::white);
    tiempo->setPalette(claro);
    fila->addWidget(play);
    fila->addWidget(posicion, 1);
    fila->addWidget(tiempo);
    columna->addWidget(controles);

    connect(play, &QToolButton::clicked, this, [this] {
        if (reproductor->playbackState() == QMediaPlayer::PlayingState) {
            reproductor->pause();
            return;
        }
        // Played to the end, it starts again from the beginning: from the
        // file read afresh, as this back-end, with sound, may otherwise end
        // again at once.
        if (alFinal && fichero && fichero->seek(0)) {
            alFinal = false;
            reproductor->setSource(QUrl());
            abrir();
        }
        alFinal = false;
        reproductor->play();
    });
    connect(reproductor, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState e) {
        const bool sonando = e == QMediaPlayer::PlayingState;
        play->setIcon(sonando ? aspecto.pausa : aspecto.reproducir);
        play->setToolTip(sonando ? QStringLiteral("Pausa") : QStringLiteral("Reproducir"));
        play->setAccessibleName(play->toolTip());
    });
    // The length is known as soon as the file is read, before anything plays.
    connect(reproductor, &QMediaPlayer::durationChanged, this, [this](qint64 d) {
        posicion->setRange(0, int(d));
        mostrarTiempo(alFinal ? d : reproductor->position());
    });
    connect(reproductor, &QMediaPlayer::positionChanged, this, [this](qint64 p) {
        // This back-end reports a last position short of the end after it
        // has said the end was reached: the end stays shown.
        if (alFinal)
            return;
        if (!posicion->isSliderDown())
            posicion->setValue(int(p));
        mostrarTiempo(p);
    });
    connect(posicion, &QSlider::sliderMoved, reproductor, [this](int p) {
        alFinal = false;
        reproductor->setPosition(p);
    });
    // Connected before the source is set: a back-end may refuse the file at once.
    connect(reproductor, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error e) {
        if (e != QMediaPlayer::NoError)
            fallo(porQueNo(e));
    });
    connect(reproductor, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::InvalidMedia && !roto)
            fallo(porQueNo(QMediaPlayer::ResourceError));
        // A paused player shows its first picture; nothing plays until the
        // person presses play.
        if (s == QMediaPlayer::LoadedMedia && esVideo && !primeraImagen
            && reproductor->playbackState() == QMediaPlayer::StoppedState) {
            primeraImagen = true;
            reproductor->pause();
        }
        if (s == QMediaPlayer::EndOfMedia) {
            alFinal = true;
            posicion->setValue(posicion->maximum());
            mostrarTiempo(reproductor->duration());
        }
    });

    // Qt's FFmpeg player of this Qt writes sound to a device that is not
    // there when the computer has none, and crashes; a voice memo without a
    // device never moves. A video then plays without sound.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        reproductor->setAudioOutput(new QAudioOutput(reproductor));
    } else if (!esVideo) {
        fallo(QStringLiteral("No se puede reproducir este audio: este ordenador no tiene salida de sonido."));
        return;
    } else {
        aviso->setText(QStringLiteral("Sin sonido: este ordenador no tiene salida de sonido."));
        aviso->show();
    }
    // Given as an open file, not as its address: this Qt's FFmpeg player
    // cannot open a path with letters outside ASCII ("Grabación …"). Only a
    // plain file is opened: a pipe would hold the window until someone writes.
    auto *abierto = new QFile(this);
    RutaSegura::Fallo porQue{};
    if (!RutaSegura::abrirRegular(*abierto, ruta.toLocalFile(), RutaSegura::Enlace::seguir, &porQue)) {
        delete abierto;
        fallo(porQueNo(porQue == RutaSegura::Fallo::ilegible ? QMediaPlayer::AccessDeniedError
                                                             : QMediaPlayer::ResourceError));
        return;
    }
    fichero = abierto;
    if (!esVideo)
        abrir();
}

void ReproductorMedio::abrir()
{
    if (!fichero || roto || (esVideo && !cabeceraLeida))
        return;
    // The decoders read how many threads to run as they open.
    if (esVideo && aspecto.antesDeAbrirVideo)
        aspecto.antesDeAbrirVideo(tamanoVideo, cuadrosVideo);
    reproductor->setSourceDevice(fichero, ruta);
}

ReproductorMedio::~ReproductorMedio()
{
    // The player takes its decoders and their threads with it; whoever
    // asked hands what they held back to the system.
    auto irse = [hecho = std::move(ido)] {
        if (hecho)
            hecho();
    };
    if (!reproductor->audioOutput()) {
        delete reproductor;
        irse();
        return;
    }
    // This Qt's PulseAudio sink asks the sound server to drain its stream
    // each time its sound runs out, naming itself to be called with the
    // answer, and frees itself without waiting for it: a player freed just
    // as its sound ended could be called back once gone, and the program
    // would fall. Silenced and paused, it is kept out of sight until any
    // such answer has come, then freed with the file it reads.
    disconnect(reproductor, nullptr, this, nullptr);
    reproductor->audioOutput()->setMuted(true);
    if (reproductor->playbackState() == QMediaPlayer::PlayingState)
        reproductor->pause();
    reproductor->setVideoOutput(nullptr);
    // The application's own until then, so that a quit in between still
    // frees it, before the libraries it runs on are gone.
    reproductor->setParent(qApp);
    if (fichero)
        fichero->setParent(reproductor);
    QTimer::singleShot(kAntesDeSoltarElSonido, qApp, [r = reproductor, irse = std::move(irse)] {
        delete r;
        irse();
    });
}

QString ReproductorMedio::problema() const
{
    return aviso->isHidden() ? QString() : aviso->text();
}

void ReproductorMedio::parar()
{
    reproductor->stop();
}

void ReproductorMedio::mostrarTiempo(qint64 ms)
{
    const qint64 largo = reproductor->duration();
    // At the end both figures are the length, however the seconds fall.
    tiempo->setText((alFinal ? duracion(largo) : tiempoJugado(ms)) + QStringLiteral(" / ") + duracion(largo));
}

QString ReproductorMedio::porQueNo(int error) const
{
    const QString que = esVideo ? QStringLiteral("No se puede reproducir este vídeo: ")
                                : QStringLiteral("No se puede reproducir este audio: ");
    const QFileInfo archivo(ruta.toLocalFile());
    if (!archivo.exists())
        return que + QStringLiteral("el archivo ya no está.");
    if (error == QMediaPlayer::AccessDeniedError || !archivo.isReadable())
        return que + QStringLiteral("no hay permiso para leer el archivo.");
    if (error == QMediaPlayer::FormatError)
        return que + QStringLiteral("en este ordenador no hay descodificador para su formato.");
    if (error == QMediaPlayer::ResourceError)
        return que + (esVideo ? QStringLiteral("el archivo está dañado o no es un vídeo.")
                              : QStringLiteral("el archivo está dañado o no es un audio."));
    return que + QStringLiteral("el reproductor ha fallado.");
}

void ReproductorMedio::fallo(const QString &porque)
{
    roto = true;
    aviso->setText(porque);
    aviso->show();
    imagen->hide();
    // The reason takes the picture's place, in the middle of the black.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(aviso, 1);
    play->setEnabled(false);
    posicion->setEnabled(false);
}

// The media module's one way in: nothing else of it is seen from outside.
extern "C" Q_DECL_EXPORT Reproductor *brezal_crear_reproductor(const QUrl &ruta, bool esVideo,
                                                               const AspectoReproductor &aspecto, QWidget *padre)
{
    return new ReproductorMedio(ruta, esVideo, aspecto, padre);
}
