#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Decoding pictures of the computer: Qt's readers, turned upright by the
// file's orientation, and libheif for HEIC/HEIF. Every thumbnail of the app
// (camera roll, media browser, photo analysis, photo grids) is made here.
// Blocks; never on the GUI thread. Safe to call from several threads.
namespace Imagenes {

// The whole picture, upright, shrunk so that its longer side is at most
// `lado` pixels (never enlarged; 0 keeps its size). Null when the file is no
// picture. A HEIC/HEIF file's embedded thumbnail stands in for the picture
// when its longer side reaches `bastante` pixels (0: `lado`); otherwise the
// full picture is decoded, a few files at a time across the process.
QImage miniatura(const QString &ruta, int lado, int bastante = 0);

// Full-size HEIC decodes allowed at once: each holds the whole picture in
// memory (about 100 MB for 24 MP) while it runs.
constexpr int decodificacionesCompletas = 2;
// The most full-size decodes seen running at once since the process began.
int picoDecodificacionesCompletas();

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

// By the file's first bytes, whatever its name says.
bool esHeif(const QString &ruta);

}
