// What pymobiledevice3 writes on its standard error, read for the failure
// it tells.
#include "core/AvisosPymobiledevice.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(datos), qsizetype(largo));
    AvisosPymobiledevice::fallo(texto);
    for (const QString &linea : texto.split(QLatin1Char('\n')))
        AvisosPymobiledevice::sinPrefijo(linea);
    return 0;
}
