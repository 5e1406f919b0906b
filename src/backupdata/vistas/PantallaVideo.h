#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// Where a video's pictures are drawn: fitted to the space, centred on black
// and turned as the file's track header says (a phone's portrait video is
// stored as landscape pictures), which the player leaves to whoever draws.
// Drawn by the widget itself, so that a grab shows what the person sees.
class PantallaVideo : public QWidget
{
    Q_OBJECT
public:
    explicit PantallaVideo(QWidget *padre = nullptr);

    QVideoSink *sumidero() const { return entrada; }
    // The clockwise turn, in degrees (a multiple of 90).
    void ponerGiro(int grados);
    int giro() const { return grados; }

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    QVideoSink *entrada = nullptr;
    QVideoFrame ultimo;
    QImage imagen;   // `ultimo` as a picture, made when first drawn
    int grados = 0;
};
