#pragma once

#include <QSize>
#include <QString>

// Short movies and sounds a test makes for itself with Debian's ffmpeg, in the
// forms an iPhone records: a test source picture and a tone.
enum class FormaDeMedio {
    hevcMov,     // HEVC in QuickTime, tagged as the iPhone's camera tags it, with AAC sound
    h264Mp4,     // H.264 in MPEG-4 with AAC sound
    aacM4a,      // AAC sound alone, as a voice memo
    codecRaro,   // a real MPEG-4 whose video track names a codec no decoder knows
};

// Writes `segundos` of `forma` at `ruta`, its pictures `tamano` large; the
// empty text when done, else why not.
QString hacerMedio(FormaDeMedio forma, const QString &ruta, double segundos = 1.0, QSize tamano = QSize(320, 240));

// A film as a phone stores one held at an angle: landscape pictures (blue,
// 320×180, a red block in the stored top-left corner) and, in its track
// header, the display matrix that turns them `grados` clockwise (0, 90, 180
// or 270), as ffprobe reads it back; H.264 in MPEG-4 or HEVC in QuickTime.
QString hacerVideoGirado(const QString &ruta, int grados, bool hevc, double segundos = 1.0);

// `segundos` of the picture `png` as HEVC in QuickTime, coded without loss
// in studio range (below 720 lines BT.601 untagged, as ffmpeg codes RGB by
// default; from 720 lines BT.709 and tagged so, as a phone codes HD), in 8
// or 10 bits, as a phone's SDR and HDR films are; turned `grados` clockwise
// by its display matrix, as `hacerVideoGirado`'s. Coded at x265's fastest
// preset: without loss the pictures are the same at any.
QString hacerVideoDeImagen(const QString &png, const QString &ruta, bool diezBits, int grados = 0, double segundos = 1.0);
