#pragma once

#include <QImage>
#include <QString>

#include <libheif/heif.h>

// Pictures a test writes for itself.

// `origen` as a HEIC file at `ruta`, with the orientation the camera would
// record and, when given, `miniatura` brought to 320 pixels and stored as its
// embedded thumbnail (as cameras store one; a picture of its own, so a test
// sees which was decoded); with alpha when `origen` has an alpha channel, and
// `bits` (8 or 10) a channel.
// False when libheif has no HEVC encoder or the file cannot be written.
bool escribirHeic(const QImage &origen, heif_orientation orientacion, const QString &ruta,
                  const QImage &miniatura = QImage(), int bits = 8);
