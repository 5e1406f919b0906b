#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

#include <memory>

class QVideoSink;

// Where a video's pictures are drawn: fitted to the space, centred on black
// and turned as the file's track header says (a phone's portrait video is
// stored as landscape pictures), which the player leaves to whoever draws.
// Drawn by the widget itself, so that a grab shows what the person sees.
//
// Each picture is made at the size it is shown, where the player hands it
// over (the player's own thread): the window only ever holds a screen-sized
// picture. While the film plays, the newest frame is the one the player's
// sink holds anyway; held still (paused, or stopped at a picture) that frame
// is kept, so that a larger screen gets a sharp picture at once, made again
// off the window's thread. Playing again, a new film or closing lets it go.
class PantallaVideo : public QWidget
{
    Q_OBJECT
public:
    explicit PantallaVideo(QWidget *padre = nullptr);
    ~PantallaVideo() override;

    QVideoSink *sumidero() const { return entrada; }
    // The clockwise turn, in degrees (a multiple of 90).
    void ponerGiro(int grados);
    int giro() const { return grados; }

    // Whether the film is held still (paused or stopped) rather than
    // playing: only then is its last frame kept past the next one.
    void ponerQuieto(bool quieto);
    // A new film: the frame of the last one is no longer shown again.
    void olvidarCuadro();
    // The decoder's frame kept to make again at another size, if any.
    QVideoFrame cuadroConservado() const;

    // What is on screen now: the picture as made, before the turn.
    QImage imagenMostrada() const { return imagen; }

protected:
    void paintEvent(QPaintEvent *evento) override;
    void resizeEvent(QResizeEvent *evento) override;

private:
    struct Compartido;
    void recoger();
    void medir();
    void rehacer();

    QVideoSink *entrada = nullptr;
    std::shared_ptr<Compartido> compartido;
    QImage imagen;
    int grados = 0;
};
