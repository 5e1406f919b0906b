#include "platform/Escalado.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
// each. Shrunk, a new pixel averages the area it covers: old pixel s spans
// [s·nuevo, (s+1)·nuevo) and new pixel d spans [d·viejo, (d+1)·viejo), so
// the overlaps are whole numbers that add up to `viejo`. Grown, a new pixel
// blends the two old ones nearest its centre, as Qt does.
struct Tramo
{
    int desde = 0;
    int cuantos = 0;
    int pesos = 0;  // where its weights start in `Eje::pesos`
};

struct Eje
{
    std::vector<Tramo> tramos;
    std::vector<float> pesos;
};

Eje eje(int viejo, int nuevo)
{
    Eje e;
    e.tramos.resize(size_t(nuevo));
    const qint64 v = viejo, n = nuevo;
    for (qint64 d = 0; d < n; ++d) {
        Tramo &t = e.tramos[size_t(d)];
        t.pesos = int(e.pesos.size());
        if (n > v) {
            // Centre on centre, the outer half pixels held at the border.
            const double pos = std::clamp((double(d) + 0.5) * double(v) / double(n) - 0.5, 0.0, double(v - 1));
            t.desde = int(pos);
            const float f = float(pos - t.desde);
            t.cuantos = f > 0 ? 2 : 1;
            e.pesos.push_back(1 - f);
            if (f > 0)
                e.pesos.push_back(f);
            continue;
        }
        const qint64 ini = d * v, fin = (d + 1) * v;
        const qint64 s0 = ini / n;
        const qint64 s1 = std::min<qint64>(v, (fin + n - 1) / n);
        t.desde = int(s0);
        t.cuantos = int(s1 - s0);
        for (qint64 s = s0; s < s1; ++s) {
            const qint64 cubierto = std::min(fin, (s + 1) * n) - std::max(ini, s * n);
            e.pesos.push_back(float(cubierto) / float(v));
        }
    }
    return e;
}

// One row of `origen` as premultiplied ARGB32 words in `fila`; the formats a
// photo arrives in are read directly, the rest through Qt's conversion of
// that one row.
void leerFila(const QImage &origen, int y, std::vector<quint32> &fila)
{
    const int w = origen.width();
    const uchar *linea = origen.constScanLine(y);
    switch (origen.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        const bool opaca = origen.format() == QImage::Format_RGB32;
        std::memcpy(fila.data(), linea, size_t(w) * 4);
        if (opaca)
            for (int x = 0; x < w; ++x)
                fila[size_t(x)] |= 0xff000000u;
        return;
    }
    case QImage::Format_ARGB32: {
        const QRgb *p = reinterpret_cast<const QRgb *>(linea);
        for (int x = 0; x < w; ++x)
            fila[size_t(x)] = qPremultiply(p[x]);
        return;
    }
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: {
        const bool opaca = origen.format() == QImage::Format_RGBX8888;
        const bool premultiplicar = origen.format() == QImage::Format_RGBA8888;
        for (int x = 0; x < w; ++x) {
            const uchar *b = linea + 4 * x;
            const QRgb c = qRgba(b[0], b[1], b[2], opaca ? 255 : b[3]);
            fila[size_t(x)] = premultiplicar ? qPremultiply(c) : c;
        }
        return;
    }
    default: {
        const QImage una = banda(origen, y, 1).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        std::memcpy(fila.data(), una.constScanLine(0), size_t(w) * 4);
        return;
    }
    }
}

// The row shrunk along its width, four floats (b, g, r, a) a new pixel.
void reducirFila(const std::vector<quint32> &fila, const Eje &e, std::vector<float> &salida)
{
    const size_t n = e.tramos.size();
    for (size_t d = 0; d < n; ++d) {
        const Tramo &t = e.tramos[d];
        const float *peso = e.pesos.data() + t.pesos;
        const quint32 *p = fila.data() + t.desde;
        float b = 0, g = 0, r = 0, a = 0;
        for (int k = 0; k < t.cuantos; ++k) {
            const quint32 c = p[k];
            const float w = peso[k];
            b += w * float(c & 0xff);
            g += w * float((c >> 8) & 0xff);
            r += w * float((c >> 16) & 0xff);
            a += w * float(c >> 24);
        }
        float *s = salida.data() + 4 * d;
        s[0] = b;
        s[1] = g;
        s[2] = r;
        s[3] = a;
    }
}

int canal(float v, int tope)
{
    return std::clamp(int(v + 0.5f), 0, tope);
}

}

QImage aTamano(const QImage &origen, const QSize &destino)
{
    if (origen.isNull() || destino.isEmpty())
        return {};
    const int sw = origen.width(), sh = origen.height();
    const int dw = destino.width(), dh = destino.height();
    const bool alfa = origen.hasAlphaChannel();
    QImage res(dw, dh, alfa ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (res.isNull())
        return {};
    res.setDotsPerMeterX(origen.dotsPerMeterX());
    res.setDotsPerMeterY(origen.dotsPerMeterY());
    res.setColorSpace(origen.colorSpace());

    const Eje ancho = eje(sw, dw);
    const Eje alto = eje(sh, dh);
    std::vector<quint32> fila(static_cast<size_t>(sw));
    std::vector<float> reducida(size_t(dw) * 4);
    std::vector<float> suma(size_t(dw) * 4);
    // Neighbouring new rows share the old row on their border: it is read
    // and shrunk once.
    int leida = -1;
    for (int dy = 0; dy < dh; ++dy) {
        const Tramo &t = alto.tramos[size_t(dy)];
        std::fill(suma.begin(), suma.end(), 0.0f);
        for (int k = 0; k < t.cuantos; ++k) {
            const int sy = t.desde + k;
            if (sy != leida) {
                leerFila(origen, sy, fila);
                reducirFila(fila, ancho, reducida);
                leida = sy;
            }
            const float w = alto.pesos[size_t(t.pesos + k)];
            for (size_t i = 0; i < suma.size(); ++i)
                suma[i] += w * reducida[i];
        }
        QRgb *salida = reinterpret_cast<QRgb *>(res.scanLine(dy));
        for (int dx = 0; dx < dw; ++dx) {
            const float *s = suma.data() + 4 * dx;
            // Premultiplied channels never exceed their alpha.
            const int a = alfa ? canal(s[3], 255) : 255;
            salida[dx] = qRgba(canal(s[2], a), canal(s[1], a), canal(s[0], a), a);
        }
    }
    return res;
}

QImage reducir(const QImage &origen, int lado)
{
    if (origen.isNull() || lado <= 0 || qMax(origen.width(), origen.height()) <= lado)
        return origen;
    return aTamano(origen, origen.size().scaled(lado, lado, Qt::KeepAspectRatio));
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
