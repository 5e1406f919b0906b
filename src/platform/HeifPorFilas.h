#pragma once

#include <QImage>
#include <QString>

// A phone's HEIC photo shrunk while it decodes, one row of tiles at a time:
// the same pixels libheif 1.15 gives (its colour conversion, turns, mirrors
// and crop) shrunk by Escalado, without ever holding the whole picture.
// libheif decodes a 12 MP photo into some 54 MB of planes before anything
// can be shrunk; here a row of 512-pixel tiles holds about 3 MB. Only the
// shape phones write is taken (HeifCajas); anything else gives a null
// picture and the caller decodes it with libheif.
namespace HeifPorFilas {

// The primary picture of the HEIF file at `ruta` shrunk so that its longer
// side is `lado` (it must be longer), as Escalado::reducir would; null when
// the file is not of that shape, libde265 is missing, or anything in it
// fails.
QImage reducida(const QString &ruta, int lado);

// How many photos were shrunk this way since the program started.
int cuantas();

}
