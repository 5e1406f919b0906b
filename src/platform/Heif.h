#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// What the "heif" module does with libheif, whose video decoders the window
// does not need to start; Imagenes loads it with the first HEIC/HEIF file.
namespace Heif {

struct Funciones
{
    // Whether a file's first bytes are a HEIF file libheif can read, or may.
    bool (*esHeif)(const QByteArray &cabeza);
    // The picture, upright: the smallest embedded thumbnail whose longer side
    // reaches `bastante` (0: none), otherwise the whole picture, decoded
    // between `antes()` and `despues()`. Null when it cannot be decoded.
    QImage (*decodificar)(const QString &ruta, int bastante, void (*antes)(), void (*despues)());
    // The stored size, into `tamano`, and the Exif block from its TIFF header
    // on (empty when there is none).
    QByteArray (*exif)(const QString &ruta, QSize *tamano);
};

}
