// The Exif block of a photo, down to whether it names a camera.
#include "platform/Imagenes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    Imagenes::exifNombraCamara(QByteArray(reinterpret_cast<const char *>(datos), qsizetype(largo)));
    return 0;
}
