#pragma once

#include <QSize>

// Qt Multimedia's back-end for this run. Debian's GStreamer set decodes
// nothing an iPhone records (HEVC and H.264 video, AAC sound) without plug-ins
// it does not ship; Qt's FFmpeg back-end, which comes with the same Qt
// package, decodes them all. A back-end the person named in QT_MEDIA_BACKEND
// stays. Call before the first player, recorder, camera or device list of the
// run: Qt reads the choice once, when it first needs a back-end.
namespace MotorDeMedios {

void elegir();

// The processors FFmpeg's video decoders count when they choose how many
// threads to run (Qt asks them for "auto"), for a video one thread cannot
// keep up with.
inline constexpr int kProcesadoresParaDescodificar = 2;

// The pixels a second one decoding thread keeps up with, twice over and more:
// a phone's 1080p at 30 pictures a second, whose average over a clip of
// varying rate may lie a little above 30.
inline constexpr double kPixelesPorSegundoDeUnHilo = 1920.0 * 1080 * 31;

// The processors FFmpeg should count for a video of `tamano` at `cuadros`
// pictures a second: one (one thread, no pictures of its own in flight)
// within kPixelesPorSegundoDeUnHilo; otherwise, or when either is not
// known, kProcesadoresParaDescodificar at most.
int procesadoresPara(QSize tamano, double cuadros);

// Bounds the threads of FFmpeg's decoders, when FFmpeg is the back-end: left
// to themselves they run one thread per processor plus one, each holding
// pictures of its own (about 9 MB each for 1080p). Call before a player
// opens a file: the decoders opened from then on keep the bound, until it is
// set again. Returns the processors FFmpeg counts from now on, or 0 when it
// was left alone (another back-end, or FFmpeg's library not found).
int acotarHilos(QSize tamano = {}, double cuadros = 0);

}
