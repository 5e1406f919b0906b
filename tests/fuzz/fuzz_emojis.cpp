// The file the emoji pictures are kept in, read back: the input is its body,
// to which the harness adds the hash the reader checks first, so that the
// rest of it is reached.
#include "Fichero.h"

#include "core/Sha256.h"
#include "ui/PinturasEmoji.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    conAplicacion();
    const QByteArray cuerpo(reinterpret_cast<const char *>(datos), qsizetype(largo));
    const QByteArray fichero = cuerpo + Sha256::de(cuerpo);
    const auto pinturas = PinturasEmoji::leerGuardadas(
        comoFichero(reinterpret_cast<const uint8_t *>(fichero.constData()), size_t(fichero.size())),
        QByteArrayLiteral("clave"), 2.0);
    if (pinturas && pinturas->size() > PinturasEmoji::kMaximo)
        __builtin_trap();
    return 0;
}
