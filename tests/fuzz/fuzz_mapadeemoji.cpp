// A colour emoji's bitmap read from a font's index and data tables: the
// input is a glyph's number (2 bytes), the index table's length (4 bytes),
// the index table, then the data table. No read may be asked for past the
// data table, a bitmap read must be of the size its picture says, and the
// same bitmap shrunk as it is unpacked must be read where it is and be Qt's
// shrink of it.
#include "ui/MapaDeEmoji.h"
#include "ui/Reduccion.h"

#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    if (largo < 6)
        return 0;
    const quint32 glifo = qFromBigEndian<quint16>(datos);
    const size_t indices = std::min<size_t>(qFromBigEndian<quint32>(datos + 2), largo - 6);
    const QByteArrayView cblc(reinterpret_cast<const char *>(datos + 6), qsizetype(indices));
    const uint8_t *cbdt = datos + 6 + indices;
    const quint64 largoDatos = largo - 6 - indices;
    const auto leerDatos = [&](quint64 desde, uchar *a, qsizetype n) {
        if (n <= 0 || desde > largoDatos || quint64(n) > largoDatos - desde)
            __builtin_trap();
        std::memcpy(a, cbdt + desde, size_t(n));
        return true;
    };
    const int estampa = MapaDeEmoji::estampa(cblc, 0);
    const auto mapa = MapaDeEmoji::leer(cblc, estampa, glifo, largoDatos, leerDatos);
    if (mapa && (mapa->imagen.isNull() || mapa->imagen.width() > 255 || mapa->imagen.height() > 255))
        __builtin_trap();
    // The same bitmap shrunk as it is unpacked: read where the whole one is,
    // and Qt's shrink of it.
    const auto registro = MapaDeEmoji::registro(cblc, estampa, glifo, largoDatos, leerDatos);
    const QTransform escala = QTransform::fromScale(0.15, 0.15);
    Reduccion::Encogedor encogedor;
    if (registro && encogedor.empezar(QSize(registro->ancho, registro->alto), escala)) {
        const bool hecha = MapaDeEmoji::encogerPng(registro->png, registro->ancho, registro->alto, encogedor);
        if (hecha != mapa.has_value())
            __builtin_trap();
        if (hecha) {
            QImage encogida(encogedor.tamano(), QImage::Format_ARGB32_Premultiplied);
            encogedor.escribir(encogida, QPoint(0, 0));
            if (encogida != mapa->imagen.transformed(escala, Qt::SmoothTransformation))
                __builtin_trap();
        }
    }
    return 0;
}
