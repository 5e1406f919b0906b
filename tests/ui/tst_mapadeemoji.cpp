// The colour emoji's bitmaps unpacked from the font's own tables, against
// FreeType's: every glyph of the installed colour font byte for byte, and
// damaged fonts and pictures, which must be left to FreeType.

#include "ui/MapaDeEmoji.h"
#include "ui/Reduccion.h"

#include <QFile>
#include <QPainter>
#include <QtEndian>
#include <QtTest>

#include <functional>
#include <optional>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace {

// Builds fonts and PNGs in memory, some whole and some damaged, and compares what MapaDeEmoji and
// Reduccion make of them with the results of FreeType and Qt. Tests start from the installed
// font's bytes, wrap them in a Letra, find a glyph's record with registro(), and patch the tables
// or swap the PNG before opening a second Letra on the result. Pictures are taken apart by
// trozos() and put together by png(), which writes new checksums. The helpers read and write
// big-endian numbers at a byte offset without checking bounds, so callers must stay inside the
// array.
quint32 de32(const QByteArray &b, qsizetype en)
{
    return qFromBigEndian<quint32>(b.constData() + en);
}
quint16 de16(const QByteArray &b, qsizetype en)
{
    return qFromBigEndian<quint16>(b.constData() + en);
}
void poner32(QByteArray &b, qsizetype en, quint32 v)
{
    qToBigEndian(v, b.data() + en);
}
void poner16(QByteArray &b, qsizetype en, quint16 v)
{
    qToBigEndian(v, b.data() + en);
}

// The CRC-32 that PNG chunks carry, one bit at a time: the register starts as all ones and is
// inverted at the end. The mask 0u - (c & 1) is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied without a branch.
quint32 crc(QByteArrayView b)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : b) {
        c ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Where one table lies in the font's file. The default, with registro at -1, stands for a table
// that was not found.
struct Tabla
{
    qsizetype registro = -1;  // of the table in the file's directory
    qsizetype desde = 0;
    qsizetype largo = 0;
};

// Walks the font's directory: the number of tables is at byte 4, and records of 16 bytes follow
// from byte 12, so the third (i = 2) is at 44. In a record the tag comes first, the table's offset
// at 8 and its length at 12; tests that stretch or cut a table write to that last field.
Tabla tabla(const QByteArray &fichero, const char *etiqueta)
{
    const int n = de16(fichero, 4);
    for (int i = 0; i < n; ++i) {
        const qsizetype e = 12 + 16 * i;
        if (fichero.mid(e, 4) == etiqueta)
            return {e, de32(fichero, e + 8), de32(fichero, e + 12)};
    }
    return {};
}

// A font's file in memory, its face opened by FreeType on the same bytes.
struct Letra
{
    // The bytes are moved into the member before the face is opened, since FreeType does not copy
    // them and reads from that buffer for as long as the face lives.
    explicit Letra(QByteArray bytes) : fichero(std::move(bytes))
    {
        FT_Init_FreeType(&biblioteca);
        // A face that does not open is left null rather than reported: nuestro(), registro() and
        // deFreeType() then give nothing, which is what a test with a damaged font needs.
        if (FT_New_Memory_Face(biblioteca, reinterpret_cast<const FT_Byte *>(fichero.constData()), FT_Long(fichero.size()),
                               0, &cara)
            != 0)
            cara = nullptr;
        cblc = tabla(fichero, "CBLC");
        cbdt = tabla(fichero, "CBDT");
    }
    // The face goes before the library that owns it, and both before the members, so the file's
    // bytes are still there while FreeType closes.
    ~Letra()
    {
        if (cara)
            FT_Done_Face(cara);
        FT_Done_FreeType(biblioteca);
    }
    // A copy would hold the same face and library and free them a second time.
    Letra(const Letra &) = delete;

    // Ours, at FreeType's fixed size `tamano`, with the index table as
    // FreeType reads it, as the pictures take it.
    std::optional<MapaDeEmoji::Mapa> nuestro(int tamano, quint32 glifo)
    {
        if (!cara || !leerIndices())
            return std::nullopt;
        // `tamano` is the index of a strike among the face's fixed sizes, not a size in pixels.
        // estampa() finds that strike in the index table, and deLaCara() takes the glyph from it.
        return MapaDeEmoji::deLaCara(cara, tablaDeIndices, MapaDeEmoji::estampa(tablaDeIndices, tamano), glifo);
    }
    // The record of that bitmap, its PNG not yet unpacked.
    std::optional<MapaDeEmoji::Registro> registro(int tamano, quint32 glifo)
    {
        if (!cara || !leerIndices())
            return std::nullopt;
        return MapaDeEmoji::registroDeLaCara(cara, tablaDeIndices, MapaDeEmoji::estampa(tablaDeIndices, tamano), glifo);
    }
    // Loads the index table at the first request and keeps it, so a loop over thousands of glyphs
    // asks FreeType for it once.
    bool leerIndices()
    {
        if (!tablaDeIndices.isNull())
            return true;
        FT_ULong largo = 0;
        // With no buffer FreeType gives just the table's length; the second call below fills the
        // array made to that length.
        if (FT_Load_Sfnt_Table(cara, TTAG_CBLC, 0, nullptr, &largo) != 0 || largo == 0)
            return false;
        tablaDeIndices = QByteArray(qsizetype(largo), Qt::Uninitialized);
        return FT_Load_Sfnt_Table(cara, TTAG_CBLC, 0, reinterpret_cast<FT_Byte *>(tablaDeIndices.data()), &largo) == 0;
    }

    // FreeType's, as the pictures take it; none when it fails or gives no
    // colour bitmap.
    std::optional<MapaDeEmoji::Mapa> deFreeType(int tamano, quint32 glifo)
    {
        // The strike has to be selected before the glyph is loaded, as the load takes its bitmap
        // from the size in force. FT_LOAD_COLOR asks for the colour picture.
        if (!cara || FT_Select_Size(cara, tamano) != 0 || FT_Load_Glyph(cara, glifo, FT_LOAD_COLOR) != 0)
            return std::nullopt;
        const FT_Bitmap &m = cara->glyph->bitmap;
        if (m.pixel_mode != FT_PIXEL_MODE_BGRA || m.width == 0 || m.rows == 0)
            return std::nullopt;
        // This image only wraps the buffer of the glyph slot, which the next load reuses, so the
        // copy below is what lets the result outlive it. FreeType's BGRA is already premultiplied,
        // hence the format.
        const QImage sobre(m.buffer, int(m.width), int(m.rows), m.pitch, QImage::Format_ARGB32_Premultiplied);
        return MapaDeEmoji::Mapa{sobre.copy(), cara->glyph->bitmap_left, cara->glyph->bitmap_top};
    }

    // Must stay alive and unchanged while `cara` is open, because the face reads from it.
    QByteArray fichero;
    FT_Library biblioteca = nullptr;
    FT_Face cara = nullptr;
    Tabla cblc;
    Tabla cbdt;
    // Null until leerIndices() fills it.
    QByteArray tablaDeIndices;
};

// Where the glyph's record is, as the strike's first subtable of 4-byte
// offsets (the colour font's own kind) has it.
struct Registro
{
    // The first two numbers of the subtable are the index format and, 2 bytes on, the image
    // format.
    qsizetype subtabla = 0;  // in the file: its index and image formats
    // The first offset is the record's start and the second, 4 bytes on, its end; neither counts
    // from the file's start but from the subtable's place in the data table.
    qsizetype desplazamiento = 0;  // in the file: the glyph's two offsets
    qsizetype datos = 0;  // in the file: the record
    qsizetype largo = 0;
    quint32 glifo = 0;
    // Past the 5 bytes of small metrics and the 4 of the PNG's length.
    qsizetype png() const { return datos + 5 + 4; }
};

// Follows the first strike to its first range of glyphs and gives the record of that range's first
// glyph. Callers skip their test when it gives none. It reads without bounds checks, so it is
// meant for the undamaged font.
std::optional<Registro> registro(const Letra &l)
{
    const QByteArray &f = l.fichero;
    const qsizetype c = l.cblc.desde;
    // The index table has a header of 8 bytes and then the strikes, whose first field is the
    // offset of their array of subtables, counted from the table's start.
    const qsizetype arreglo = c + de32(f, c + 8);
    const quint32 primero = de16(f, arreglo);
    // An array entry holds the first glyph, the last glyph and, at byte 4, the subtable's offset
    // counted from the array.
    const qsizetype subtabla = arreglo + de32(f, arreglo + 4);
    // Index format 1 is the one with 4-byte offsets, and image format 17 the one with small
    // metrics before a PNG. The places worked out below hold for this pair alone.
    if (de16(f, subtabla) != 1 || de16(f, subtabla + 2) != 17)
        return std::nullopt;
    Registro r;
    r.subtabla = subtabla;
    r.desplazamiento = subtabla + 8;
    r.glifo = primero;
    r.datos = l.cbdt.desde + de32(f, subtabla + 4) + de32(f, r.desplazamiento);
    // Both are widened to signed before the subtraction, so an end before the start would give a
    // negative length and not a huge one.
    r.largo = qsizetype(de32(f, r.desplazamiento + 4)) - qsizetype(de32(f, r.desplazamiento));
    return r;
}

// A chunk of a PNG without its length and checksum, which png() works out again; `sumaMala` asks
// it for a wrong checksum.
struct Trozo
{
    QByteArray tipo;
    QByteArray datos;
    bool sumaMala = false;
};

QList<Trozo> trozos(const QByteArray &png)
{
    QList<Trozo> r;
    // Starts after the 8 bytes of the signature. A chunk takes 12 bytes besides its data, so an
    // IHDR of 13 bytes at 8 leads to the next one at 33; a tail shorter than 12 bytes is dropped.
    for (qsizetype en = 8; en + 12 <= png.size();) {
        const qsizetype n = de32(png, en);
        r.append({png.mid(en + 4, 4), png.mid(en + 8, n)});
        en += n + 12;
    }
    return r;
}

// The inverse of trozos(). As checksums are made anew from the type and data, a chunk changed by a
// test is refused for what was changed and not for a stale sum, unless `sumaMala` flips its lowest
// bit.
QByteArray png(const QList<Trozo> &lista)
{
    QByteArray r("\x89PNG\r\n\x1a\n", 8);
    for (const Trozo &t : lista) {
        QByteArray n(4, 0);
        poner32(n, 0, quint32(t.datos.size()));
        QByteArray suma(4, 0);
        poner32(suma, 0, crc(t.tipo + t.datos) ^ (t.sumaMala ? 1 : 0));
        r += n + t.tipo + t.datos + suma;
    }
    return r;
}

// The zlib stream's rows and back, with Qt's zlib.
QByteArray inflar(const QByteArray &zlib, qsizetype largo)
{
    QByteArray prefijo(4, 0);
    // qUncompress expects the unpacked size in 4 big-endian bytes before the zlib stream, which a
    // PNG does not have; desinflar() cuts the same 4 bytes off what qCompress gives.
    poner32(prefijo, 0, quint32(largo));
    return qUncompress(prefijo + zlib);
}
QByteArray desinflar(const QByteArray &filas)
{
    return qCompress(filas).mid(4);
}

// The font `f` with the record of `r`'s glyph taken to the file's end
// (its metrics kept, `png` for its picture), the data table stretched to it.
QByteArray conPng(const QByteArray &f, const Letra &l, const Registro &r, const QByteArray &png)
{
    QByteArray g = f;
    const qsizetype nuevo = g.size();
    QByteArray largo(4, 0);
    poner32(largo, 0, quint32(png.size()));
    g += f.mid(r.datos, 5) + largo + png;
    // The data table now reaches from its old start to the end of the file, over whatever tables
    // lie between, so that the appended record falls inside it.
    poner32(g, l.cbdt.registro + 12, quint32(g.size() - l.cbdt.desde));
    // The offsets of the subtable count from here, so the new record's start and end are written
    // relative to it.
    const qsizetype base = l.cbdt.desde + de32(f, r.subtabla + 4);
    poner32(g, r.desplazamiento, quint32(nuevo - base));
    // This offset is also the start of the next glyph's record, so the resulting font is good for
    // testing this one glyph and not its neighbour.
    poner32(g, r.desplazamiento + 4, quint32(g.size() - base));
    return g;
}

// A picture of `ancho` × `alto` made here: of palette (tipo 3, its indices
// of `profundidad` bits), colour (2) or colour with opacity (6), of bytes
// drawn at random but for the same seed, every row filtered with `filtro`
// (0 to 4; 5: each row with the next).
QByteArray pngHecho(int tipo, int profundidad, bool conOpacidad, int filtro, int ancho, int alto)
{
    quint32 semilla = 12345;
    auto azar = [&semilla] {
        // Unsigned arithmetic wraps, so the sequence is the same in each run; the byte is taken
        // from the middle of the number because the low bits of such a generator repeat soon.
        semilla = semilla * 1103515245u + 12345u;
        return uchar(semilla >> 16);
    };
    const int canales = tipo == 3 ? 1 : tipo == 2 ? 3 : 4;
    // Bits rounded up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes.
    const int porFila = (ancho * canales * profundidad + 7) / 8;
    // The distance back to the left neighbour that the filters use. It is at least 1, since with
    // pixels under a byte they work on the previous byte.
    const int bpp = std::max(1, canales * profundidad / 8);
    // With 8 bits the palette has 200 colours and not 256, so it is shorter than what an index
    // could reach; with 4 bits it has the full 16.
    const int colores = tipo == 3 ? std::min(1 << profundidad, 200) : 0;
    QList<Trozo> t;
    QByteArray ihdr(13, 0);
    poner32(ihdr, 0, quint32(ancho));
    poner32(ihdr, 4, quint32(alto));
    // Depth and colour type go at 8 and 9. The three bytes after them stay 0: the standard
    // compression, the standard filters and no interlacing.
    ihdr[8] = char(profundidad);
    ihdr[9] = char(tipo);
    t.append({"IHDR", ihdr});
    if (tipo == 3) {
        QByteArray paleta;
        for (int i = 0; i < 3 * colores; ++i)
            paleta += char(azar());
        t.append({"PLTE", paleta});
        if (conOpacidad) {
            // Clear, opaque and in between; the last entries left opaque.
            QByteArray opacidad;
            // Covers three quarters of the palette, 150 entries of 200. By the PNG standard the
            // colours beyond the end of tRNS are opaque.
            for (int i = 0; i < std::max(1, colores * 3 / 4); ++i)
                opacidad += char(i % 3 == 0 ? 0 : i % 3 == 1 ? 0xFF : azar());
            t.append({"tRNS", opacidad});
        }
    }
    QByteArray crudas;
    for (int y = 0; y < alto; ++y) {
        QByteArray fila(porFila, 0);
        if (tipo == 3) {
            for (int x = 0; x < ancho; ++x) {
                // Kept below the number of colours, so that no index falls outside the palette.
                const int i = azar() % colores;
                const int bit = x * profundidad;
                // The leftmost pixel takes the highest bits. With 2 bits, pixel 1 starts at bit 2
                // and is shifted by 8 - 2 - 2 = 4.
                fila[bit / 8] = char(uchar(fila[bit / 8]) | (i << (8 - profundidad - bit % 8)));
            }
        } else {
            for (int i = 0; i < porFila; ++i) {
                const uchar b = azar();
                // Every fourth byte of a colour with opacity is the alpha. A quarter of its values
                // become 0 and another quarter 255, so that clear and opaque pixels turn up often
                // beside the partial ones.
                fila[i] = char(tipo == 6 && i % 4 == 3 ? (b < 64 ? 0 : b < 128 ? 0xFF : b) : b);
            }
        }
        crudas += fila;
    }
    QByteArray filtradas;
    for (int y = 0; y < alto; ++y) {
        // Filter 5 is not one of PNG's: it goes round the five real ones, row 0 with none, row 1
        // with the left neighbour, and so on.
        const int f = filtro == 5 ? y % 5 : filtro;
        filtradas += char(f);
        // Predictions are made from the unfiltered rows, the same bytes a reader has recovered by
        // the time it undoes the filter.
        const char *esta = crudas.constData() + qsizetype(y) * porFila;
        const char *arriba = y > 0 ? esta - porFila : nullptr;
        for (int i = 0; i < porFila; ++i) {
            // The left, upper and upper-left neighbours, each 0 where it falls outside the
            // picture, as in the first row or the first pixel.
            const int a = i >= bpp ? uchar(esta[i - bpp]) : 0;
            const int b = arriba ? uchar(arriba[i]) : 0;
            const int c = arriba && i >= bpp ? uchar(arriba[i - bpp]) : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // The last case is Paeth's: the neighbour nearest to a + b - c, ties going to the
            // left, then the upper. With a = 10, b = 20 and c = 15 the estimate is 15, the
            // distances 5, 5 and 0, and c is taken.
            const int prediccion = f == 0   ? 0
                                   : f == 1 ? a
                                   : f == 2 ? b
                                   : f == 3 ? (a + b) / 2
                                            : (pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
            // The difference is kept modulo 256 by the conversion to char: 3 - 5 is stored as 254,
            // and the reader's addition wraps back to 3.
            filtradas += char(uchar(esta[i]) - prediccion);
        }
    }
    t.append({"IDAT", desinflar(filtradas)});
    t.append(Trozo{"IEND", QByteArray()});
    return png(t);
}

// The bearings count as much as the pixels: the right picture placed one pixel off would draw
// wrongly.
bool iguales(const MapaDeEmoji::Mapa &a, const MapaDeEmoji::Mapa &b)
{
    return a.izquierda == b.izquierda && a.arriba == b.arriba && a.imagen == b.imagen
           && a.imagen.format() == b.imagen.format();
}

}

// Qt Test runs the slots in order, initTestCase first, and feeds each test the rows of the slot
// with its name and _data.
class TestMapaDeEmoji : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void igualQueFreeTypeEnCadaGlifo();
    void encogidaComoLaDeQt_data();
    void encogidaComoLaDeQt();
    void encogidaDeCualquierTamanoComoLaDeQt();
    void encogerDejaAQtLoDemas_data();
    void encogerDejaAQtLoDemas();
    void encogidaSeEscribeDondeSePide_data();
    void encogidaSeEscribeDondeSePide();
    void letraDanadaQuedaParaFreeType_data();
    void letraDanadaQuedaParaFreeType();
    void cadaFormatoDeIndiceComoFreeType_data();
    void cadaFormatoDeIndiceComoFreeType();
    void pngHechoComoFreeType_data();
    void pngHechoComoFreeType();
    void pngRaroNoSeLee_data();
    void pngRaroNoSeLee();

private:
    // The installed font's bytes, filled once by initTestCase. Tests change copies of it, so one
    // test's damage does not reach the next.
    QByteArray original;
};

void TestMapaDeEmoji::initTestCase()
{
    // With no path the skip covers the whole class, as Qt Test runs no test after a skip here. The
    // tests below can therefore count on `original` being loaded.
    const QString ruta = MapaDeEmoji::letraInstalada();
    if (ruta.isEmpty())
        QSKIP("Este escritorio no tiene letra de emoji en color de mapas de bits.");
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::ReadOnly));
    original = f.readAll();
    QVERIFY(MapaDeEmoji::disponible());
}

void TestMapaDeEmoji::igualQueFreeTypeEnCadaGlifo()
{
    Letra l(original);
    QVERIFY(l.cara);
    QVERIFY(l.cara->num_fixed_sizes > 0);
    int nuestros = 0;
    QStringList distintos;
    for (int tamano = 0; tamano < l.cara->num_fixed_sizes; ++tamano) {
        for (quint32 g = 0; g < quint32(l.cara->num_glyphs); ++g) {
            const std::optional<MapaDeEmoji::Mapa> nuestro = l.nuestro(tamano, g);
            const std::optional<MapaDeEmoji::Mapa> suyo = l.deFreeType(tamano, g);
            // Every bitmap of the colour font is read here, none left to
            // FreeType; one FreeType has not, none here either.
            if (nuestro.has_value() != suyo.has_value() || (nuestro && !iguales(*nuestro, *suyo)))
                distintos.append(QString::number(g));
            nuestros += nuestro.has_value();
        }
    }
    QVERIFY2(distintos.isEmpty(), qPrintable(QStringLiteral("%1 glifos distintos: %2")
                                                 .arg(distintos.size())
                                                 .arg(distintos.mid(0, 20).join(QLatin1Char(' ')))));
    // Without this the test would also pass if both sides gave nothing for each glyph.
    QVERIFY(nuestros > 1000);
}

// The emoji letter's pixel sizes: those the viewers' two letters give it
// (the text viewer's 15 and the messages' 17) at the screen densities of 1
// and 2, and a few far from them.
void TestMapaDeEmoji::encogidaComoLaDeQt_data()
{
    QTest::addColumn<int>("pixeles");
    QTest::addColumn<qreal>("proporcion");
    for (const int pixeles : {15, 17}) {
        for (const qreal proporcion : {1.0, 2.0})
            QTest::addRow("%d px, %gx", pixeles, proporcion) << pixeles << proporcion;
    }
    QTest::newRow("impar, 1,5x") << 23 << 1.5;
    QTest::newRow("diminuta") << 5 << 1.0;
    QTest::newRow("grande, 2x") << 57 << 2.0;
}

// Every bitmap of the colour font shrunk to the screen's size, from the
// whole picture and as it is unpacked: QImage::transformed's bytes, each of
// them.
void TestMapaDeEmoji::encogidaComoLaDeQt()
{
    QFETCH(int, pixeles);
    QFETCH(qreal, proporcion);
    Letra l(original);
    QVERIFY(l.cara);
    int hechas = 0;
    int glifos = 0;
    QStringList distintos;
    for (int tamano = 0; tamano < l.cara->num_fixed_sizes; ++tamano) {
        // As Qt shrinks the strike: by the letter's size over the strike's,
        // kept in 1/64, then by the density.
        const qreal factor = int(qreal(pixeles) / l.cara->available_sizes[tamano].height * 64) / 64.0;
        QTransform escala = QTransform::fromScale(proporcion, proporcion);
        escala.scale(factor, factor);
        for (quint32 g = 0; g < quint32(l.cara->num_glyphs); ++g) {
            const std::optional<MapaDeEmoji::Mapa> mapa = l.nuestro(tamano, g);
            if (!mapa)
                continue;
            ++glifos;
            // The reference. It is compared below with two ways of reaching the same bytes:
            // encoger() on the unpacked picture, and an Encogedor fed from the PNG.
            const QImage suya = mapa->imagen.transformed(escala, Qt::SmoothTransformation);
            const QImage entera = Reduccion::encoger(mapa->imagen, escala);
            const std::optional<MapaDeEmoji::Registro> r = l.registro(tamano, g);
            QVERIFY(r);
            Reduccion::Encogedor e;
            QImage alVuelo;
            // empezar comes first and may refuse the scale; then the PNG goes through encogerPng,
            // and after that tamano() and escribir() give the result. A refusal leaves `alVuelo`
            // null, which must match a null `entera`.
            if (e.empezar(QSize(r->ancho, r->alto), escala)) {
                QVERIFY(MapaDeEmoji::encogerPng(r->png, r->ancho, r->alto, e));
                alVuelo = QImage(e.tamano(), QImage::Format_ARGB32_Premultiplied);
                // Not zero, so that a pixel escribir failed to write would show in the comparison.
                alVuelo.fill(0x5A);
                e.escribir(alVuelo, QPoint(0, 0));
            }
            // Both ways must agree on whether the shrink can be made at all, before their bytes
            // are compared.
            if (entera.isNull() != alVuelo.isNull())
                distintos.append(QString::number(g) + QStringLiteral(" (una sola hecha)"));
            else if (!entera.isNull() && (entera != suya || alVuelo != suya || entera.format() != suya.format()))
                distintos.append(QString::number(g));
            hechas += !entera.isNull();
        }
    }
    QVERIFY2(distintos.isEmpty(), qPrintable(QStringLiteral("%1 glifos distintos: %2")
                                                 .arg(distintos.size())
                                                 .arg(distintos.mid(0, 20).join(QLatin1Char(' ')))));
    // Each of them shrunk here, none left to Qt.
    QVERIFY(glifos > 1000);
    QCOMPARE(hechas, glifos);
}

// A picture of every opacity shrunk to every size below its own, a different
// scale each way: Qt's bytes, or none where it is left to Qt.
void TestMapaDeEmoji::encogidaDeCualquierTamanoComoLaDeQt()
{
    // A fixed seed, so a failing size fails again in the next run.
    QRandomGenerator azar(87);
    for (const QSize lado : {QSize(37, 23), QSize(136, 128)}) {
        QImage fuente(lado, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < lado.height(); ++y) {
            for (int x = 0; x < lado.width(); ++x) {
                const uint a = azar.bounded(256);
                // Each colour is drawn from 0 to the alpha, because in a premultiplied pixel no
                // colour may exceed it.
                fuente.setPixel(x, y, qRgba(azar.bounded(a + 1), azar.bounded(a + 1), azar.bounded(a + 1), a));
            }
        }
        int hechas = 0;
        int pedidas = 0;
        QStringList distintos;
        for (int ancho = 1; ancho < lado.width(); ++ancho) {
            // Spreads the heights from 1 to one less than the picture's, apart from the width: in
            // the picture of 37 × 23, width 1 goes with height 8 and width 4 with height 7.
            const int alto = 1 + (ancho * 7) % (lado.height() - 1);
            // A hair past the size, as a scale of a letter's size comes.
            const QTransform escala =
                QTransform::fromScale((ancho + 0.3) / lado.width(), (alto + 0.2) / lado.height());
            const QImage nuestra = Reduccion::encoger(fuente, escala);
            ++pedidas;
            if (nuestra.isNull())
                continue;
            ++hechas;
            if (nuestra != fuente.transformed(escala, Qt::SmoothTransformation))
                distintos.append(QStringLiteral("%1×%2").arg(ancho).arg(alto));
        }
        QVERIFY2(distintos.isEmpty(), qPrintable(distintos.join(QLatin1Char(' '))));
        // The sizes asked for are all real reductions, so none of them may be left to Qt.
        QCOMPARE(hechas, pedidas);
    }
}

void TestMapaDeEmoji::encogerDejaAQtLoDemas_data()
{
    QTest::addColumn<QTransform>("escala");
    QTest::addColumn<bool>("hecha");
    QTest::newRow("a la mitad") << QTransform::fromScale(0.5, 0.5) << true;
    QTest::newRow("tal cual") << QTransform() << false;
    // The picture is 40 × 30, and 39.96 × 29.97 rounds to that same size, so there is nothing to
    // shrink.
    QTest::newRow("a su tamaño redondeado") << QTransform::fromScale(0.999, 0.999) << false;
    QTest::newRow("más ancha") << QTransform::fromScale(1.5, 0.5) << false;
    QTest::newRow("más alta") << QTransform::fromScale(0.5, 1.5) << false;
    QTest::newRow("volteada") << QTransform::fromScale(-0.5, 0.5) << false;
    QTest::newRow("girada") << QTransform().rotate(90).scale(0.5, 0.5) << false;
    // The width would be 0.04 pixels, which rounds to none.
    QTest::newRow("a nada") << QTransform::fromScale(0.001, 0.5) << false;
}

// A shrink not made exactly here is none: the caller asks Qt for it.
void TestMapaDeEmoji::encogerDejaAQtLoDemas()
{
    QFETCH(QTransform, escala);
    QFETCH(bool, hecha);
    QImage fuente(40, 30, QImage::Format_ARGB32_Premultiplied);
    fuente.fill(qRgba(10, 20, 30, 200));
    const QImage nuestra = Reduccion::encoger(fuente, escala);
    // A null picture is how encoger() says that it leaves the work to Qt.
    QCOMPARE(!nuestra.isNull(), hecha);
    if (hecha)
        QCOMPARE(nuestra, fuente.transformed(escala, Qt::SmoothTransformation));
    // Nor from another format.
    QVERIFY(Reduccion::encoger(fuente.convertToFormat(QImage::Format_ARGB32), escala).isNull());
}

void TestMapaDeEmoji::encogidaSeEscribeDondeSePide_data()
{
    // The shrunk picture is 12 × 9 and the destination 16 × 14. At (-4, 9) it loses 4 columns on
    // the left and 4 rows below; at (10, -3), 6 columns on the right and 3 rows above; at (-20, 0)
    // it ends at column -8, wholly outside.
    QTest::addColumn<QPoint>("en");
    QTest::newRow("dentro") << QPoint(3, 2);
    QTest::newRow("en la esquina") << QPoint(0, 0);
    QTest::newRow("cortada a la izquierda y abajo") << QPoint(-4, 9);
    QTest::newRow("cortada arriba y a la derecha") << QPoint(10, -3);
    QTest::newRow("fuera") << QPoint(-20, 0);
}

// The shrunk picture goes where it is asked into a picture already drawn:
// what falls outside it left out, the rest of it untouched.
void TestMapaDeEmoji::encogidaSeEscribeDondeSePide()
{
    QFETCH(QPoint, en);
    QImage fuente(40, 30, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < fuente.height(); ++y) {
        for (int x = 0; x < fuente.width(); ++x)
            fuente.setPixel(x, y, qRgba(x * 6, y * 8, 90, 255));
    }
    const QTransform escala = QTransform::fromScale(0.3, 0.3);
    Reduccion::Encogedor e;
    QVERIFY(e.empezar(fuente.size(), escala));
    // The rows are handed over from the top down, the whole of the source, before anything is
    // written.
    for (int y = 0; y < fuente.height(); ++y)
        e.fila(y, reinterpret_cast<const quint32 *>(fuente.constScanLine(y)));
    QImage destino(16, 14, QImage::Format_ARGB32_Premultiplied);
    // A background unlike the picture and not clear, so that a touched pixel around it is noticed.
    destino.fill(qRgba(1, 2, 3, 4));
    QImage esperada = destino;
    e.escribir(destino, en);
    QPainter pintor(&esperada);
    // Source mode replaces the pixels instead of blending them with the background, which is what
    // escribir is expected to do.
    pintor.setCompositionMode(QPainter::CompositionMode_Source);
    pintor.drawImage(en, fuente.transformed(escala, Qt::SmoothTransformation));
    pintor.end();
    QCOMPARE(destino, esperada);
}

void TestMapaDeEmoji::letraDanadaQuedaParaFreeType_data()
{
    // Each row is a function that spoils the font's bytes in place, with the places taken from the
    // undamaged font and its record. The type here must be the very one that QFETCH names in the
    // test.
    QTest::addColumn<std::function<void(QByteArray &, const Letra &, const Registro &)>>("danar");
    using F = std::function<void(QByteArray &, const Letra &, const Registro &)>;
    QTest::newRow("tabla de datos cortada en el registro") << F([](QByteArray &f, const Letra &l, const Registro &r) {
        // The table ends 20 bytes into the record, so the record starts inside it and finishes
        // outside.
        poner32(f, l.cbdt.registro + 12, quint32(r.datos - l.cbdt.desde + 20));
    });
    QTest::newRow("tabla de datos que pasa del fichero") << F([](QByteArray &f, const Letra &l, const Registro &) {
        // A length equal to the whole file, counted from a start that is past 0, goes beyond the
        // file's end.
        poner32(f, l.cbdt.registro + 12, quint32(f.size()));
    });
    QTest::newRow("subtabla fuera de la tabla de índices") << F([](QByteArray &f, const Letra &l, const Registro &) {
        const qsizetype arreglo = l.cblc.desde + de32(f, l.cblc.desde + 8);
        // So near to 2^32 that a sum kept in 32 bits would wrap to a small offset and seem to fit.
        poner32(f, arreglo + 4, 0xFFFFFFF0u);
    });
    QTest::newRow("arreglo de subtablas fuera") << F([](QByteArray &f, const Letra &l, const Registro &) {
        // Leaves 4 bytes of the table for an array whose entries take 8.
        poner32(f, l.cblc.desde + 8, quint32(l.cblc.largo - 4));
    });
    QTest::newRow("tantas subtablas que no caben") << F([](QByteArray &f, const Letra &l, const Registro &) {
        // The count of subtables in the first strike. At 8 bytes an entry this asks for 2 GiB.
        poner32(f, l.cblc.desde + 8 + 8, 0x10000000u);
    });
    QTest::newRow("formato de índice desconocido")
        << F([](QByteArray &f, const Letra &, const Registro &r) { poner16(f, r.subtabla, 9); });
    QTest::newRow("formato de imagen desconocido")
        << F([](QByteArray &f, const Letra &, const Registro &r) { poner16(f, r.subtabla + 2, 20); });
    QTest::newRow("registro que acaba antes de empezar") << F([](QByteArray &f, const Letra &, const Registro &r) {
        // The length comes out as -1, or as 0xFFFFFFFF where the subtraction is unsigned.
        poner32(f, r.desplazamiento + 4, de32(f, r.desplazamiento) - 1);
    });
    QTest::newRow("registro vacío")
        << F([](QByteArray &f, const Letra &, const Registro &r) { poner32(f, r.desplazamiento + 4, de32(f, r.desplazamiento)); });
    QTest::newRow("registro que pasa de la tabla de datos") << F([](QByteArray &f, const Letra &l, const Registro &r) {
        poner32(f, r.desplazamiento + 4, quint32(l.cbdt.largo) + 100);
    });
    QTest::newRow("largo del PNG mayor que el registro")
        << F([](QByteArray &f, const Letra &, const Registro &r) { poner32(f, r.datos + 5, 0xFFFFFFF0u); });
    QTest::newRow("PNG cortado por su largo") << F([](QByteArray &f, const Letra &, const Registro &r) {
        // A closing IEND chunk takes 12 bytes, so 13 fewer also cuts the last byte of the chunk
        // before it.
        poner32(f, r.datos + 5, de32(f, r.datos + 5) - 13);
    });
    // The second byte of the small metrics is the width; the first is the height.
    QTest::newRow("medidas más anchas que el PNG")
        << F([](QByteArray &f, const Letra &, const Registro &r) { f[r.datos + 1] = char(uchar(f[r.datos + 1]) + 1); });
    QTest::newRow("sin anchura") << F([](QByteArray &f, const Letra &, const Registro &r) { f[r.datos + 1] = 0; });
    QTest::newRow("PNG de 16 bits") << F([](QByteArray &f, const Letra &, const Registro &r) {
        const qsizetype ihdr = r.png() + 8;
        f[ihdr + 8 + 8] = 16;
        // The checksum covers the type and the 13 bytes of data, 17 in all. It is made right again
        // so that the depth is the reason for the refusal and not the sum.
        poner32(f, ihdr + 8 + 13, crc(QByteArrayView(f).sliced(ihdr + 4, 17)));
    });
    QTest::newRow("suma de IDAT mala") << F([](QByteArray &f, const Letra &, const Registro &r) {
        // The search stays within the record's PNG, whose size is the record less its 9 bytes
        // before it. It finds the chunk's type, so 10 bytes on is the seventh byte of compressed
        // data; the stored sum is left as it was.
        const qsizetype idat = r.png() + QByteArrayView(f).sliced(r.png(), r.largo - 9).indexOf("IDAT");
        f[idat + 10] = char(f[idat + 10] ^ 0x40);
    });
}

void TestMapaDeEmoji::letraDanadaQuedaParaFreeType()
{
    QFETCH(std::function<void(QByteArray &, const Letra &, const Registro &)>, danar);
    Letra sana(original);
    const std::optional<Registro> r = registro(sana);
    if (!r)
        QSKIP("La letra de emoji en color no guarda sus mapas como se dañan aquí.");
    // The glyph must be readable before the damage, or its refusal afterwards would prove nothing.
    QVERIFY(sana.nuestro(0, r->glifo));
    QByteArray danado = original;
    danar(danado, sana, *r);
    Letra l(danado);
    // The damaged glyph, and its neighbours, whose records may be reached
    // through the same damage.
    for (quint32 g = r->glifo; g < r->glifo + 8; ++g) {
        // A neighbour may be read or refused. The damaged glyph's end offset is the next one's
        // start, so a single change can reach both.
        const std::optional<MapaDeEmoji::Mapa> nuestro = l.nuestro(0, g);
        if (g == r->glifo)
            QVERIFY2(!nuestro, "el mapa dañado se leyó");
        // What is read here is what FreeType gives for it.
        if (nuestro) {
            const std::optional<MapaDeEmoji::Mapa> suyo = l.deFreeType(0, g);
            QVERIFY(suyo);
            QVERIFY(iguales(*nuestro, *suyo));
        }
    }
}

// The first glyphs of the strike's first range indexed in each of the five
// ways an index subtable may: the subtable written over the range's own, its
// records copied to the file's end. For the two of constant size the
// metrics are the subtable's and each record only the picture.
void TestMapaDeEmoji::cadaFormatoDeIndiceComoFreeType_data()
{
    QTest::addColumn<int>("formato");
    for (int f = 1; f <= 5; ++f)
        QTest::addRow("formato %d", f) << f;
}

void TestMapaDeEmoji::cadaFormatoDeIndiceComoFreeType()
{
    QFETCH(int, formato);
    Letra sana(original);
    const std::optional<Registro> r = registro(sana);
    if (!r)
        QSKIP("La letra de emoji en color no guarda sus mapas como se cambian aquí.");
    const QByteArray &f = original;
    const qsizetype base = sana.cbdt.desde + de32(f, r->subtabla + 4);
    // Glyphs g0 to g0 + 3, the second left out where the index may skip one.
    const quint32 g0 = r->glifo;
    // Formats 4 and 5 list their glyphs by number and may leave gaps; the other three find a glyph
    // by its distance from the first.
    const bool salta = formato == 4 || formato == 5;
    QList<quint32> glifos;
    QList<QByteArray> registros;
    for (quint32 g = g0; g < g0 + 4; ++g) {
        if (salta && g == g0 + 1)
            continue;
        const qsizetype o = r->desplazamiento + 4 * (g - g0);
        const QByteArray deEste = f.mid(base + de32(f, o), de32(f, o + 4) - de32(f, o));
        glifos.append(g);
        // Constant size: the picture alone (its length and PNG), padded.
        registros.append(formato == 2 || formato == 5 ? deEste.mid(5) : deEste);
    }
    // The largest record sets the constant size; the shorter ones are filled with zeros up to it
    // below.
    qsizetype tamano = 0;
    for (const QByteArray &x : registros)
        tamano = std::max(tamano, x.size());
    QByteArray g = f;
    const qsizetype datos = g.size();
    // Holds one entry more than there are records, since an end is needed for the last: sizes 10,
    // 20 and 30 give 0, 10, 30, 60.
    QList<quint32> desplazamientos{0};
    for (QByteArray &x : registros) {
        if (formato == 2 || formato == 5)
            x.append(QByteArray(tamano - x.size(), 0));
        g += x;
        desplazamientos.append(desplazamientos.last() + quint32(x.size()));
    }
    poner32(g, sana.cbdt.registro + 12, quint32(g.size() - sana.cbdt.desde));
    // The range, and its subtable in place of the old one.
    const qsizetype arreglo = sana.cblc.desde + de32(f, sana.cblc.desde + 8);
    // The range now ends at g0 + 3, so the glyph after it has no bitmap in the new font, which the
    // last loop checks.
    poner16(g, arreglo + 2, quint16(g0 + 3));
    // The header common to the five formats: index format, image format, and where the records
    // start, counted from the data table.
    QByteArray t(8, 0);
    poner16(t, 0, quint16(formato));
    poner16(t, 2, formato == 2 || formato == 5 ? 19 : 17);
    poner32(t, 4, quint32(datos - sana.cbdt.desde));
    auto mas32 = [&t](quint32 v) { QByteArray b(4, 0); poner32(b, 0, v); t += b; };
    auto mas16 = [&t](quint16 v) { QByteArray b(2, 0); poner16(b, 0, v); t += b; };
    // Big metrics from the first glyph's small ones, no vertical ones.
    const QByteArray medidas = f.mid(r->datos, 5) + QByteArray(3, 0);
    switch (formato) {
    case 1:
        for (quint32 d : desplazamientos)
            mas32(d);
        break;
    case 3:
        for (quint32 d : desplazamientos)
            mas16(quint16(d));
        break;
    case 4:
        // The count, then pairs of glyph and offset. One closing pair with glyph 0 is there just
        // for the end of the last record.
        mas32(quint32(glifos.size()));
        for (qsizetype i = 0; i <= glifos.size(); ++i) {
            mas16(quint16(i < glifos.size() ? glifos.at(i) : 0));
            mas16(quint16(desplazamientos.at(i)));
        }
        break;
    case 2:
        // One size and one set of metrics for the whole range, so a record is found by multiplying
        // its position by the size.
        mas32(quint32(tamano));
        t += medidas;
        break;
    case 5:
        mas32(quint32(tamano));
        t += medidas;
        mas32(quint32(glifos.size()));
        for (quint32 gl : glifos)
            mas16(quint16(gl));
        break;
    }
    // Format 3 keeps its offsets in 16 bits, and the conversion above would have cut a larger one
    // without notice.
    QVERIFY(formato != 3 || desplazamientos.last() < 0x10000);
    // Takes the place of exactly as many bytes as it has, so nothing behind it moves and the other
    // offsets in the file stay true.
    g.replace(arreglo + de32(f, arreglo + 4), t.size(), t);

    Letra l(g);
    int leidos = 0;
    // Goes over the skipped glyph and the one past the range too: both readers must have nothing
    // for those.
    for (quint32 gl = g0; gl <= g0 + 4; ++gl) {
        const std::optional<MapaDeEmoji::Mapa> nuestro = l.nuestro(0, gl);
        const std::optional<MapaDeEmoji::Mapa> suyo = l.deFreeType(0, gl);
        QCOMPARE(nuestro.has_value(), suyo.has_value());
        QCOMPARE(nuestro.has_value(), glifos.contains(gl));
        if (nuestro) {
            QVERIFY(iguales(*nuestro, *suyo));
            // As the original glyph's.
            const std::optional<MapaDeEmoji::Mapa> antes = sana.deFreeType(0, gl);
            QVERIFY(antes && iguales(*nuestro, *antes));
            ++leidos;
        }
    }
    QCOMPARE(leidos, glifos.size());
}

void TestMapaDeEmoji::pngHechoComoFreeType_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("profundidad");
    QTest::addColumn<bool>("conOpacidad");
    QTest::addColumn<int>("filtro");
    // A kind of picture. `conOpacidad` counts only for palettes, where it adds a tRNS chunk; the
    // colour type 6 brings its own alpha.
    struct Clase
    {
        const char *nombre;
        int tipo, profundidad;
        bool conOpacidad;
    };
    for (const Clase &c : {Clase{"paleta y opacidad", 3, 8, true}, Clase{"paleta opaca", 3, 8, false},
                           Clase{"paleta de 4 bits", 3, 4, true}, Clase{"paleta de 2 bits", 3, 2, true},
                           Clase{"paleta de 1 bit", 3, 1, false}, Clase{"color y opacidad", 6, 8, false},
                           Clase{"color opaco", 2, 8, false}}) {
        for (int filtro = 0; filtro <= 5; ++filtro)
            QTest::addRow("%s, filtro %d", c.nombre, filtro) << c.tipo << c.profundidad << c.conOpacidad << filtro;
    }
}

void TestMapaDeEmoji::pngHechoComoFreeType()
{
    QFETCH(int, tipo);
    QFETCH(int, profundidad);
    QFETCH(bool, conOpacidad);
    QFETCH(int, filtro);
    Letra sana(original);
    const std::optional<Registro> r = registro(sana);
    if (!r)
        QSKIP("La letra de emoji en color no guarda sus mapas como se cambian aquí.");
    const std::optional<MapaDeEmoji::Mapa> antes = sana.deFreeType(0, r->glifo);
    QVERIFY(antes);
    // Made to the original's measures, as conPng() keeps the record's metrics and the picture has
    // to agree with them.
    const QByteArray hecho = pngHecho(tipo, profundidad, conOpacidad, filtro, antes->imagen.width(), antes->imagen.height());
    Letra l(conPng(original, sana, *r, hecho));
    const std::optional<MapaDeEmoji::Mapa> suyo = l.deFreeType(0, r->glifo);
    QVERIFY(suyo);
    // Shows that FreeType did take the new picture; otherwise both readers could agree on the old
    // one.
    QVERIFY(suyo->imagen != antes->imagen);
    const std::optional<MapaDeEmoji::Mapa> nuestro = l.nuestro(0, r->glifo);
    QVERIFY(nuestro);
    QCOMPARE(nuestro->izquierda, suyo->izquierda);
    QCOMPARE(nuestro->arriba, suyo->arriba);
    QCOMPARE(nuestro->imagen, suyo->imagen);
}

void TestMapaDeEmoji::pngRaroNoSeLee_data()
{
    QTest::addColumn<std::function<void(QList<Trozo> &, int &)>>("cambiar");
    QTest::addColumn<bool>("seLee");
    using F = std::function<void(QList<Trozo> &, int &)>;
    // Unpacks the rows of the IDAT chunk, lets `hacer` change them and packs them again. The rows
    // capture this function by value, because they run after the present slot has returned.
    auto filas = [](QList<Trozo> &t, const std::function<void(QByteArray &, int porFila)> &hacer) {
        const QByteArray ihdr = t.at(0).datos;
        const int ancho = int(de32(ihdr, 0));
        const int alto = int(de32(ihdr, 4));
        // The filter's byte and the pixels: a palette picture 136 wide with 8 bits has rows of 1 +
        // 136 = 137 bytes. Anything but a palette is taken as four channels.
        const int porFila = 1 + ancho * (ihdr.at(9) == 3 ? 1 : 4) * ihdr.at(8) / 8;
        const qsizetype idat = std::find_if(t.begin(), t.end(), [](const Trozo &x) { return x.tipo == "IDAT"; }) - t.begin();
        QByteArray crudas = inflar(t.at(idat).datos, qsizetype(porFila) * alto);
        hacer(crudas, porFila);
        t[idat].datos = desinflar(crudas);
    };
    QTest::newRow("tal cual") << F([](QList<Trozo> &, int &) {}) << true;
    QTest::newRow("vuelto a comprimir") << F([filas](QList<Trozo> &t, int &) { filas(t, [](QByteArray &, int) {}); })
                                        << true;
    // A PNG may split its zlib stream at any byte, so the cut in the middle must make no
    // difference.
    QTest::newRow("en dos IDAT") << F([](QList<Trozo> &t, int &) {
        const qsizetype i = std::find_if(t.begin(), t.end(), [](const Trozo &x) { return x.tipo == "IDAT"; }) - t.begin();
        const QByteArray todo = t.at(i).datos;
        t[i].datos = todo.first(todo.size() / 2);
        t.insert(i + 1, {"IDAT", todo.sliced(todo.size() / 2)});
    }) << true;
    QTest::newRow("filtro desconocido")
        << F([filas](QList<Trozo> &t, int &) { filas(t, [](QByteArray &b, int porFila) { b[3 * porFila] = 5; }); })
        << false;
    QTest::newRow("filas de menos") << F([filas](QList<Trozo> &t, int &) {
        filas(t, [](QByteArray &b, int porFila) { b.chop(porFila); });
    }) << false;
    QTest::newRow("filas de más") << F([filas](QList<Trozo> &t, int &) {
        filas(t, [](QByteArray &b, int porFila) { b += QByteArray(porFila, 0); });
    }) << false;
    // A palette of one colour, which the picture's indices pass.
    QTest::newRow("índice fuera de la paleta") << F([](QList<Trozo> &t, int &) {
        for (Trozo &x : t) {
            if (x.tipo == "PLTE" || x.tipo == "tRNS")
                x.datos.truncate(x.tipo == "PLTE" ? 3 : 1);
        }
    }) << false;
    // Indices 0 and 1 of a palette of one colour: just past its end.
    QTest::newRow("índice justo tras la paleta") << F([](QList<Trozo> &t, int &ancho) {
        // Replaces the font's picture with one of 1 bit at the same measures. Its second chunk is
        // the palette, of which 3 bytes, a single colour, are left.
        t = trozos(pngHecho(3, 1, false, 0, ancho, int(de32(t.at(0).datos, 4))));
        t[1].datos.truncate(3);
    }) << false;
    QTest::newRow("tRNS más larga que la paleta") << F([](QList<Trozo> &t, int &) {
        for (Trozo &x : t) {
            // 300 entries more than it had, past the 256 colours a palette can hold. This row and
            // the next need a picture that has a tRNS chunk, as they change nothing in one without
            // it.
            if (x.tipo == "tRNS")
                x.datos += QByteArray(300, char(0x80));
        }
    }) << false;
    QTest::newRow("suma de tRNS mala") << F([](QList<Trozo> &t, int &) {
        for (Trozo &x : t) {
            if (x.tipo == "tRNS")
                x.sumaMala = true;
        }
    }) << false;
    // Bytes 12, 8 and 9 of IHDR are the interlacing, the depth and the colour type. The sum is
    // made anew by png(), so it is the value itself that must be refused.
    QTest::newRow("entrelazado") << F([](QList<Trozo> &t, int &) { t[0].datos[12] = 1; }) << false;
    QTest::newRow("16 bits") << F([](QList<Trozo> &t, int &) { t[0].datos[8] = 16; }) << false;
    QTest::newRow("gris") << F([](QList<Trozo> &t, int &) { t[0].datos[9] = 0; }) << false;
    QTest::newRow("sin IEND") << F([](QList<Trozo> &t, int &) { t.removeLast(); }) << false;
    QTest::newRow("IHDR detrás") << F([](QList<Trozo> &t, int &) { t.move(0, 1); }) << false;
    // The chunks stay as they were; what changes is the width asked of desdePng, which no longer
    // agrees with IHDR.
    QTest::newRow("otra anchura") << F([](QList<Trozo> &, int &ancho) { ++ancho; }) << false;
}

void TestMapaDeEmoji::pngRaroNoSeLee()
{
    QFETCH(std::function<void(QList<Trozo> &, int &)>, cambiar);
    QFETCH(bool, seLee);
    Letra l(original);
    const std::optional<Registro> r = registro(l);
    if (!r)
        QSKIP("La letra de emoji en color no guarda sus mapas como se dañan aquí.");
    const std::optional<MapaDeEmoji::Mapa> suyo = l.deFreeType(0, r->glifo);
    QVERIFY(suyo);
    QList<Trozo> t = trozos(original.mid(r->png(), de32(original, r->datos + 5)));
    // Confirms that the PNG was cut from the right place of the record, as the changes count on
    // IHDR being the first chunk.
    QCOMPARE(t.first().tipo, QByteArray("IHDR"));
    int ancho = suyo->imagen.width();
    // May change the width as well as the chunks, so it has to come before both are used.
    cambiar(t, ancho);
    // Read straight from the PNG without going through a font, so no table can be the cause of a
    // refusal.
    const std::optional<QImage> nuestro = MapaDeEmoji::desdePng(png(t), ancho, suyo->imagen.height());
    QCOMPARE(nuestro.has_value(), seLee);
    if (nuestro)
        QCOMPARE(*nuestro, suyo->imagen);
}

// No QGuiApplication is needed, as the drawing is done on QImage alone. The include after it
// brings in the meta-object code, since the class with Q_OBJECT is declared in this source and not
// in a header.
QTEST_GUILESS_MAIN(TestMapaDeEmoji)
#include "tst_mapadeemoji.moc"
