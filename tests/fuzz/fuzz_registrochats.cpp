// The record of the chats a count or a search has seen, kept between starts.
#include "Fichero.h"

#include "ui/RegistroDeChats.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    conAplicacion();
    RegistroDeChats registro;
    const bool cargado = registro.cargar(comoFichero(datos, largo));
    if (!cargado && registro.tamano() != 0)
        __builtin_trap();
    return 0;
}
