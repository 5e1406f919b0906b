// A message's attributedBody: the typedstream of an archived string.
#include "backupdata/Extraccion.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    // Its own copy, so that a read one byte past the input is seen.
    const QByteArray archivo(reinterpret_cast<const char *>(datos), qsizetype(largo));
    const QByteArray texto = Extraccion::textoArchivado(archivo);
    if (texto.size() > archivo.size())
        __builtin_trap();
    return 0;
}
