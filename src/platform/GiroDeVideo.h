#pragma once

#include <QSize>
#include <QString>

class QIODevice;

// How a video is turned when it is shown. A phone records a portrait video
// as landscape pictures and says in its track header (the display matrix of
// the MP4/QuickTime 'tkhd' box) how far to turn them; the player's pictures
// come as stored. Only the headers are read, a few bytes each, however long
// the video: safe from any thread, never on a file that may not end (a pipe).
namespace GiroDeVideo {

// The clockwise turn of the first video track, in degrees: 0, 90, 180 or
// 270. 0 for a file that is no MP4/QuickTime movie, a damaged one, or one
// whose matrix mirrors the picture (no phone writes such a matrix).
int grados(QIODevice &movie);
int grados(const QString &ruta);

// What the headers of the first video track say of it.
struct Pista
{
    int grados = 0;                 // as grados() gives it
    QSize tamano;                   // its pictures as stored; invalid when not said
    double cuadrosPorSegundo = 0;   // on average over the track; 0 when not said
};
Pista pista(QIODevice &movie);
Pista pista(const QString &ruta);

}
