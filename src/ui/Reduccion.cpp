#include "ui/Reduccion.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The largest side shrunk here: a row's sum of 255s stays inside 16 bits.
constexpr int kLadoMaximo = 256;
// A weight of 1, as Qt's area sampling counts them.
constexpr quint32 kUno = 1u << 14;
// The low 28 bits of each 32-bit field: what a shift right by 4 leaves of
// the field's own bits.
constexpr quint64 kSinArrastre = 0x0FFFFFFF0FFFFFFFull;
// The low 16 bits of each 32-bit field.
constexpr quint64 kMitades = 0x0000FFFF0000FFFFull;

using Eje = Reduccion::Encogedor::Eje;

// Qt's area sampling along one direction, from `s` pixels down to `d`: the
// first source pixel of each result steps by s/d in 16.16 fixed point; each
// whole source pixel weighs `paso`, the first what is left of it past that
// point, the last what is left of 1 << 14.
std::shared_ptr<Eje> hacerEje(int s, int d)
{
    auto e = std::make_shared<Eje>();
    e->fuente = s;
    e->destino = d;
    const qint64 avance = (qint64(s) << 16) / d;
    const quint32 paso = quint32(((qint64(d) << 14) + s - 1) / s);
    e->paso = paso;
    e->tramos.resize(size_t(d));
    std::vector<int> cuantas(size_t(s), 0);
    qint64 punto = 0;
    for (int i = 0; i < d; ++i, punto += avance) {
        const int desde = int(punto >> 16);
        const quint32 primero = quint32(((0x10000 - (punto & 0xffff)) * paso) >> 16);
        quint32 resto = kUno - primero;
        int hasta = desde + 1;
        while (resto > paso) {
            resto -= paso;
            ++hasta;
        }
        // Qt would read past the row (or the picture) here: not made here.
        if (hasta >= s)
            return nullptr;
        e->tramos[size_t(i)] = {desde, hasta, primero, resto};
        for (int k = desde; k <= hasta; ++k)
            ++cuantas[size_t(k)];
    }
    e->inicio.assign(size_t(s) + 1, 0);
    for (int k = 0; k < s; ++k)
        e->inicio[size_t(k) + 1] = e->inicio[size_t(k)] + cuantas[size_t(k)];
    e->partes.resize(size_t(e->inicio[size_t(s)]));
    std::vector<int> puestas(e->inicio.begin(), e->inicio.end() - 1);
    for (int i = 0; i < d; ++i) {
        const Eje::Tramo &t = e->tramos[size_t(i)];
        for (int k = t.desde; k <= t.hasta; ++k) {
            const quint32 peso = k == t.desde ? t.primero : k == t.hasta ? t.ultimo : paso;
            e->partes[size_t(puestas[size_t(k)]++)] = {i, peso};
        }
    }
    return e;
}

// The tables of the sizes this thread has shrunk: a text's emoji come in a
// few sizes, each asked for over and over.
std::vector<std::shared_ptr<const Eje>> &hechos()
{
    thread_local std::vector<std::shared_ptr<const Eje>> h;
    return h;
}

std::shared_ptr<const Eje> eje(int s, int d)
{
    std::vector<std::shared_ptr<const Eje>> &hechos = ::hechos();
    for (const auto &e : hechos) {
        if (e->fuente == s && e->destino == d)
            return e;
    }
    std::shared_ptr<const Eje> nuevo = hacerEje(s, d);
    if (!nuevo)
        return nullptr;
    if (hechos.size() >= 32)
        hechos.clear();
    hechos.push_back(nuevo);
    return nuevo;
}

}

namespace Reduccion {

QSize tamano(QSize fuente, const QTransform &escala)
{
    if (escala.type() != QTransform::TxScale || fuente.isEmpty())
        return {};
    // As transformed() rounds a scale's size, smooth or not: to the nearest.
    const int ancho = qRound(qAbs(escala.m11()) * fuente.width());
    const int alto = qRound(qAbs(escala.m22()) * fuente.height());
    return QSize(ancho, alto);
}

bool Encogedor::empezar(QSize fuente, const QTransform &escala)
{
    enX.reset();
    enY.reset();
    ancho = alto = 0;
    fuera = false;
    colores = 0;
    // Only a shrink both ways with no flip: transformed() mirrors the
    // picture first for a negative scale.
    if (escala.m11() <= 0 || escala.m22() <= 0 || fuente.width() > kLadoMaximo || fuente.height() > kLadoMaximo)
        return false;
    const QSize hecha = Reduccion::tamano(fuente, escala);
    if (hecha.isEmpty() || hecha.width() >= fuente.width() || hecha.height() >= fuente.height())
        return false;
    enX = eje(fuente.width(), hecha.width());
    enY = eje(fuente.height(), hecha.height());
    if (!enX || !enY) {
        enX.reset();
        enY.reset();
        return false;
    }
    ancho = hecha.width();
    alto = hecha.height();
    sumas.assign(size_t(ancho) * size_t(alto), Par{});
    enteras.assign(size_t(ancho) * size_t(alto), Par{});
    deLaFila.resize(size_t(ancho));
    return true;
}

// A premultiplied pixel's four bytes spread into 16-bit fields: the sum of
// a row's pixels stays inside them.
inline quint64 abierto(quint32 p)
{
    return quint64(p & 0xFF) | quint64(p & 0xFF00) << 8 | quint64(p & 0xFF0000) << 16 | quint64(p & 0xFF000000) << 24;
}

void Encogedor::fila(int y, const quint32 *pixeles)
{
    sumarFila(y, [pixeles](int i) { return abierto(pixeles[i]); });
}

void Encogedor::paleta(const std::array<quint32, 256> &tabla, int cuantos)
{
    colores = cuantos;
    for (size_t i = 0; i < tabla.size(); ++i)
        paletaAbierta[i] = abierto(tabla[i]);
}

void Encogedor::filaDeIndices(int y, const uchar *indices)
{
    // Every row's indices are checked, a row no result takes too, and the
    // pixels of a row none takes.
    const int n = enX->fuente;
    int i = 0;
    uchar mayor = 0;
#if defined(__SSE2__)
    __m128i mayores = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        mayores = _mm_max_epu8(mayores, _mm_loadu_si128(reinterpret_cast<const __m128i *>(indices + i)));
    alignas(16) std::array<uchar, 16> v{};
    _mm_store_si128(reinterpret_cast<__m128i *>(v.data()), mayores);
    mayor = *std::max_element(v.begin(), v.end());
#endif
    for (; i < n; ++i)
        mayor = std::max(mayor, indices[i]);
    fuera |= mayor >= colores;
    const quint64 *tabla = paletaAbierta.data();
    sumarFila(y, [indices, tabla](int k) { return tabla[indices[k]]; });
}

// The row's part in each result it has one in. Along the row, each result
// is its first pixel × its weight, the whole ones between × `paso` (summed
// first: the same integer), its last × its weight; that sum cut by 4 bits,
// as Qt cuts it before it weighs the row.
template<class Pixel>
void Encogedor::sumarFila(int y, const Pixel &pixel)
{
    const auto partes = enY->partes.begin() + enY->inicio[size_t(y)];
    const auto finPartes = enY->partes.begin() + enY->inicio[size_t(y) + 1];
    if (partes == finPartes)
        return;
    const quint64 paso = enX->paso;
    const Eje::Tramo *tramos = enX->tramos.data();
    Par *fila = deLaFila.data();
    // Its fields B and R, and G and A, each in a 32-bit field of its own.
    const auto pares = [](quint64 v) { return v & kMitades; };
    const auto impares = [](quint64 v) { return (v >> 16) & kMitades; };
    for (int i = 0; i < ancho; ++i) {
        const Eje::Tramo &t = tramos[i];
        const quint64 a = pixel(t.desde);
        quint64 medio = 0;
        for (int k = t.desde + 1; k < t.hasta; ++k)
            medio += pixel(k);
        const quint64 z = pixel(t.hasta);
        const quint64 p = t.primero;
        const quint64 u = t.ultimo;
        fila[i].par = (pares(a) * p + pares(medio) * paso + pares(z) * u) >> 4 & kSinArrastre;
        fila[i].impar = (impares(a) * p + impares(medio) * paso + impares(z) * u) >> 4 & kSinArrastre;
    }
    for (auto parte = partes; parte != finPartes; ++parte) {
        const size_t desde = size_t(parte->first) * size_t(ancho);
        if (parte->second == enY->paso) {
            Par *s = enteras.data() + desde;
            for (int i = 0; i < ancho; ++i) {
                s[i].par += fila[i].par;
                s[i].impar += fila[i].impar;
            }
        } else {
            Par *s = sumas.data() + desde;
            const quint64 peso = parte->second;
            for (int i = 0; i < ancho; ++i) {
                s[i].par += fila[i].par * peso;
                s[i].impar += fila[i].impar * peso;
            }
        }
    }
}

void Encogedor::escribir(QImage &destino, QPoint en) const
{
    const QRect dentro = QRect(en, QSize(ancho, alto)).intersected(destino.rect());
    for (int y = dentro.top(); y <= dentro.bottom(); ++y) {
        auto *fila = reinterpret_cast<quint32 *>(destino.scanLine(y));
        const size_t desde = size_t(y - en.y()) * size_t(ancho);
        const Par *s = sumas.data() + desde;
        const Par *e = enteras.data() + desde;
        const quint64 paso = enY->paso;
        for (int x = dentro.left(); x <= dentro.right(); ++x) {
            const size_t i = size_t(x - en.x());
            const Par p{s[i].par + e[i].par * paso, s[i].impar + e[i].impar * paso};
            fila[x] = quint32((p.par >> 24) & 0xFF) | quint32((p.impar >> 24) & 0xFF) << 8
                      | quint32((p.par >> 56) & 0xFF) << 16 | quint32((p.impar >> 56) & 0xFF) << 24;
        }
    }
}

void soltarHilo()
{
    std::vector<std::shared_ptr<const Eje>>().swap(hechos());
}

QImage encoger(const QImage &fuente, const QTransform &escala)
{
    if (fuente.format() != QImage::Format_ARGB32_Premultiplied)
        return {};
    Encogedor e;
    if (!e.empezar(fuente.size(), escala))
        return {};
    for (int y = 0; y < fuente.height(); ++y)
        e.fila(y, reinterpret_cast<const quint32 *>(fuente.constScanLine(y)));
    QImage r(e.tamano(), QImage::Format_ARGB32_Premultiplied);
    if (r.isNull())
        return {};
    e.escribir(r, QPoint(0, 0));
    return r;
}

}
