#pragma once

#include "backupdata/vistas/Reproductor.h"

#include <QUrl>
#include <QWidget>

class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;

// A player for one video or audio file on black: the picture (or, for sound,
// its symbol), a play/pause button, a position slider and the time. Playing
// waits for the person. When the file cannot be played it says in Spanish
// what and why in place of the picture, and its controls stay off. Built
// into the media module only, the one part of the program that links Qt
// Multimedia; the rest reaches it as a Reproductor.
class ReproductorMedio : public QWidget, public Reproductor
{
    Q_OBJECT
public:
    ReproductorMedio(const QUrl &ruta, bool esVideo, const AspectoReproductor &aspecto, QWidget *padre = nullptr);

    QWidget *vista() override { return this; }
    QMediaPlayer *jugador() const override { return reproductor; }
    QString problema() const override;
    void parar() override;

private:
    void fallo(const QString &porque);
    QString porQueNo(int error) const;

    QUrl ruta;
    bool esVideo;
    AspectoReproductor aspecto;
    bool roto = false;
    QMediaPlayer *reproductor = nullptr;
    QWidget *imagen = nullptr;
    QLabel *aviso = nullptr;
    QToolButton *play = nullptr;
    QSlider *posicion = nullptr;
    QLabel *tiempo = nullptr;
};
