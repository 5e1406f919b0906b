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

// Full-size HEIC decodes share a budget of megapixels, set by the computer's
// memory: each holds the whole picture (some 7 bytes a pixel) while it runs.
// A picture larger than the whole budget decodes alone.
int megapixelesALaVez();
// For tests and benchmarks: another budget. Waits for the decodes running.
void ponerMegapixelesALaVez(int megapixeles);
// The most full-size decodes, and the most megapixels, seen decoding at once
// since the process began (or the budget was last set).
int picoDecodificacionesCompletas();
int picoMegapixeles();
// How many HEIC photos were decoded into one whole RGBA picture since the
// process began: photos with alpha or more than 8 bits, and pictures asked
// whole (a smaller one is shrunk from the decoder's planes).
int decodificacionesRgba();
// How many HEIC photos were shrunk while they decoded, a row of tiles at a
// time, never whole (HeifPorFilas) since the process began.
int decodificacionesPorFilas();

// What the file says of itself without decoding its pixels.
struct Datos
{
    QSize tamano;           // stored size; invalid when unreadable
    bool deCamara = false;  // its Exif names a camera maker or model
};
Datos datos(const QString &ruta);

// The most Exif read of a photo: twice what a JPEG's APP1 segment, where
// cameras write theirs, can hold. A HEIC's Exif item is refused above it.
inline constexpr qsizetype kTopeExif = 128 * 1024;

// Whether a block of Exif (a TIFF header and its first directory, with or
// without the "Exif\0\0" prefix) names a camera maker or model.
bool exifNombraCamara(const QByteArray &exif);

// By the file's first bytes, whatever its name says.
bool esHeif(const QString &ruta);

// Why no HEIC/HEIF picture can be read on this computer (libheif, loaded the
// first time one is read, is missing or incomplete), to tell the person;
// empty when they can be read.
QString faltaParaHeif();

}
