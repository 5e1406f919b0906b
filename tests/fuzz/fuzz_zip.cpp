// An update's zip unpacked into a folder of its own: nothing lands outside
// it, and a refused archive leaves it empty.
#include "Fichero.h"

#include "updates/Desempaquetar.h"

#include <QDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    conAplicacion();
    const QString zip = comoFichero(datos, largo);
    const QString carpeta = carpetaVacia();
    const QString destino = carpeta + QStringLiteral("/contenido");
    if (!QDir().mkdir(destino))
        __builtin_trap();
    const Desempaquetar::Resultado r = Desempaquetar::zip(zip, destino);
    // Only the folder given is written in.
    if (QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        != QStringList{QStringLiteral("contenido")})
        __builtin_trap();
    if (r != Desempaquetar::Resultado::bien
        && !QDir(destino).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        __builtin_trap();
    return 0;
}
