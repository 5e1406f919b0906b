/*
 * Takes an emoji's picture straight out of a colour font's CBLC and CBDT tables and unpacks its
 * PNG with libdeflate into premultiplied pixels. estampa() finds a strike's place in CBLC;
 * registro() follows that strike's index to the glyph's bytes, has them read into a buffer of the
 * calling thread and returns a view of the PNG inside it. leerPng() then unpacks the rows into a
 * whole image or a shrinker. The view lasts only until the same thread reads another record or
 * calls soltarHilo(). What does not fit the forms handled here ends in an empty result, false or
 * -1.
 */
#include "ui/MapaDeEmoji.h"

#include "core/RutaSegura.h"
#include "platform/Modulos.h"
#include "ui/Reduccion.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace {

// The most a glyph's record in the data table is read with; the colour
// font's are a few kilobytes.
constexpr quint64 kRegistroMaximo = quint64(1) << 20;
// The widest and tallest picture unpacked here: a strike's metrics are bytes.
constexpr int kLadoMaximo = 255;

quint32 de32(const uchar *p)
{
    return qFromBigEndian<quint32>(p);
}
quint16 de16(const uchar *p)
{
    return qFromBigEndian<quint16>(p);
}

// libdeflate: loaded the first time a picture is unpacked, not at start.
struct Libdeflate
{
    decltype(&libdeflate_alloc_decompressor) crear = nullptr;
    decltype(&libdeflate_free_decompressor) liberar = nullptr;
    decltype(&libdeflate_zlib_decompress_ex) descomprimir = nullptr;
    decltype(&libdeflate_crc32) crc32 = nullptr;
    bool cargada = false;
};

// Looked up once for the process, the static's initialisation making other threads wait; a failed
// lookup is kept too and not tried again.
const Libdeflate &libdeflate()
{
    static const Libdeflate l = [] {
        Libdeflate r;
        auto f = [](const char *nombre) { return Modulos::delSistema(QStringLiteral("deflate"), 0, nombre); };
        r.crear = reinterpret_cast<decltype(r.crear)>(f("libdeflate_alloc_decompressor"));
        r.liberar = reinterpret_cast<decltype(r.liberar)>(f("libdeflate_free_decompressor"));
        r.descomprimir = reinterpret_cast<decltype(r.descomprimir)>(f("libdeflate_zlib_decompress_ex"));
        r.crc32 = reinterpret_cast<decltype(r.crc32)>(f("libdeflate_crc32"));
        // All four or nothing: leerPng() calls crc32, crear and descomprimir without testing each,
        // and soltar() does the same with liberar.
        r.cargada = r.crear && r.liberar && r.descomprimir && r.crc32;
        return r;
    }();
    return l;
}

// What a thread keeps between two pictures: its decompressor and the
// buffers a picture is read and unpacked into.
struct DelHilo
{
    ~DelHilo() { soltar(); }
    void soltar()
    {
        if (descompresor)
            libdeflate().liberar(descompresor);
        descompresor = nullptr;
        std::vector<uchar>().swap(registro);
        std::vector<uchar>().swap(comprimido);
        std::vector<uchar>().swap(filas);
    }
    libdeflate_decompressor *descompresor = nullptr;
    // The PNG view that registro() returns points in here, so unpacking it must write only to the
    // other two buffers.
    std::vector<uchar> registro;
    std::vector<uchar> comprimido;
    std::vector<uchar> filas;
};

DelHilo &delHilo()
{
    thread_local DelHilo d;
    return d;
}

// FreeType's premultiplication: alpha × colour / 255, rounded to nearest.
inline uint multiplicar(uint alfa, uint color)
{
    // For example alfa 128 and color 200: t is 25728, t >> 8 is 100, and (25728 + 100) >> 8 gives
    // 100, the nearest to 100.39, without a division.
    const uint t = alfa * color + 0x80;
    return (t + (t >> 8)) >> 8;
}

// A pixel as the bytes B, G, R, A in memory, premultiplied.
inline quint32 premultiplicado(uint r, uint g, uint b, uint a)
{
    if (a == 0)
        return 0;
    return qToLittleEndian<quint32>(multiplicar(a, b) | multiplicar(a, g) << 8 | multiplicar(a, r) << 16 | a << 24);
}

// PNG's Paeth predictor: whichever of left, above and above left is nearest to a + b - c, ties
// going in that order. With a 10, b 20 and c 15 the target is 15, so c is taken.
inline uint paeth(uint a, uint b, uint c)
{
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a));
    const int pb = std::abs(p - int(b));
    const int pc = std::abs(p - int(c));
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The row `fila` of `n` bytes unfiltered in place, `anterior` the row above
// already unfiltered (zeros for the first), `bpp` bytes to a pixel.
bool desfiltrar(uchar tipo, uchar *fila, const uchar *anterior, qsizetype n, int bpp)
{
    switch (tipo) {
    case 0:
        return true;
    case 1:
        // The first pixel has no left neighbour and stays as it is. The loop must run left to
        // right, because each byte adds the already unfiltered one bpp places before it.
        for (qsizetype i = bpp; i < n; ++i)
            fila[i] = uchar(fila[i] + fila[i - bpp]);
        return true;
    case 2:
        for (qsizetype i = 0; i < n; ++i)
            fila[i] = uchar(fila[i] + anterior[i]);
        return true;
    case 3:
        for (qsizetype i = 0; i < bpp && i < n; ++i)
            fila[i] = uchar(fila[i] + (anterior[i] >> 1));
        // Summed as uint so that the ninth bit survives until the halving: 200 and 100 give 150.
        for (qsizetype i = bpp; i < n; ++i)
            fila[i] = uchar(fila[i] + ((uint(fila[i - bpp]) + anterior[i]) >> 1));
        return true;
    case 4:
        for (qsizetype i = 0; i < bpp && i < n; ++i)
            fila[i] = uchar(fila[i] + anterior[i]);
        for (qsizetype i = bpp; i < n; ++i)
            fila[i] = uchar(fila[i] + paeth(fila[i - bpp], anterior[i], anterior[i - bpp]));
        return true;
    default:
        return false;
    }
}

// The PNG `png` of `ancho` × `alto` unpacked a row at a time into
// `destino`: a palette's rows as their indices, after the palette (`paleta`,
// then `indices` for each row, false where one is past the palette); any
// other's as premultiplied pixels (written where `fila` says, then
// `hecha`).
template<class Destino>
bool leerPng(QByteArrayView png, int ancho, int alto, Destino &destino)
{
    static constexpr uchar kFirma[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || !libdeflate().cargada || ancho <= 0 || alto <= 0 || ancho > kLadoMaximo
        || alto > kLadoMaximo)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(png.data());
    const quint64 largo = quint64(png.size());
    if (largo < 8 || std::memcmp(p, kFirma, 8) != 0)
        return false;
    const Libdeflate &z = libdeflate();
    DelHilo &hilo = delHilo();

    // The chunks: only those a palette or true-colour picture needs, each
    // with its sum right. libpng fails on a critical chunk's bad sum and
    // drops an ancillary one's, either way not what is read here.
    int profundidad = 0;
    int tipoColor = 0;
    int colores = 0;  // in the palette
    std::array<uchar, 3 * 256> paleta{};
    int opacidades = -1;  // tRNS entries; -1: none
    std::array<uchar, 256> opacidad{};
    // The IDAT chunks' data, which follow each other, then IEND.
    std::vector<std::pair<quint64, quint64>> trozos;
    enum { antes, enDatos, hecho } fase = antes;
    quint64 en = 8;
    while (fase != hecho) {
        // A chunk is 4 bytes of length, 4 of type, its data and 4 of sum, hence the 12. Comparing
        // against what is left keeps en within largo, so the subtraction cannot wrap. IHDR with
        // its 13 bytes moves en from 8 to 33.
        if (largo - en < 12)
            return false;
        const quint64 n = de32(p + en);
        if (n > largo - en - 12)
            return false;
        const uchar *tipo = p + en + 4;
        const uchar *datos = p + en + 8;
        if (z.crc32(0, tipo, size_t(n + 4)) != de32(datos + n))
            return false;
        auto es = [tipo](const char *nombre) { return std::memcmp(tipo, nombre, 4) == 0; };
        // IHDR must be the first chunk and may not come again; what follows can then rely on
        // profundidad and tipoColor being set.
        if ((en == 8) != es("IHDR"))
            return false;
        if (es("IHDR")) {
            // The size must be the one the caller expects, since the destination is sized by it.
            // The three zeros are PNG's only compression and filter methods, and no interlacing.
            if (n != 13 || de32(datos) != quint32(ancho) || de32(datos + 4) != quint32(alto) || datos[10] != 0
                || datos[11] != 0 || datos[12] != 0)
                return false;
            profundidad = datos[8];
            tipoColor = datos[9];
            const bool vale =
                (tipoColor == 3 && (profundidad == 1 || profundidad == 2 || profundidad == 4 || profundidad == 8))
                || ((tipoColor == 2 || tipoColor == 6) && profundidad == 8);
            if (!vale)
                return false;
        } else if (es("PLTE")) {
            // The palette comes once, before the data, with no more entries than an index can
            // name: 16 at 4 bits. This also keeps the copy within the 256 entries of paleta.
            if (fase != antes || tipoColor != 3 || colores > 0 || n == 0 || n % 3 != 0
                || n / 3 > (quint64(1) << profundidad))
                return false;
            colores = int(n / 3);
            std::memcpy(paleta.data(), datos, size_t(n));
        } else if (es("tRNS")) {
            if (fase != antes || tipoColor != 3 || colores == 0 || opacidades >= 0 || n == 0 || n > quint64(colores))
                return false;
            opacidades = int(n);
            std::memcpy(opacidad.data(), datos, size_t(n));
        } else if (es("IDAT")) {
            if (tipoColor == 3 && colores == 0)
                return false;
            fase = enDatos;
            trozos.emplace_back(en + 8, n);
        } else if (es("IEND")) {
            if (n != 0 || fase != enDatos)
                return false;
            fase = hecho;
        } else {
            // Any other chunk, gAMA for instance, gives the picture up.
            return false;
        }
        if (fase == enDatos && !es("IDAT"))
            return false;
        en += n + 12;
    }

    // The image's rows, each after its filter's byte.
    const int canales = tipoColor == 3 ? 1 : tipoColor == 2 ? 3 : 4;
    // Rounded up to whole bytes: 5 pixels at 4 bits are 20 bits, so 3 bytes. bpp is the filters'
    // step, at least 1 even when a byte holds several pixels.
    const qsizetype porFila = (qsizetype(ancho) * canales * profundidad + 7) / 8;
    const int bpp = std::max(1, canales * profundidad / 8);
    const size_t esperado = size_t(porFila + 1) * size_t(alto);
    // There is at least one piece, as IEND is accepted only after an IDAT. A single one is read
    // where it lies; several are joined first, since they are cuts of one zlib stream.
    const uchar *entrada = p + trozos.front().first;
    size_t largoEntrada = size_t(trozos.front().second);
    if (trozos.size() > 1) {
        hilo.comprimido.clear();
        for (const auto &[desde, cuanto] : trozos)
            hilo.comprimido.insert(hilo.comprimido.end(), p + desde, p + desde + cuanto);
        entrada = hilo.comprimido.data();
        largoEntrada = hilo.comprimido.size();
    }
    if (!hilo.descompresor && !(hilo.descompresor = z.crear()))
        return false;
    // One row more, of zeros: the row above the first.
    hilo.filas.resize(esperado + size_t(porFila));
    uchar *cero = hilo.filas.data() + esperado;
    // resize() clears only the bytes it adds, so those left by an earlier picture have to be
    // zeroed here.
    std::memset(cero, 0, size_t(porFila));
    size_t leidos = 0;
    size_t escritos = 0;
    // Success alone is not enough: when escritos is asked for, libdeflate also accepts a stream
    // shorter than esperado, and bytes left over after the stream show only in leidos.
    if (z.descomprimir(hilo.descompresor, entrada, largoEntrada, hilo.filas.data(), esperado, &leidos, &escritos)
            != LIBDEFLATE_SUCCESS
        || leidos != largoEntrada || escritos != esperado)
        return false;

    // Palette entries as FreeType leaves them: expanded to colour and
    // opacity (opaque past the tRNS entries), premultiplied, B G R A.
    std::array<quint32, 256> tabla{};
    if (tipoColor == 3) {
        for (int i = 0; i < colores; ++i)
            tabla[size_t(i)] = premultiplicado(paleta[size_t(i) * 3], paleta[size_t(i) * 3 + 1], paleta[size_t(i) * 3 + 2],
                                               i < opacidades ? opacidad[size_t(i)] : 0xFF);
    }

    if (tipoColor == 3)
        destino.paleta(tabla, colores);
    const uchar *anterior = cero;
    std::array<uchar, kLadoMaximo> indices{};
    for (int y = 0; y < alto; ++y) {
        // Rows are unfiltered in place and from the top down, as each may need the finished row
        // above, which stays in hilo.filas.
        uchar *fila = hilo.filas.data() + size_t(y) * size_t(porFila + 1);
        if (!desfiltrar(fila[0], fila + 1, anterior, porFila, bpp))
            return false;
        const uchar *b = fila + 1;
        if (tipoColor == 3) {
            const uchar *cuales = b;
            if (profundidad < 8) {
                const int porByte = 8 / profundidad;
                const uint mascara = (1u << profundidad) - 1;
                for (int x = 0; x < ancho; ++x) {
                    // The leftmost pixel is in the highest bits. At 2 bits, pixel 5 is the second
                    // in byte 1, so the shift is 8 - 2 * 2 = 4.
                    const int desplazar = 8 - profundidad * (x % porByte + 1);
                    indices[size_t(x)] = uchar((b[x / porByte] >> desplazar) & mascara);
                }
                cuales = indices.data();
            }
            // An index past the palette: libpng's answer for it is not
            // copied here.
            if (!destino.indices(y, cuales))
                return false;
        } else {
            quint32 *a = destino.fila(y);
            if (tipoColor == 2) {
                for (int x = 0; x < ancho; ++x)
                    a[x] = premultiplicado(b[3 * x], b[3 * x + 1], b[3 * x + 2], 0xFF);
            } else {
                for (int x = 0; x < ancho; ++x)
                    a[x] = premultiplicado(b[4 * x], b[4 * x + 1], b[4 * x + 2], b[4 * x + 3]);
            }
            destino.hecha(y);
        }
        anterior = b;
    }
    return true;
}

// The picture unpacked whole into an image of its own.
struct EnImagen
{
    QImage imagen;
    std::array<quint32, 256> tabla{};
    int colores = 0;
    void paleta(const std::array<quint32, 256> &t, int c)
    {
        tabla = t;
        colores = c;
    }
    bool indices(int y, const uchar *cuales)
    {
        auto *a = reinterpret_cast<quint32 *>(imagen.scanLine(y));
        // Checked in the same pass: a pass of its own cost a third of the
        // picture's unpacking.
        bool fuera = false;
        const int ancho = imagen.width();
        for (int x = 0; x < ancho; ++x) {
            // tabla has an entry for each byte value, zero past the palette, so a bad index reads
            // a transparent pixel and stays inside the array until fuera reports it.
            a[x] = tabla[cuales[x]];
            fuera |= cuales[x] >= colores;
        }
        return !fuera;
    }
    quint32 *fila(int y) { return reinterpret_cast<quint32 *>(imagen.scanLine(y)); }
    void hecha(int) {}
};

// The picture shrunk as it is unpacked, a row at a time.
struct Encogida
{
    Reduccion::Encogedor &encogedor;
    // Holds one row, reused for the whole picture: fila() lends it and hecha() passes it on. A
    // palette's rows do not come through here but go on as indices.
    std::array<quint32, kLadoMaximo> pixeles{};
    void paleta(const std::array<quint32, 256> &t, int c) { encogedor.paleta(t, c); }
    bool indices(int y, const uchar *cuales)
    {
        encogedor.filaDeIndices(y, cuales);
        return !encogedor.fueraDePaleta();
    }
    quint32 *fila(int) { return pixeles.data(); }
    void hecha(int y) { encogedor.fila(y, pixeles.data()); }
};

}

namespace MapaDeEmoji {

std::optional<QImage> desdePng(QByteArrayView png, int ancho, int alto)
{
    if (ancho <= 0 || alto <= 0 || ancho > kLadoMaximo || alto > kLadoMaximo)
        return std::nullopt;
    EnImagen destino;
    destino.imagen = QImage(ancho, alto, QImage::Format_ARGB32_Premultiplied);
    if (destino.imagen.isNull() || !leerPng(png, ancho, alto, destino))
        return std::nullopt;
    return std::move(destino.imagen);
}

// False can come after some rows were already handed over, so what encogedor holds is the whole
// picture only when this returns true.
bool encogerPng(QByteArrayView png, int ancho, int alto, Reduccion::Encogedor &encogedor)
{
    if (encogedor.origen() != QSize(ancho, alto))
        return false;
    Encogida destino{encogedor};
    return leerPng(png, ancho, alto, destino);
}

bool disponible()
{
    return libdeflate().cargada;
}

// Frees only what the calling thread keeps, and with it the bytes behind a Registro obtained
// there. The next picture builds it again.
void soltarHilo()
{
    delHilo().soltar();
}

// Strikes with a zero size are skipped in the count but not in the result: if the first has none
// and the second is 64 by 64, indice 0 gives 1.
int estampa(QByteArrayView cblc, int indice)
{
    if (indice < 0 || cblc.size() < 8)
        return -1;
    const auto *p = reinterpret_cast<const uchar *>(cblc.data());
    // As FreeType counts them: as many as the table holds, those with both
    // sizes.
    const quint64 cuantas = std::min<quint64>(de32(p + 4), (quint64(cblc.size()) - 8) / 48);
    if (de32(p + 4) >= 0x10000)
        return -1;
    int contadas = 0;
    for (quint64 i = 0; i < cuantas; ++i) {
        const uchar *e = p + 8 + 48 * i;
        if (e[44] != 0 && e[45] != 0 && contadas++ == indice)
            return int(i);
    }
    return -1;
}

std::optional<Registro> registro(QByteArrayView cblc, int estampa, quint32 glifo, quint64 largoDatos,
                                 const LeerDatos &datos)
{
    if (estampa < 0 || cblc.size() < 8)
        return std::nullopt;
    const auto *base = reinterpret_cast<const uchar *>(cblc.data());
    const quint64 largo = quint64(cblc.size());
    // The strikes follow an 8-byte header, 48 bytes each: strike 1 starts at 56.
    const quint64 s = 8 + 48 * quint64(estampa);
    if (s + 48 > largo)
        return std::nullopt;
    const quint64 arreglo = de32(base + s);
    const quint64 subtablas = de32(base + s + 8);
    // Only 32-bit strikes are taken. Dividing what is left by 8, the size of an array entry, keeps
    // the loop below inside the table.
    if (base[s + 46] != 32 || arreglo > largo || subtablas > (largo - arreglo) / 8)
        return std::nullopt;

    // The subtable whose range holds the glyph: the first, as FreeType takes it.
    quint64 en = arreglo;
    quint32 primero = 0;
    bool hallado = false;
    for (quint64 i = 0; i < subtablas && !hallado; ++i, en += 8) {
        primero = de16(base + en);
        hallado = glifo >= primero && glifo <= de16(base + en + 2);
    }
    if (!hallado)
        return std::nullopt;
    // The loop's increment also ran after the hit, so en is one entry too far.
    en -= 8;
    const quint64 desplazamiento = de32(base + en + 4);
    if (desplazamiento > largo - arreglo || largo - arreglo - desplazamiento < 8)
        return std::nullopt;
    const uchar *t = base + arreglo + desplazamiento;
    quint64 queda = largo - arreglo - desplazamiento;
    const int formatoIndice = de16(t);
    const int formatoImagen = de16(t + 2);
    const quint64 datosDesde = de32(t + 4);
    t += 8;
    queda -= 8;
    const quint64 k = glifo - primero;

    struct Medidas
    {
        int alto = 0, ancho = 0, x = 0, y = 0;
        bool leidas = false;
    } medidas;
    // These four bytes have the same places in small and big metrics. The two offsets are signed:
    // 0xFE is -2.
    auto tomarMedidas = [&medidas](const uchar *m) {
        medidas.alto = m[0];
        medidas.ancho = m[1];
        medidas.x = qint8(m[2]);
        medidas.y = qint8(m[3]);
        medidas.leidas = true;
    };
    quint64 inicio = 0;
    quint64 final = 0;
    switch (formatoIndice) {
    case 1:
    case 3: {
        // Each glyph's offset and the next one's, of 4 or 2 bytes.
        const quint64 ancho = formatoIndice == 1 ? 4 : 2;
        // Two offsets must fit from place k on: with 8 bytes of 2-byte offsets, k can be 2 at
        // most.
        if (queda < 2 * ancho || k > (queda - 2 * ancho) / ancho)
            return std::nullopt;
        const uchar *d = t + ancho * k;
        inicio = ancho == 4 ? de32(d) : de16(d);
        final = ancho == 4 ? de32(d + 4) : de16(d + 2);
        // Equal offsets are how the index says that a glyph within its range has no picture.
        if (inicio == final)
            return std::nullopt;
        break;
    }
    case 2: {
        if (queda < 12)
            return std::nullopt;
        const quint64 tamano = de32(t);
        tomarMedidas(t + 4);
        inicio = tamano * k;
        final = inicio + tamano;
        break;
    }
    case 4: {
        if (queda < 8)
            return std::nullopt;
        const quint64 cuantos = de32(t);
        t += 4;
        queda -= 4;
        // Pairs of glyph and offset with one extra at the end, because a glyph's data ends at the
        // next pair's offset. Two glyphs need 12 bytes: 12 / 4 - 1 is 2. queda is still at least 4
        // here, so the subtraction cannot wrap.
        if (cuantos > queda / 4 - 1)
            return std::nullopt;
        quint64 i = 0;
        for (; i < cuantos; ++i, t += 4) {
            if (de16(t) == glifo) {
                inicio = de16(t + 2);
                final = de16(t + 6);
                break;
            }
        }
        if (i >= cuantos)
            return std::nullopt;
        break;
    }
    case 5: {
        // A common size and metrics as in case 2, but with a list of the glyphs present, so the
        // place in that list, not k, sets the offset: with size 100, the third glyph listed starts
        // at 200.
        if (queda < 16)
            return std::nullopt;
        const quint64 tamano = de32(t);
        tomarMedidas(t + 4);
        const quint64 cuantos = de32(t + 12);
        t += 16;
        queda -= 16;
        if (cuantos > queda / 2)
            return std::nullopt;
        quint64 i = 0;
        while (i < cuantos && de16(t + 2 * i) != glifo)
            ++i;
        if (i >= cuantos)
            return std::nullopt;
        inicio = tamano * i;
        final = inicio + tamano;
        break;
    }
    default:
        return std::nullopt;
    }
    if (inicio > final)
        return std::nullopt;
    const quint64 cuanto = final - inicio;
    const quint64 desde = datosDesde + inicio;
    // desde is compared before it is subtracted, so that largoDatos - desde cannot wrap; the test
    // of inicio above does the same for cuanto.
    if (cuanto == 0 || cuanto > kRegistroMaximo || desde > largoDatos || cuanto > largoDatos - desde)
        return std::nullopt;

    std::vector<uchar> &registro = delHilo().registro;
    registro.resize(size_t(cuanto));
    if (!datos(desde, registro.data(), qsizetype(cuanto)))
        return std::nullopt;
    const uchar *r = registro.data();
    quint64 resta = cuanto;
    // The record starts with 5 bytes of small metrics or 8 of big ones, which replace those taken
    // from the index. Format 19 has none and depends on the index having given them, hence the
    // test of leidas below.
    switch (formatoImagen) {
    case 17:
    case 18: {
        const quint64 n = formatoImagen == 17 ? 5 : 8;
        if (resta < n)
            return std::nullopt;
        tomarMedidas(r);
        r += n;
        resta -= n;
        break;
    }
    case 19:
        break;
    default:
        return std::nullopt;
    }
    if (!medidas.leidas || medidas.ancho == 0 || medidas.alto == 0 || resta < 4)
        return std::nullopt;
    const quint64 largoPng = de32(r);
    if (largoPng > resta - 4)
        return std::nullopt;
    return Registro{medidas.ancho, medidas.alto, medidas.x, medidas.y,
                    QByteArrayView(reinterpret_cast<const char *>(r + 4), qsizetype(largoPng))};
}

// The bitmap of the record `r`, unpacked whole.
static std::optional<Mapa> mapaDe(const std::optional<Registro> &r)
{
    if (!r)
        return std::nullopt;
    std::optional<QImage> imagen = desdePng(r->png, r->ancho, r->alto);
    if (!imagen)
        return std::nullopt;
    return Mapa{std::move(*imagen), r->izquierda, r->arriba};
}

std::optional<Mapa> leer(QByteArrayView cblc, int estampa, quint32 glifo, quint64 largoDatos, const LeerDatos &datos)
{
    return mapaDe(registro(cblc, estampa, glifo, largoDatos, datos));
}

std::optional<Registro> registroDeLaCara(FT_Face cara, QByteArrayView cblc, int estampa, quint32 glifo)
{
    FT_ULong largo = 0;
    if (!cara || estampa < 0 || glifo >= FT_ULong(cara->num_glyphs)
        || FT_Load_Sfnt_Table(cara, TTAG_CBDT, 0, nullptr, &largo) != 0 || largo == 0)
        return std::nullopt;
    return registro(cblc, estampa, glifo, largo, [cara](quint64 desde, uchar *a, qsizetype n) {
        FT_ULong cuantos = FT_ULong(n);
        // With a length of 0 FreeType would answer with the table's size and read nothing, so that
        // counts as a failure.
        return n > 0 && FT_Load_Sfnt_Table(cara, TTAG_CBDT, FT_Long(desde), a, &cuantos) == 0;
    });
}

std::optional<Mapa> deLaCara(FT_Face cara, QByteArrayView cblc, int estampa, quint32 glifo)
{
    return mapaDe(registroDeLaCara(cara, cblc, estampa, glifo));
}

// The path of the first font fontconfig lists as colour whose start shows a TrueType header and
// both tables' names; empty when there is none.
QString letraInstalada()
{
    QString r;
    FcPattern *patron = FcPatternCreate();
    FcPatternAddBool(patron, FC_COLOR, FcTrue);
    FcObjectSet *que = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet *lista = patron && que ? FcFontList(nullptr, patron, que) : nullptr) {
        for (int i = 0; i < lista->nfont && r.isEmpty(); ++i) {
            FcChar8 *ruta = nullptr;
            if (FcPatternGetString(lista->fonts[i], FC_FILE, 0, &ruta) != FcResultMatch || !ruta)
                continue;
            // ruta belongs to the pattern, and so to lista, so it is copied before the set is
            // destroyed.
            const QString fichero = QFile::decodeName(reinterpret_cast<const char *>(ruta));
            struct stat datos {};
            const int fd = RutaSegura::abrirRegular(fichero, &datos);
            if (fd < 0)
                continue;
            // The table directory, at the file's start.
            char cabeza[2048];
            // The directory takes 12 bytes and 16 more for each table, so 2048 bytes hold the
            // entries of 127 tables.
            const ssize_t n = ::pread(fd, cabeza, sizeof cabeza, 0);
            ::close(fd);
            const QByteArrayView v(cabeza, n > 0 ? qsizetype(n) : 0);
            if (v.startsWith(QByteArrayView("\0\1\0\0", 4)) && v.contains("CBLC") && v.contains("CBDT"))
                r = fichero;
        }
        FcFontSetDestroy(lista);
    }
    if (que)
        FcObjectSetDestroy(que);
    if (patron)
        FcPatternDestroy(patron);
    return r;
}

}
