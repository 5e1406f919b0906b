#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;

// A player for one video or audio file on black: the picture (or, for sound,
// its symbol), a play/pause button, a position slider and the time. Playing
// waits for the person. When the file cannot be played it says in Spanish
// what and why in place of the picture, and its controls stay off.
class ReproductorMedio : public QWidget
{
    Q_OBJECT
public:
    ReproductorMedio(const QUrl &ruta, bool esVideo, QWidget *padre = nullptr);

    QMediaPlayer *jugador() const { return reproductor; }
    // Why the file cannot be played, or (for a video) why it plays without
    // sound; empty while nothing is wrong.
    QString problema() const;
    void parar();

private:
    void fallo(const QString &porque);
    QString porQueNo(int error) const;

    QUrl ruta;
    bool esVideo;
    bool roto = false;
    QMediaPlayer *reproductor = nullptr;
    QWidget *imagen = nullptr;
    QLabel *aviso = nullptr;
    QToolButton *play = nullptr;
    QSlider *posicion = nullptr;
    QLabel *tiempo = nullptr;
};
