#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// A phone's HEIC photo shrunk while it decodes, one row of tiles at a time:
// the same pixels libheif 1.15 gives (its colour conversion, turns, mirrors
// and crop) shrunk by Escalado, without ever holding the whole picture.
// libheif decodes a 12 MP photo into some 54 MB of planes before anything
// can be shrunk; here a row of 512-pixel tiles holds about 3 MB. Only the
// shape phones write is taken (HeifCajas); anything else gives a null
// picture and the caller decodes it with libheif.
namespace HeifPorFilas {

// The primary picture of the HEIF file at `ruta`, to be shrunk so that its
// longer side is `lado`, as Escalado::reducir would.
class Reduccion
{
public:
    // Nothing when the file is not of that shape, the picture already fits
    // or libde265 is missing.
    static std::optional<Reduccion> de(const QString &ruta, int lado);

    // About what the decode holds at once: a row of tiles and the tile
    // being decoded (the whole picture when it is a single one).
    qint64 bytesALaVez() const;

    // The shrunk picture; null when anything in the file fails.
    QImage hacer() const;

    struct Datos;

private:
    std::shared_ptr<const Datos> d;
};

// How many photos were shrunk this way since the program started.
int cuantas();

}
