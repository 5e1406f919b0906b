#include "platform/Escalado.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Escalado {

namespace {

// Qt hands a conversion to its pool from 65,536 pixels on (and an in-place
// one from as many bytes): bands below both stay on this thread.
constexpr qsizetype kBandaMaxima = 65535;

int filasPorBanda(const QImage &imagen, QImage::Format formato)
{
    const qsizetype ancho = qMax(1, imagen.width());
    const qsizetype porFila = std::max({ancho, qsizetype(imagen.bytesPerLine()),
                                        ancho * QImage::toPixelFormat(formato).bitsPerPixel() / 8});
    return int(qMax<qsizetype>(1, kBandaMaxima / porFila));
}

// A band of `origen`'s rows as a picture of its own that reads them in place.
QImage banda(const QImage &origen, int y, int filas)
{
    QImage b(origen.constScanLine(y), origen.width(), filas, origen.bytesPerLine(), origen.format());
    if (origen.format() == QImage::Format_Indexed8 || origen.format() == QImage::Format_Mono
        || origen.format() == QImage::Format_MonoLSB)
        b.setColorTable(origen.colorTable());
    // Conversions to grey weigh the channels by the picture's colour space.
    b.setColorSpace(origen.colorSpace());
    return b;
}

// For each new pixel along one side, the old ones it takes and how much of
// each, in 16384ths. Shrunk, a new pixel averages the area it covers: old
// pixel s spans [s·nuevo, (s+1)·nuevo) and new pixel d spans
// [d·viejo, (d+1)·viejo). Grown, a new pixel blends the two old ones nearest
// its centre, as Qt does.
constexpr int kUno = 1 << 14;

struct Tramo
{
    int desde = 0;
    int cuantos = 0;
    int pesos = 0;  // where its weights start in `Eje::pesos`
};

struct Eje
{
    std::vector<Tramo> tramos;
    std::vector<qint32> pesos;
};

// Weights that add up to exactly one, so that a plain picture stays plain:
// each is the step between the rounded running totals, so no weight is off
// by a whole 16384th and the errors never pile up on one pixel.
void ponerPesos(Eje &e, const std::vector<double> &exactos)
{
    double total = 0;
    int antes = 0;
    for (size_t k = 0; k < exactos.size(); ++k) {
        total += exactos[k];
        const int hasta = k + 1 == exactos.size() ? kUno : int(std::lround(total * kUno));
        e.pesos.push_back(hasta - antes);
        antes = hasta;
    }
}

Eje eje(int viejo, int nuevo)
{
    Eje e;
    e.tramos.resize(size_t(nuevo));
    const qint64 v = viejo, n = nuevo;
    std::vector<double> exactos;
    for (qint64 d = 0; d < n; ++d) {
        Tramo &t = e.tramos[size_t(d)];
        t.pesos = int(e.pesos.size());
        exactos.clear();
        if (n > v) {
            // Centre on centre, the outer half pixels held at the border.
            const double pos = std::clamp((double(d) + 0.5) * double(v) / double(n) - 0.5, 0.0, double(v - 1));
            t.desde = int(pos);
            const double f = pos - t.desde;
            exactos.push_back(1 - f);
            if (t.desde + 1 < viejo)
                exactos.push_back(f);
        } else {
            const qint64 ini = d * v, fin = (d + 1) * v;
            const qint64 s0 = ini / n;
            const qint64 s1 = std::min<qint64>(v, (fin + n - 1) / n);
            t.desde = int(s0);
            for (qint64 s = s0; s < s1; ++s)
                exactos.push_back(double(std::min(fin, (s + 1) * n) - std::max(ini, s * n)) / double(v));
        }
        t.cuantos = int(exactos.size());
        ponerPesos(e, exactos);
    }
    return e;
}

// How a row's four bytes a pixel are laid out: RGBA in memory (Qt's
// RGBX8888 and RGBA8888 formats, libheif's planes) or a native ARGB32 word.
enum class Orden { Argb, Rgba };

// One row of `origen`, premultiplied, four bytes a pixel: read in place in
// the formats a photo arrives in, in `fila` otherwise (Qt's conversion of
// that one row).
const quint32 *leerFila(const QImage &origen, int y, std::vector<quint32> &fila, Orden &orden)
{
    const int w = origen.width();
    const uchar *linea = origen.constScanLine(y);
    switch (origen.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        orden = Orden::Argb;
        return reinterpret_cast<const quint32 *>(linea);
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
        orden = Orden::Rgba;
        return reinterpret_cast<const quint32 *>(linea);
    case QImage::Format_ARGB32:
    case QImage::Format_RGBA8888: {
        // Alpha is the high byte of either word on this machine's order.
        orden = origen.format() == QImage::Format_ARGB32 ? Orden::Argb : Orden::Rgba;
        const quint32 *p = reinterpret_cast<const quint32 *>(linea);
        for (int x = 0; x < w; ++x)
            fila[size_t(x)] = qPremultiply(p[x]);
        return fila.data();
    }
    default: {
        orden = Orden::Argb;
        const QImage una = banda(origen, y, 1).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        std::memcpy(fila.data(), una.constScanLine(0), size_t(w) * 4);
        return fila.data();
    }
    }
}

// The row shrunk along its width: four channels a new pixel in the row's own
// byte order, each in 256ths of a level.
void reducirFila(const quint32 *fila, const Eje &e, std::vector<quint32> &salida)
{
    const size_t n = e.tramos.size();
#if defined(__SSE2__)
    const __m128i cero = _mm_setzero_si128();
    const __m128i medio = _mm_set1_epi32(1 << 5);
    for (size_t d = 0; d < n; ++d) {
        const Tramo &t = e.tramos[d];
        const qint32 *peso = e.pesos.data() + t.pesos;
        const quint32 *p = fila + t.desde;
        __m128i suma = cero;
        for (int k = 0; k < t.cuantos; ++k) {
            // Each byte to a 32-bit lane whose high half is zero, multiplied
            // by the weight in the low half of a lane: one madd a pixel.
            const __m128i px = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[k])), cero), cero);
            suma = _mm_add_epi32(suma, _mm_madd_epi16(px, _mm_set1_epi32(peso[k])));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(salida.data() + 4 * d),
                         _mm_srli_epi32(_mm_add_epi32(suma, medio), 6));
    }
#else
    for (size_t d = 0; d < n; ++d) {
        const Tramo &t = e.tramos[d];
        const qint32 *peso = e.pesos.data() + t.pesos;
        const uchar *p = reinterpret_cast<const uchar *>(fila + t.desde);
        quint32 suma[4] = {0, 0, 0, 0};
        for (int k = 0; k < t.cuantos; ++k)
            for (int c = 0; c < 4; ++c)
                suma[c] += quint32(p[4 * k + c]) * quint32(peso[k]);
        for (int c = 0; c < 4; ++c)
            salida[4 * d + size_t(c)] = (suma[c] + (1 << 5)) >> 6;
    }
#endif
}

int canal(quint32 suma, int tope)
{
    // 256ths of a level times 16384ths of a row: 22 bits of fraction.
    return qMin(int((suma + (1u << 21)) >> 22), tope);
}

}

namespace {

// `destino` made from a picture of `sw`×`sh` whose rows `leer(y, fila, orden)`
// hands out four bytes a pixel, premultiplied; `res` already has its size
// and format. False when a row could not be had (`leer` gave null).
template <typename Leer>
bool escalarFilas(int sw, int sh, QImage &res, bool alfa, Leer leer)
{
    const int dw = res.width(), dh = res.height();
    const Eje ancho = eje(sw, dw);
    const Eje alto = eje(sh, dh);
    std::vector<quint32> fila(static_cast<size_t>(sw));
    std::vector<quint32> reducida(size_t(dw) * 4);
    std::vector<quint32> suma(size_t(dw) * 4);
    Orden orden = Orden::Argb;
    // Neighbouring new rows share the old row on their border: it is read
    // and shrunk once.
    int leida = -1;
    for (int dy = 0; dy < dh; ++dy) {
        const Tramo &t = alto.tramos[size_t(dy)];
        std::fill(suma.begin(), suma.end(), 0u);
        for (int k = 0; k < t.cuantos; ++k) {
            const int sy = t.desde + k;
            if (sy != leida) {
                const quint32 *leidos = leer(sy, fila, orden);
                if (!leidos)
                    return false;
                reducirFila(leidos, ancho, reducida);
                leida = sy;
            }
            const quint32 w = quint32(alto.pesos[size_t(t.pesos + k)]);
            for (size_t i = 0; i < suma.size(); ++i)
                suma[i] += w * reducida[i];
        }
        // Lanes in memory order: B G R A for an ARGB32 word, R G B A otherwise.
        const int r = orden == Orden::Argb ? 2 : 0, b = 2 - r;
        QRgb *salida = reinterpret_cast<QRgb *>(res.scanLine(dy));
        for (int dx = 0; dx < dw; ++dx) {
            const quint32 *s = suma.data() + 4 * dx;
            // Premultiplied channels never exceed their alpha.
            const int a = alfa ? canal(s[3], 255) : 255;
            salida[dx] = qRgba(canal(s[r], a), canal(s[1], a), canal(s[b], a), a);
        }
    }
    return true;
}

}

QImage aTamano(const QImage &origen, const QSize &destino)
{
    if (origen.isNull() || destino.isEmpty())
        return {};
    const bool alfa = origen.hasAlphaChannel();
    QImage res(destino, alfa ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (res.isNull())
        return {};
    res.setDotsPerMeterX(origen.dotsPerMeterX());
    res.setDotsPerMeterY(origen.dotsPerMeterY());
    res.setColorSpace(origen.colorSpace());
    escalarFilas(origen.width(), origen.height(), res, alfa,
                 [&](int y, std::vector<quint32> &fila, Orden &orden) { return leerFila(origen, y, fila, orden); });
    return res;
}

QImage aTamano(const QSize &tamano, const Filas &fila, const QSize &destino)
{
    if (tamano.isEmpty() || destino.isEmpty())
        return {};
    QImage res(destino, QImage::Format_RGB32);
    if (res.isNull())
        return {};
    const bool bien = escalarFilas(tamano.width(), tamano.height(), res, false,
                                   [&](int y, std::vector<quint32> &filaRgbx, Orden &orden) -> const quint32 * {
                                       orden = Orden::Rgba;
                                       if (!fila(y, reinterpret_cast<uchar *>(filaRgbx.data())))
                                           return nullptr;
                                       return filaRgbx.data();
                                   });
    return bien ? res : QImage();
}

QImage aTamano(const Planos &origen, const QSize &destino)
{
    const int sw = origen.tamano.width();
    if (!origen.rojo || !origen.verde || !origen.azul)
        return {};
    // Each row is woven into RGBX bytes as it is read: only one row of the
    // whole picture is ever held in four bytes a pixel.
    return aTamano(origen.tamano, [&](int y, uchar *salida) {
        const uchar *r = origen.rojo + qsizetype(y) * origen.pasoRojo;
        const uchar *g = origen.verde + qsizetype(y) * origen.pasoVerde;
        const uchar *b = origen.azul + qsizetype(y) * origen.pasoAzul;
        for (int x = 0; x < sw; ++x) {
            salida[4 * x] = r[x];
            salida[4 * x + 1] = g[x];
            salida[4 * x + 2] = b[x];
            salida[4 * x + 3] = 0xFF;
        }
        return true;
    }, destino);
}

QImage reducir(const QImage &origen, int lado)
{
    if (origen.isNull() || lado <= 0 || qMax(origen.width(), origen.height()) <= lado)
        return origen;
    return aTamano(origen, reducido(origen.size(), lado));
}

QSize reducido(const QSize &tamano, int lado)
{
    if (lado <= 0 || qMax(tamano.width(), tamano.height()) <= lado)
        return tamano;
    return tamano.scaled(lado, lado, Qt::KeepAspectRatio);
}

QImage convertir(const QImage &origen, QImage::Format formato)
{
    if (origen.isNull() || origen.format() == formato)
        return origen;
    // A colour table is chosen for the whole picture: band by band, each
    // would get its own. No photo is made into one.
    if (formato == QImage::Format_Indexed8 || formato == QImage::Format_Mono || formato == QImage::Format_MonoLSB)
        return origen.convertToFormat(formato);
    QImage res(origen.size(), formato);
    if (res.isNull())
        return {};
    const int filas = filasPorBanda(origen, formato);
    for (int y = 0; y < origen.height(); y += filas) {
        const int n = qMin(filas, origen.height() - y);
        const QImage hecha = banda(origen, y, n).convertToFormat(formato);
        if (hecha.isNull())
            return {};
        if (y == 0) {
            res.setColorTable(hecha.colorTable());
            res.setColorSpace(hecha.colorSpace());
        }
        const qsizetype bytes = qMin(hecha.bytesPerLine(), res.bytesPerLine());
        for (int k = 0; k < n; ++k)
            std::memcpy(res.scanLine(y + k), hecha.constScanLine(k), size_t(bytes));
    }
    res.setDotsPerMeterX(origen.dotsPerMeterX());
    res.setDotsPerMeterY(origen.dotsPerMeterY());
    return res;
}

}
