#pragma once

#include "backupdata/vistas/Reproductor.h"

#include <QUrl>
#include <QWidget>

class QFile;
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
    ~ReproductorMedio() override;

    QWidget *vista() override { return this; }
    QMediaPlayer *jugador() const override { return reproductor; }
    QString problema() const override;
    void parar() override;
    void alIrse(std::function<void()> hecho) override { ido = std::move(hecho); }

private:
    void fallo(const QString &porque);
    QString porQueNo(int error) const;
    void mostrarTiempo(qint64 ms);
    // Gives the player the file, its decoders set for what its headers say.
    void abrir();

    QUrl ruta;
    bool esVideo;
    AspectoReproductor aspecto;
    bool roto = false;
    bool primeraImagen = false;   // the first picture has been asked for
    bool alFinal = false;         // played to the end, and not moved since
    QSize tamanoVideo;            // what a video's headers say, once read
    double cuadrosVideo = 0;
    bool cabeceraLeida = false;
    QMediaPlayer *reproductor = nullptr;
    QFile *fichero = nullptr;   // what the player reads, once opened
    std::function<void()> ido;
    QWidget *imagen = nullptr;
    QLabel *aviso = nullptr;
    QToolButton *play = nullptr;
    QSlider *posicion = nullptr;
    QLabel *tiempo = nullptr;
};
