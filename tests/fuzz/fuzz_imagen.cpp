// A photo's size and Exif as the analysis asks for them: a HEIC's boxes and
// its Exif item, or a JPEG's or PNG's head, whole.
#include "Fichero.h"

#include "platform/Imagenes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    conAplicacion();
    Imagenes::datos(comoFichero(datos, largo));
    return 0;
}
