#include "platform/HeifPorFilas.h"

#include "core/SegundoPlano.h"
#include "platform/Escalado.h"
#include "platform/HeifCajas.h"
#include "platform/Modulos.h"

#include <libde265/de265.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

// libde265 is the decoder libheif itself uses for HEVC; loaded with the
// first photo, as libheif is.
#define FUNCIONES_DE265(F) \
    F(de265_init) \
    F(de265_new_decoder) \
    F(de265_free_decoder) \
    F(de265_push_NAL) \
    F(de265_flush_data) \
    F(de265_decode) \
    F(de265_get_next_picture) \
    F(de265_release_next_picture) \
    F(de265_get_image_width) \
    F(de265_get_image_height) \
    F(de265_get_chroma_format) \
    F(de265_get_bits_per_pixel) \
    F(de265_get_image_plane) \
    F(de265_get_image_full_range_flag) \
    F(de265_get_image_matrix_coefficients) \
    F(de265_get_image_colour_primaries)

struct Libde265
{
#define F(nombre) decltype(&::nombre) nombre = nullptr;
    FUNCIONES_DE265(F)
#undef F
    bool cargada = false;
};

const Libde265 &libde265()
{
    static const Libde265 l = [] {
        Libde265 r;
        QString error;
        bool todas = true;
#define F(nombre) \
    todas = todas && (r.nombre = reinterpret_cast<decltype(r.nombre)>( \
                          Modulos::delSistema(QStringLiteral("de265"), 0, #nombre, &error)));
        FUNCIONES_DE265(F)
#undef F
        if (!todas)
            qWarning("Sin libde265 las fotos HEIC se reducen con libheif: %s", qPrintable(error));
        r.cargada = todas && r.de265_init() == DE265_OK;
        return r;
    }();
    return l;
}
#undef FUNCIONES_DE265

std::atomic<int> porFilas{0};

// How libheif 1.15 turns YCbCr into RGB for one picture: the matrix and
// range of the nclx it goes by, BT.601 coefficients where the matrix names
// none it knows.
struct Conversion
{
    int matriz = 2;
    bool completo = true;
    float rCr = 1.402f, gCb = -0.344136f, gCr = -0.714136f, bCb = 1.772f;
};

std::optional<Conversion> conversion(const HeifCajas::Nclx &n)
{
    Conversion c;
    c.matriz = n.matriz;
    c.completo = n.completo;
    // These two derive the matrix from the primaries: left to libheif.
    if (n.matriz == 12 || n.matriz == 13)
        return {};
    float kr = 0, kb = 0;
    switch (n.matriz) {
    case 1: kr = 0.2126f; kb = 0.0722f; break;
    case 4: kr = 0.30f; kb = 0.11f; break;
    case 5:
    case 6: kr = 0.299f; kb = 0.114f; break;
    case 7: kr = 0.212f; kb = 0.087f; break;
    case 9:
    case 10: kr = 0.2627f; kb = 0.0593f; break;
    default: break;
    }
    if (kr != 0 || kb != 0) {
        // The very float expressions libheif evaluates, in its order.
        c.rCr = 2 * (-kr + 1);
        c.gCb = 2 * kb * (-kb + 1) / (kb + kr - 1);
        c.gCr = 2 * kr * (-kr + 1) / (kb + kr - 1);
        c.bCb = 2 * (-kb + 1);
    }
    return c;
}

inline uchar recortar(float f)
{
    const long x = long(f + 0.5f);
    return uchar(x < 0 ? 0 : x > 255 ? 255 : x);
}

inline uchar recortarEntero(int x)
{
    return uchar(x < 0 ? 0 : x > 255 ? 255 : x);
}

inline void aRgb(const Conversion &c, int y, int cb, int cr, uchar *rgbx)
{
    if (c.matriz == 0) {
        if (c.completo) {
            rgbx[0] = uchar(cr);
            rgbx[1] = uchar(y);
            rgbx[2] = uchar(cb);
        } else {
            rgbx[0] = uchar(((cr * 219 + 128) >> 8) + 16);
            rgbx[1] = uchar(((y * 219 + 128) >> 8) + 16);
            rgbx[2] = uchar(((cb * 219 + 128) >> 8) + 16);
        }
    } else if (c.matriz == 8) {
        cb -= 128;
        cr -= 128;
        rgbx[0] = recortarEntero(y - cb + cr);
        rgbx[1] = recortarEntero(y + cb);
        rgbx[2] = recortarEntero(y - cb - cr);
    } else {
        float yv = float(y);
        float fcb = float(cb - 128);
        float fcr = float(cr - 128);
        if (!c.completo) {
            yv = (yv - 16.0f) * 1.1689f;
            fcb = fcb * 1.1429f;
            fcr = fcr * 1.1429f;
        }
        rgbx[0] = recortar(yv + c.rCr * fcr);
        rgbx[1] = recortar(yv + c.gCb * fcb + c.gCr * fcr);
        rgbx[2] = recortar(yv + c.bCb * fcb);
    }
    rgbx[3] = 0xFF;
}

// One decoded tile, copied out of the decoder: 8-bit 4:2:0 planes.
struct TeselaDecodificada
{
    std::vector<uchar> y, cb, cr;
    int ancho = 0, alto = 0, anchoCroma = 0;
    Conversion color;
};

struct Decodificador
{
    de265_decoder_context *ctx = nullptr;
    ~Decodificador()
    {
        if (ctx)
            libde265().de265_free_decoder(ctx);
    }
};

// As libheif's libde265 plugin does it: every NAL unit after its 4-byte
// length, then the last picture the decoder gives; its colour from the
// tile's own nclx box, else from the stream.
bool decodificar(const QByteArray &datos, const HeifCajas::Tesela &t, TeselaDecodificada &d)
{
    const Libde265 &l = libde265();
    Decodificador dec;
    dec.ctx = l.de265_new_decoder();
    if (!dec.ctx)
        return false;
    const uchar *p = reinterpret_cast<const uchar *>(datos.constData());
    const qsizetype n = datos.size();
    for (qsizetype pos = 0; pos < n;) {
        if (n - pos < 4)
            return false;
        const quint64 largo = quint64(p[pos]) << 24 | quint64(p[pos + 1]) << 16 | quint64(p[pos + 2]) << 8 | p[pos + 3];
        pos += 4;
        if (largo > quint64(n - pos))
            return false;
        l.de265_push_NAL(dec.ctx, p + pos, int(largo), 0, nullptr);
        pos += qsizetype(largo);
    }
    l.de265_flush_data(dec.ctx);
    bool hay = false;
    int mas = 0;
    do {
        mas = 0;
        if (l.de265_decode(dec.ctx, &mas) != DE265_OK)
            break;
        const de265_image *img = l.de265_get_next_picture(dec.ctx);
        if (!img)
            continue;
        const int w = l.de265_get_image_width(img, 0), h = l.de265_get_image_height(img, 0);
        const int wc = l.de265_get_image_width(img, 1), hc = l.de265_get_image_height(img, 1);
        bool bien = l.de265_get_chroma_format(img) == de265_chroma_420 && w == t.ancho && h == t.alto
                    && wc == (w + 1) / 2 && hc == (h + 1) / 2 && l.de265_get_image_width(img, 2) == wc
                    && l.de265_get_image_height(img, 2) == hc;
        for (int c = 0; c < 3 && bien; ++c)
            bien = l.de265_get_bits_per_pixel(img, c) == 8;
        if (bien) {
            d.ancho = w;
            d.alto = h;
            d.anchoCroma = wc;
            std::vector<uchar> *planos[3] = {&d.y, &d.cb, &d.cr};
            for (int c = 0; c < 3 && bien; ++c) {
                int paso = 0;
                const uint8_t *datosPlano = l.de265_get_image_plane(img, c, &paso);
                const int pw = c ? wc : w, ph = c ? hc : h;
                bien = datosPlano && paso >= pw;
                if (!bien)
                    break;
                planos[c]->resize(size_t(pw) * size_t(ph));
                for (int y = 0; y < ph; ++y)
                    std::memcpy(planos[c]->data() + size_t(y) * size_t(pw), datosPlano + qsizetype(y) * paso, size_t(pw));
            }
            HeifCajas::Nclx flujo;
            flujo.matriz = uint16_t(l.de265_get_image_matrix_coefficients(img));
            flujo.primarios = uint16_t(l.de265_get_image_colour_primaries(img));
            flujo.completo = l.de265_get_image_full_range_flag(img) != 0;
            const std::optional<Conversion> c = conversion(t.color.value_or(flujo));
            bien = bien && c;
            if (c)
                d.color = *c;
        }
        l.de265_release_next_picture(dec.ctx);
        if (!bien)
            return false;
        hay = true;
    } while (mas);
    return hay;
}

// libheif's fractions for the clean aperture, with a way out: where its
// 32-bit arithmetic would lose precision or overflow, the result is not
// ours to guess and the photo goes to libheif.
struct Fraccion
{
    qint64 num = 0, den = 1;
    bool exacta = true;
};

constexpr qint64 kFraccionMaxima = 0x10000;

Fraccion fraccion(qint64 num, qint64 den, bool exacta = true)
{
    const bool cabe = num >= -kFraccionMaxima && num <= kFraccionMaxima && den >= -kFraccionMaxima && den <= kFraccionMaxima;
    return {num, den, exacta && cabe && den != 0};
}

// What follows from a fraction that is not exact is not exact either. Its
// terms may be as large as the box's 32 bits made them, and their products
// would overflow; those of exact ones (both terms within kFraccionMaxima,
// times at most 32 bits) never do.
constexpr Fraccion kInexacta{0, 1, false};

bool en32(qint64 v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// a + b·signo, as libheif adds and subtracts.
Fraccion juntar(const Fraccion &a, const Fraccion &b, int signo)
{
    if (!a.exacta || !b.exacta)
        return kInexacta;
    if (a.den == b.den)
        return fraccion(a.num + signo * b.num, a.den);
    const qint64 x = a.num * b.den, y = b.num * a.den, d = a.den * b.den;
    return fraccion(x + signo * y, d, en32(x) && en32(y) && en32(x + signo * y) && en32(d));
}

Fraccion sumar(const Fraccion &a, const Fraccion &b)
{
    return juntar(a, b, 1);
}

Fraccion restar(const Fraccion &a, const Fraccion &b)
{
    return juntar(a, b, -1);
}

Fraccion menos(const Fraccion &a, int v)
{
    if (!a.exacta)
        return kInexacta;
    const qint64 x = qint64(v) * a.den;
    return fraccion(a.num - x, a.den, en32(x) && en32(a.num - x));
}

Fraccion mas(const Fraccion &a, int v)
{
    if (!a.exacta)
        return kInexacta;
    const qint64 x = qint64(v) * a.den;
    return fraccion(a.num + x, a.den, en32(x) && en32(a.num + x));
}

Fraccion entreDos(const Fraccion &a)
{
    if (!a.exacta)
        return kInexacta;
    return fraccion(a.num, a.den * 2);
}

std::optional<int> haciaAbajo(const Fraccion &f)
{
    if (!f.exacta)
        return {};
    return int(f.num / f.den);
}

std::optional<int> redondeo(const Fraccion &f)
{
    if (!f.exacta || !en32(f.num + f.den / 2))
        return {};
    return int((f.num + f.den / 2) / f.den);
}

Fraccion deCaja(const HeifCajas::Fraccion &f)
{
    return fraccion(f.num, f.den);
}

// Where each pixel of the picture, as libheif turns, mirrors and crops it,
// comes from in the decoded one: source x = ax·x + bx·y + cx, and y alike.
struct Geometria
{
    int ancho = 0, alto = 0;
    int ax = 1, bx = 0, cx = 0;
    int ay = 0, by = 1, cy = 0;
};

std::optional<Geometria> geometria(const HeifCajas::Primaria &p)
{
    Geometria g;
    g.ancho = p.ancho;
    g.alto = p.alto;
    for (const HeifCajas::Transformacion &t : p.transformaciones) {
        const int w = g.ancho, h = g.alto;
        if (t.tipo == HeifCajas::Transformacion::Girar) {
            // Counter-clockwise; pixel (x, y) of the turned picture is, for
            // 90°, (w-1-y, x) of the one before; for 180°, (w-1-x, h-1-y);
            // for 270°, (y, h-1-x).
            if (t.angulo == 90) {
                g = {h, w, g.bx, -g.ax, g.cx + g.ax * (w - 1), g.by, -g.ay, g.cy + g.ay * (w - 1)};
            } else if (t.angulo == 180) {
                g = {w, h, -g.ax, -g.bx, g.cx + g.ax * (w - 1) + g.bx * (h - 1),
                     -g.ay, -g.by, g.cy + g.ay * (w - 1) + g.by * (h - 1)};
            } else if (t.angulo == 270) {
                g = {h, w, -g.bx, g.ax, g.cx + g.bx * (h - 1), -g.by, g.ay, g.cy + g.by * (h - 1)};
            }
        } else if (t.tipo == HeifCajas::Transformacion::Espejo) {
            if (t.horizontal) {
                g.cx += g.ax * (w - 1);
                g.cy += g.ay * (w - 1);
                g.ax = -g.ax;
                g.ay = -g.ay;
            } else {
                g.cx += g.bx * (h - 1);
                g.cy += g.by * (h - 1);
                g.bx = -g.bx;
                g.by = -g.by;
            }
        } else {
            // libheif's rounding: the left edge down, the others to nearest.
            const Fraccion ancho = deCaja(t.ancho), alto = deCaja(t.alto);
            const Fraccion centroX = sumar(deCaja(t.despX), fraccion(w - 1, 2));
            const Fraccion centroY = sumar(deCaja(t.despY), fraccion(h - 1, 2));
            const std::optional<int> left = haciaAbajo(restar(centroX, entreDos(menos(ancho, 1))));
            const std::optional<int> top = redondeo(restar(centroY, entreDos(menos(alto, 1))));
            if (!left || !top)
                return {};
            const std::optional<int> right = redondeo(mas(menos(ancho, 1), *left));
            const std::optional<int> bottom = redondeo(mas(menos(alto, 1), *top));
            if (!right || !bottom)
                return {};
            const int l = qMax(0, *left), tp = qMax(0, *top);
            const int r = qMin(*right, w - 1), b = qMin(*bottom, h - 1);
            if (l > r || tp > b)
                return {};
            g.cx += g.ax * l + g.bx * tp;
            g.cy += g.ay * l + g.by * tp;
            g.ancho = r - l + 1;
            g.alto = b - tp + 1;
        }
    }
    return g;
}

// The tiles of one row of the grid (or one column, where the picture is
// turned a quarter), decoded as the rows asked for reach them.
class Banda
{
public:
    Banda(const QString &ruta, const HeifCajas::Primaria &p, bool columnas)
        : ruta(ruta), p(p), columnas(columnas)
    {
    }

    // The tile at grid row `fila`, column `col`, decoding its band first
    // when it is not the one held; null when it cannot be decoded.
    const TeselaDecodificada *tesela(int fila, int col)
    {
        const int indice = columnas ? col : fila;
        if (indice != actual) {
            actual = indice;
            teselas.clear();
            teselas.resize(size_t(columnas ? p.filas : p.columnas));
            hechas.assign(teselas.size(), 0);
        }
        const int k = columnas ? fila : col;
        if (!hechas[size_t(k)]) {
            // A tile is some milliseconds of decoding, and no lock is held
            // between two: the worker stands aside here while the window
            // waits for a processor.
            SegundoPlano::cederALaVentana();
            hechas[size_t(k)] = 1;
            const HeifCajas::Tesela &t = p.teselas[size_t(fila) * size_t(p.columnas) + size_t(col)];
            const QByteArray datos = HeifCajas::datosDe(ruta, p, t);
            if (datos.isEmpty() || !decodificar(datos, t, teselas[size_t(k)]))
                hechas[size_t(k)] = 2;
        }
        return hechas[size_t(k)] == 1 ? &teselas[size_t(k)] : nullptr;
    }

private:
    const QString &ruta;
    const HeifCajas::Primaria &p;
    const bool columnas;
    int actual = -1;
    std::vector<TeselaDecodificada> teselas;
    std::vector<char> hechas;
};

}

namespace HeifPorFilas {

struct Reduccion::Datos
{
    QString ruta;
    int lado = 0;
    HeifCajas::Primaria p;
    Geometria g;
};

std::optional<Reduccion> Reduccion::de(const QString &ruta, int lado)
{
    if (lado <= 0 || !libde265().cargada)
        return {};
    std::optional<HeifCajas::Primaria> p = HeifCajas::leer(ruta);
    if (!p)
        return {};
    const std::optional<Geometria> g = geometria(*p);
    if (!g || qMax(g->ancho, g->alto) <= lado)
        return {};
    Reduccion r;
    r.d = std::make_shared<const Datos>(Datos{ruta, lado, std::move(*p), *g});
    return r;
}

qint64 Reduccion::bytesALaVez() const
{
    // 1.5 bytes a pixel of 4:2:0 held for each tile of the band; the decoder
    // holds its picture and some 2.5 bytes a pixel of its own while a tile
    // decodes.
    const HeifCajas::Tesela &t = d->p.teselas.front();
    const qint64 porTesela = qint64(t.ancho) * t.alto;
    const qint64 enBanda = d->g.ax == 0 ? d->p.filas : d->p.columnas;
    return porTesela * enBanda * 3 / 2 + porTesela * 4;
}

QImage Reduccion::hacer() const
{
    const HeifCajas::Primaria &p = d->p;
    const Geometria &g = d->g;
    const QSize tamano(g.ancho, g.alto);
    const int tw = p.teselas.front().ancho, th = p.teselas.front().alto;
    // A row of the result runs along a row of the decoded picture, or, turned
    // a quarter, along a column: then the tiles are decoded a column at a time.
    Banda banda(d->ruta, p, g.ax == 0);
    const QImage img = Escalado::aTamano(tamano, [&](int y, uchar *rgbx) {
        const int sx0 = g.bx * y + g.cx, sy0 = g.by * y + g.cy;
        for (int x = 0; x < g.ancho;) {
            const int sx = g.ax * x + sx0, sy = g.ay * x + sy0;
            const int ft = sy / th, ct = sx / tw;
            const TeselaDecodificada *t = banda.tesela(ft, ct);
            if (!t)
                return false;
            // The pixels of this row that lie in this tile.
            int n = g.ax > 0 ? (ct + 1) * tw - sx : g.ax < 0 ? sx - ct * tw + 1
                  : g.ay > 0 ? (ft + 1) * th - sy : sy - ft * th + 1;
            n = qMin(n, g.ancho - x);
            int lx = sx - ct * tw, ly = sy - ft * th;
            for (int k = 0; k < n; ++k, lx += g.ax, ly += g.ay) {
                const size_t c = size_t(ly >> 1) * size_t(t->anchoCroma) + size_t(lx >> 1);
                aRgb(t->color, t->y[size_t(ly) * size_t(t->ancho) + size_t(lx)], t->cb[c], t->cr[c], rgbx + 4 * (x + k));
            }
            x += n;
        }
        return true;
    }, Escalado::reducido(tamano, d->lado));
    if (!img.isNull())
        ++porFilas;
    return img;
}

int cuantas()
{
    return porFilas.load();
}

}
