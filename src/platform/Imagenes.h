#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Decoding pictures of the photo folder: Qt's readers, turned upright by the
// file's orientation, and libheif for HEIC/HEIF. Blocks; never on the GUI thread.
namespace Imagenes {

// The whole picture, upright, shrunk so that its longer side is at most
// `lado` pixels (never enlarged). Null when the file is no picture.
QImage miniatura(const QString &ruta, int lado);

// What the file says of itself without decoding its pixels.
struct Datos
{
    QSize tamano;           // stored size; invalid when unreadable
    bool deCamara = false;  // its Exif names a camera maker or model
};
Datos datos(const QString &ruta);

// Whether a block of Exif (a TIFF header and its first directory, with or
// without the "Exif\0\0" prefix) names a camera maker or model.
bool exifNombraCamara(const QByteArray &exif);

bool esHeif(const QString &ruta);

}
