#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Reduccion {
class Encogedor;
}

// A colour emoji's bitmap taken straight from its font's CBLC and CBDT
// tables: the compressed picture of the glyph unpacked here, into the
// premultiplied pixels and the place FreeType's FT_Load_Glyph with
// FT_LOAD_COLOR gives for the same strike. About twice as fast as FreeType
// through libpng, which expands each palette entry to four bytes and
// premultiplies every pixel again, and zlib, slower than libdeflate.
// Whatever is not exactly what is handled here (another kind of picture, a
// table out of its bounds, a sum that does not match) is none: the caller
// asks FreeType, which gives its own answer for it. Safe from any thread.
namespace MapaDeEmoji {

struct Mapa
{
    QImage imagen;  // premultiplied ARGB32: the bytes of FreeType's BGRA bitmap
    int izquierda = 0;  // FreeType's bitmap_left
    int arriba = 0;     // and bitmap_top
};

// Reads `n` bytes of the CBDT table from `desde`, which the caller has
// bounded by the table's length: false when the read fails.
using LeerDatos = std::function<bool(quint64 desde, uchar *a, qsizetype n)>;

// The CBLC strike FreeType's fixed size `indice` stands for: it leaves out
// the strikes that have no size. -1 when there is none.
int estampa(QByteArrayView cblc, int indice);

// The bitmap of glyph `glifo` in the strike `estampa` of `cblc`, its data
// read from a CBDT table of `largoDatos` bytes.
std::optional<Mapa> leer(QByteArrayView cblc, int estampa, quint32 glifo, quint64 largoDatos, const LeerDatos &datos);

// Where a glyph's bitmap is, before it is unpacked: its size, its place
// (as Mapa has them) and its PNG, which stays in the calling thread's buffer
// until its next record is read.
struct Registro
{
    int ancho = 0;
    int alto = 0;
    int izquierda = 0;
    int arriba = 0;
    QByteArrayView png;
};
std::optional<Registro> registro(QByteArrayView cblc, int estampa, quint32 glifo, quint64 largoDatos,
                                 const LeerDatos &datos);
std::optional<Registro> registroDeLaCara(FT_Face cara, QByteArrayView cblc, int estampa, quint32 glifo);

// The same, of the face `cara` (at the size that CBLC strike stands for),
// its data table read through FreeType: what FT_Load_Glyph(glifo,
// FT_LOAD_COLOR) would give there, or none.
std::optional<Mapa> deLaCara(FT_Face cara, QByteArrayView cblc, int estampa, quint32 glifo);

// The pixels of a PNG of `ancho` × `alto`, as FreeType's PNG reader gives
// them; none when it is anything else or anything in it does not add up.
std::optional<QImage> desdePng(QByteArrayView png, int ancho, int alto);

// The same pixels shrunk by `encogedor`, made ready for a picture of
// `ancho` × `alto`, as they are unpacked: the picture itself is never
// written out. False where desdePng gives none (then what the encogedor
// holds is no picture).
bool encogerPng(QByteArrayView png, int ancho, int alto, Reduccion::Encogedor &encogedor);

// The file of an installed colour font of bitmaps in CBLC and CBDT tables,
// the first fontconfig lists; empty when there is none. For the checks that
// hold these bitmaps against FreeType's.
QString letraInstalada();

// Whether libdeflate, loaded when first needed, is at hand: without it
// every bitmap is FreeType's.
bool disponible();

// Lets go of what the calling thread kept to unpack pictures (the
// decompressor and its buffers): the next picture makes them again.
void soltarHilo();

}
