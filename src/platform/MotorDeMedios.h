#pragma once

// Qt Multimedia's back-end for this run. Debian's GStreamer set decodes
// nothing an iPhone records (HEVC and H.264 video, AAC sound) without plug-ins
// it does not ship; Qt's FFmpeg back-end, which comes with the same Qt
// package, decodes them all. A back-end the person named in QT_MEDIA_BACKEND
// stays. Call before the first player, recorder, camera or device list of the
// run: Qt reads the choice once, when it first needs a back-end.
namespace MotorDeMedios {

void elegir();

// The processors FFmpeg's video decoders count when they choose how many
// threads to run (Qt asks them for "auto").
inline constexpr int kProcesadoresParaDescodificar = 2;

// Bounds the threads of FFmpeg's decoders, when FFmpeg is the back-end: left
// to themselves they run one thread per processor plus one, each holding
// pictures of its own (about 9 MB each for 1080p). Call before a player
// opens its first file; the rest of the run keeps the bound. Returns the
// processors FFmpeg counts from now on, or 0 when it was left alone (another
// back-end, or FFmpeg's library not found).
int acotarHilos();

}
