// The update server's manifest of the latest version.
#include "updates/Actualizador.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    Actualizador::Manifiesto::desdeJson(QByteArray(reinterpret_cast<const char *>(datos), qsizetype(largo)));
    return 0;
}
