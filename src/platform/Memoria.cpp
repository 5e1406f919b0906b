#include "platform/Memoria.h"

#include <malloc.h>

namespace {

// A 1080p picture is 2 MB a plane and 8 MB in colour; a thumbnail row or a
// text block stays well under this.
constexpr int kBloqueGrande = 256 * 1024;

}

void Memoria::devolverBloquesGrandes()
{
    mallopt(M_MMAP_THRESHOLD, kBloqueGrande);
}

void Memoria::devolverLibre()
{
    malloc_trim(0);
}
