#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <libheif/heif.h>

#include <array>

// Pictures a test writes for itself.

// `origen` as a HEIC file at `ruta`, with the orientation the camera would
// record and, when given, `miniatura` brought to 320 pixels and stored as its
// embedded thumbnail (as cameras store one; a picture of its own, so a test
// sees which was decoded); with alpha when `origen` has an alpha channel, and
// `bits` (8 or 10) a channel; with `exif`, when given, as its Exif item
// (libheif puts the offset of its TIFF header before it).
// False when libheif has no HEVC encoder or the file cannot be written.
bool escribirHeic(const QImage &origen, heif_orientation orientacion, const QString &ruta,
                  const QImage &miniatura = QImage(), int bits = 8, const QByteArray &exif = {});

// The boxes of a HEIF property, as a file writes them.
QByteArray cajaIrot(int grados);                 // counter-clockwise
QByteArray cajaImir(bool izquierdaDerecha);
// A crop of `ancho`×`alto` whose centre lies `despX`/`den`, `despY`/`den`
// pixels off the picture's centre.
QByteArray cajaClap(int ancho, int alto, int despX, int despY, int den = 2);
// A crop box with any eight numbers, as a damaged file may hold them: width,
// height, horizontal and vertical offset, each followed by its denominator.
QByteArray cajaClap(const std::array<quint32, 8> &terminos);
QByteArray cajaNclx(int matriz, bool completo, int primarios = 1);

// `origen` as a HEIC file at `ruta` whose primary picture is a grid of
// `lado`×`lado` HEVC tiles (as phones write photos), each encoded by libheif
// and the grid put together here, since libheif 1.15 cannot write one: the
// grid covers the picture, its last row and column may reach past it.
// `propiedades` go to the grid in that order (turns, mirrors, crops, colour),
// `colorTesela`, when given, to every tile. With `miniatura`, that picture as
// its embedded thumbnail. Encoded at `calidad`, with x265's `preset` when
// given. False when libheif has no HEVC encoder.
struct OpcionesRejilla
{
    QImage miniatura;
    int calidad = 90;
    QByteArray preset;
};
bool escribirHeicEnRejilla(const QImage &origen, int lado, const QString &ruta,
                           const QList<QByteArray> &propiedades = {}, const QByteArray &colorTesela = {},
                           const OpcionesRejilla &opciones = {});
