#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

class QMediaPlayer;
class QWidget;

// What the player is drawn with, taken from the program's own symbols and
// fonts: the media module that builds the player links Qt and nothing of ours.
struct AspectoReproductor
{
    QIcon reproducir;
    QIcon pausa;
    QPixmap onda;   // stands in for the picture of a sound
    QColor aviso;
    QFont normal;
    QFont pequena;
    // Called on the window's thread with what a video's headers say of its
    // pictures (size, and pictures a second; invalid or 0 where they say
    // nothing), just before the player opens it: the program sets its
    // decoders' threads for it.
    std::function<void(QSize, double)> antesDeAbrirVideo;
};

// A player for one video or audio file (ReproductorMedio), made by the media
// module, which brings Qt Multimedia the first time something is played: the
// window starts without those libraries.
class Reproductor
{
public:
    virtual ~Reproductor() = default;

    // The player's widget, owned by the parent it was made with.
    virtual QWidget *vista() = 0;
    virtual QMediaPlayer *jugador() const = 0;
    // Why the file cannot be played, or (for a video) why it plays without
    // sound; empty while nothing is wrong.
    virtual QString problema() const = 0;
    virtual void parar() = 0;
    // Called on the window's thread once the player and all it held are
    // gone, which may be a moment after its widget: set before the widget is
    // deleted. What its decoders held is then free in the heaps, for the
    // caller to hand back to the system off the window's thread.
    virtual void alIrse(std::function<void()> hecho) = 0;

    // Whether the media module is loaded: crear() then costs the window's
    // thread no loading.
    static bool listo();
    // Loads the media module (some seventy libraries): for a worker. The
    // loader's reason when it cannot, empty when it is loaded.
    static QString cargar();
    // The Spanish sentence for a player that cannot be made because the
    // media module could not be loaded (`error`, the loader's reason, goes to
    // the log).
    static QString sinModulo(bool esVideo, const QString &error);

    // A player in `padre`; null, with the Spanish sentence to show in its
    // place in `porQueNo`, when the media module cannot be loaded.
    static Reproductor *crear(const QUrl &ruta, bool esVideo, QWidget *padre, QString *porQueNo);
};
