#pragma once

#include <QImage>
#include <QString>

#include <libheif/heif.h>

// Pictures a test writes for itself.

// `origen` as a HEIC file at `ruta`, with the orientation the camera would
// record. False when libheif has no HEVC encoder or the file cannot be written.
bool escribirHeic(const QImage &origen, heif_orientation orientacion, const QString &ruta);
