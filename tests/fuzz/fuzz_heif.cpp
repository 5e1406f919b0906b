// A HEIF file's boxes as the shrinking a row at a time reads them: the
// primary picture, its tiles' bytes, the turns, mirrors and crop; then the
// shrink itself where the picture is small enough to decode quickly.
#include "Fichero.h"

#include "platform/HeifCajas.h"
#include "platform/HeifPorFilas.h"
#include "platform/Imagenes.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    const QString ruta = comoFichero(datos, largo);
    const std::optional<HeifCajas::Primaria> p = HeifCajas::leer(ruta);
    if (!p)
        return 0;
    for (size_t i = 0; i < p->teselas.size() && i < 16; ++i)
        HeifCajas::datosDe(ruta, *p, p->teselas[i]);
    if (const auto r = HeifPorFilas::Reduccion::de(ruta, 1)) {
        r->bytesALaVez();
        if (qint64(p->ancho) * p->alto <= 512 * 512)
            r->hacer();
    }
    return 0;
}
