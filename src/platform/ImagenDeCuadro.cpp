/*
 * Makes an RGB image of a video frame, shrunk to fit a box. For the common 4:2:0 formats it scales
 * and converts in one pass over the mapped planes, so no full-size RGB picture is made; other
 * formats go through Qt's own conversion and scaling. Sampling tables for each axis and a
 * fixed-point colour matrix are worked out once per frame, and then each destination pixel blends
 * four samples of luma and of each chroma and turns the result into RGB.
 */
#include "platform/ImagenDeCuadro.h"

#include <QVideoFrameFormat>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// 1.0 is 16384. With 8-bit samples the sums in rgb() stay under ten million, well within an int.
constexpr int kBits = 14;   // fixed point of the colour matrix

// Y′CbCr → RGB for one colour space and range, in fixed point.
struct Matriz
{
    int base = 16;   // black's luma
    // gu and gv are kept positive; rgb() subtracts them.
    int y = 0, rv = 0, gu = 0, gv = 0, bu = 0;
};

// `tamano` is the frame's own size, not the box's, since it decides the matrix of untagged films;
// a height of exactly 720 stays with BT.709. For video range luma is stretched by 255/219, which
// is 19077 in fixed point: luma 16 gives 0 and 235 gives 255.
Matriz matriz(const QVideoFrameFormat &formato, QSize tamano)
{
    double kr = 0.2126, kb = 0.0722;   // BT.709, what phones and HD films carry
    switch (formato.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT601:
        kr = 0.299, kb = 0.114;
        break;
    case QVideoFrameFormat::ColorSpace_BT2020:
        kr = 0.2627, kb = 0.0593;
        break;
    case QVideoFrameFormat::ColorSpace_Undefined:
        // Untagged standard-definition films are BT.601 by convention.
        if (tamano.height() < 720)
            kr = 0.299, kb = 0.114;
        break;
    default:
        break;
    }
    // A range the frame does not state counts as video range.
    const bool completo = formato.colorRange() == QVideoFrameFormat::ColorRange_Full;
    const double escalaY = completo ? 1.0 : 255.0 / 219.0;
    const double escalaC = completo ? 1.0 : 255.0 / 224.0;
    const double kg = 1.0 - kr - kb;
    const auto fijo = [](double v) { return int(std::lround(v * (1 << kBits))); };
    Matriz m;
    m.base = completo ? 0 : 16;
    m.y = fijo(escalaY);
    m.rv = fijo(2 * (1 - kr) * escalaC);
    m.bu = fijo(2 * (1 - kb) * escalaC);
    m.gu = fijo(2 * kb * (1 - kb) / kg * escalaC);
    m.gv = fijo(2 * kr * (1 - kr) / kg * escalaC);
    return m;
}

// For each pixel made, the two samples of the source it lies between and
// how far towards the second (0–256): plain bilinear, as Qt's smooth
// drawing of the whole picture was.
struct Muestras
{
    std::vector<int> a, b, peso;
};

Muestras muestras(int fuente, int destino)
{
    Muestras m;
    m.a.resize(destino);
    m.b.resize(destino);
    m.peso.resize(destino);
    const double paso = double(fuente) / destino;
    for (int i = 0; i < destino; ++i) {
        const double s = std::clamp((i + 0.5) * paso - 0.5, 0.0, double(fuente - 1));
        const int a = int(s);
        m.a[i] = a;
        m.b[i] = std::min(a + 1, fuente - 1);
        m.peso[i] = int((s - a) * 256);
    }
    return m;
}

// The weights of each axis add up to 256, so the total is scaled by 65536, and 32768 rounds to
// nearest: 10 and 11 halfway give 10.5, which becomes 11.
inline int mezcla(int a, int b, int c, int d, int px, int py)
{
    return ((a * (256 - px) + b * px) * (256 - py) + (c * (256 - px) + d * px) * py + 32768) >> 16;
}

inline uint rgb(int y, int u, int v, const Matriz &m)
{
    // The half added here rounds all three channels, as each starts from yy.
    const int yy = (y - m.base) * m.y + (1 << (kBits - 1));
    u -= 128;
    v -= 128;
    const int r = std::clamp((yy + m.rv * v) >> kBits, 0, 255);
    const int g = std::clamp((yy - m.gu * u - m.gv * v) >> kBits, 0, 255);
    const int b = std::clamp((yy + m.bu * u) >> kBits, 0, 255);
    // Format_RGB32 wants the top byte at 0xff.
    return 0xff000000u | uint(r) << 16 | uint(g) << 8 | uint(b);
}

// Where the planes lie: luma, then the two chroma planes (or, in the
// interleaved formats, the one plane twice, a sample apart).
struct Planos
{
    const uchar *y, *u, *v;
    // Line lengths are in bytes, whatever the sample size.
    qsizetype lineaY, lineaU, lineaV;
};

// Samples of type T whose eight significant bits start at bit `corrimiento`;
// `paso` samples from one chroma pair to the next (1 planar, 2 interleaved).
template<typename T, int corrimiento, int paso>
void convertir(const Planos &p, QSize fuente, QImage &destino, const Matriz &m)
{
    const int ancho = destino.width(), alto = destino.height();
    // Rounded up, as an odd side has a last chroma sample of its own: 5 luma columns have 3 of
    // chroma.
    const QSize croma((fuente.width() + 1) / 2, (fuente.height() + 1) / 2);
    // Chroma goes straight from its half-size plane to the destination size, with tables of its
    // own.
    const Muestras lx = muestras(fuente.width(), ancho), ly = muestras(fuente.height(), alto);
    const Muestras cx = muestras(croma.width(), ancho), cy = muestras(croma.height(), alto);
    const auto fila = [](const uchar *plano, qsizetype linea, int n) {
        return reinterpret_cast<const T *>(plano + linea * n);
    };
    // Brings deeper samples down to eight bits. A ten-bit 940 becomes 235 either way: shifted by 2
    // when it lies in the low bits, by 8 when it lies in the high ones.
    const auto leer = [](const T *f, int i) { return int(f[i]) >> corrimiento; };
    for (int j = 0; j < alto; ++j) {
        const T *y0 = fila(p.y, p.lineaY, ly.a[j]), *y1 = fila(p.y, p.lineaY, ly.b[j]);
        const T *u0 = fila(p.u, p.lineaU, cy.a[j]), *u1 = fila(p.u, p.lineaU, cy.b[j]);
        const T *v0 = fila(p.v, p.lineaV, cy.a[j]), *v1 = fila(p.v, p.lineaV, cy.b[j]);
        const int pyL = ly.peso[j], pyC = cy.peso[j];
        auto *salida = reinterpret_cast<uint *>(destino.scanLine(j));
        for (int i = 0; i < ancho; ++i) {
            const int a = lx.a[i], b = lx.b[i];
            const int y = mezcla(leer(y0, a), leer(y0, b), leer(y1, a), leer(y1, b), lx.peso[i], pyL);
            // Indices count chroma pairs, so in interleaved planes pair 3 starts at sample 6.
            const int ca = cx.a[i] * paso, cb = cx.b[i] * paso, pxC = cx.peso[i];
            const int u = mezcla(leer(u0, ca), leer(u0, cb), leer(u1, ca), leer(u1, cb), pxC, pyC);
            const int v = mezcla(leer(v0, ca), leer(v0, cb), leer(v1, ca), leer(v1, cb), pxC, pyC);
            salida[i] = rgb(y, u, v, m);
        }
    }
}

} // namespace

namespace ImagenDeCuadro {

// A format accepted here also needs its case in the last switch of enCaja, which otherwise leaves
// the image unfilled, and its plane layout set there.
bool directo(QVideoFrameFormat::PixelFormat formato)
{
    switch (formato) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
    case QVideoFrameFormat::Format_YUV420P10:
        return true;
    default:
        return false;
    }
}

QImage enCaja(const QVideoFrame &cuadro, QSize caja)
{
    const QSize tamano = cuadro.size();
    if (!cuadro.isValid() || tamano.isEmpty() || caja.isEmpty())
        return {};
    // A 1920×1080 frame in a 400×400 box becomes 400×225; a frame smaller than the box keeps its
    // size.
    QSize objetivo = tamano.scaled(caja, Qt::KeepAspectRatio);
    if (objetivo.width() > tamano.width() || objetivo.height() > tamano.height())
        objetivo = tamano;
    // A very thin frame can round down to nothing: 2000×1 in 100×100 gives a height of 0.
    objetivo = objetivo.expandedTo(QSize(1, 1));

    const QVideoFrameFormat::PixelFormat formato = cuadro.pixelFormat();
    if (!directo(formato)) {
        const QImage entera = cuadro.toImage();
        if (entera.isNull())
            return {};
        return entera.scaled(objetivo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    }

    // Mapping needs a frame that is not const. From here on, every return has to unmap it first.
    QVideoFrame leido(cuadro);
    if (!leido.map(QVideoFrame::ReadOnly))
        return {};
    QImage destino(objetivo, QImage::Format_RGB32);
    if (destino.isNull()) {
        leido.unmap();
        return {};
    }
    const Matriz m = matriz(cuadro.surfaceFormat(), tamano);
    const bool intercalado = formato == QVideoFrameFormat::Format_NV12 || formato == QVideoFrameFormat::Format_NV21
        || formato == QVideoFrameFormat::Format_P010 || formato == QVideoFrameFormat::Format_P016;
    Planos p{};
    p.y = leido.bits(0);
    p.lineaY = leido.bytesPerLine(0);
    if (intercalado) {
        p.lineaU = p.lineaV = leido.bytesPerLine(1);
        // Bytes per sample, the distance between the U and the V of one pair.
        const qsizetype muestra = formato == QVideoFrameFormat::Format_NV12 || formato == QVideoFrameFormat::Format_NV21 ? 1 : 2;
        const bool vPrimero = formato == QVideoFrameFormat::Format_NV21;
        p.u = leido.bits(1) + (vPrimero ? muestra : 0);
        p.v = leido.bits(1) + (vPrimero ? 0 : muestra);
    } else {
        // YV12 stores its V plane before U; swapping here lets convertir treat it as YUV420P.
        const bool vPrimero = formato == QVideoFrameFormat::Format_YV12;
        p.u = leido.bits(vPrimero ? 2 : 1);
        p.v = leido.bits(vPrimero ? 1 : 2);
        p.lineaU = leido.bytesPerLine(vPrimero ? 2 : 1);
        p.lineaV = leido.bytesPerLine(vPrimero ? 1 : 2);
    }
    if (!p.y || !p.u || !p.v) {
        leido.unmap();
        return {};
    }
    switch (formato) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12:
        convertir<quint8, 0, 1>(p, tamano, destino, m);
        break;
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
        convertir<quint8, 0, 2>(p, tamano, destino, m);
        break;
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
        convertir<quint16, 8, 2>(p, tamano, destino, m);
        break;
    case QVideoFrameFormat::Format_YUV420P10:
        convertir<quint16, 2, 1>(p, tamano, destino, m);
        break;
    default:
        break;
    }
    // The plane pointers are valid only while the frame is mapped, so this comes after the
    // conversion.
    leido.unmap();
    return destino;
}

} // namespace ImagenDeCuadro
