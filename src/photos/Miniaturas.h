#pragma once

#include <QImage>
#include <QString>

// Pictures of the computer made small: read with the orientation the camera
// recorded (EXIF for JPEG and the rest, the HEIF transforms for HEIC), the
// longest side brought down to `lado`, written as JPEG of quality 60. Safe
// to call from any thread.
namespace Miniaturas {

constexpr int kLado = 400;
constexpr int kCalidad = 60;

// The picture upright and no larger than `lado` on its longest side (0: as
// it is); a null image when it cannot be read (a video, a damaged file).
QImage leer(const QString &fichero, int lado = 0);

// Writes the thumbnail of `origen` at `destino`, whole or not at all. False
// when `origen` cannot be read as a picture or `destino` cannot be written.
bool encoger(const QString &origen, const QString &destino);

}
