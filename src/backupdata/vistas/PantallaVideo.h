#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class QVideoSink;

// Where a video's pictures are drawn: fitted to the space, centred on black
// and turned as the file's track header says (a phone's portrait video is
// stored as landscape pictures), which the player leaves to whoever draws.
// Drawn by the widget itself, so that a grab shows what the person sees.
//
// Each picture is made at the size it is shown, where the player hands it
// over (the player's own thread), and the decoder's frame is let go at
// once: the window only ever holds a screen-sized picture.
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

    // What is on screen now: the picture as made, before the turn.
    QImage imagenMostrada() const { return imagen; }

protected:
    void paintEvent(QPaintEvent *evento) override;
    void resizeEvent(QResizeEvent *evento) override;

private:
    struct Compartido;
    void recoger();
    void medir();

    QVideoSink *entrada = nullptr;
    std::shared_ptr<Compartido> compartido;
    QImage imagen;
    int grados = 0;
};
