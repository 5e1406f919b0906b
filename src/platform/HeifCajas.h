#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What a HEIF file's boxes say about its primary picture, read by us rather
// than by libheif, for the one shape phones write: a single HEVC picture or
// a grid of HEVC tiles, 8-bit 4:2:0 without alpha. Anything else, and any
// box that does not add up, gives nothing: the caller then hands the file to
// libheif as it stands. The file comes from outside: every length, offset and
// count is checked against the file and capped before it is used.
namespace HeifCajas {

// One piece of a picture's coded data: `largo` bytes at `desde`, in the file
// or (`enIdat`) in the meta box's idat.
struct Tramo
{
    quint64 desde = 0;
    quint64 largo = 0;
    bool enIdat = false;
};

// The colour description of a colr box of type nclx.
struct Nclx
{
    uint16_t primarios = 2;
    uint16_t matriz = 2;
    bool completo = false;
};

// A fraction of the clean aperture box, kept as the file writes it.
struct Fraccion
{
    qint64 num = 0;
    qint64 den = 1;
};

// A transformation the picture undergoes after it is decoded, in the order
// its properties are associated: turned counter-clockwise by `angulo`,
// mirrored (`horizontal`: left and right swap), or cropped.
struct Transformacion
{
    enum Tipo { Girar, Espejo, Recorte } tipo = Girar;
    int angulo = 0;
    bool horizontal = false;
    Fraccion ancho, alto, despX, despY;
};

// One HEVC picture: its parameter sets as the decoder takes them (each with a
// 4-byte length before it), where its coded data lies, its own colour
// description if it carries one, and its size as its ispe says.
struct Tesela
{
    QByteArray cabeceras;
    std::vector<Tramo> tramos;
    std::optional<Nclx> color;
    int ancho = 0;
    int alto = 0;
};

struct Primaria
{
    // A single picture is a grid of one tile as large as the picture.
    int filas = 1;
    int columnas = 1;
    int ancho = 0;
    int alto = 0;
    std::vector<Tesela> teselas;  // row by row
    std::vector<Transformacion> transformaciones;
    QByteArray idat;
};

// The largest side taken, as libheif's own limit.
constexpr int kLadoMaximo = 32768;

// The primary picture of the HEIF file at `ruta`, when it is of the shape
// above; nothing otherwise.
std::optional<Primaria> leer(const QString &ruta);

// The coded data of `t` (parameter sets first), as the decoder is handed it;
// empty when the file does not hold it all.
QByteArray datosDe(const QString &ruta, const Primaria &p, const Tesela &t);

}
