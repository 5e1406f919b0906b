// A backup's Status.plist, XML or binary.
#include "core/CopiaTerminada.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    CopiaTerminada::deEstado(QByteArray(reinterpret_cast<const char *>(datos), qsizetype(largo)));
    return 0;
}
