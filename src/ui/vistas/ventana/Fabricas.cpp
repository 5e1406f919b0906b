#include "ui/vistas/ventana/Fabricas.h"

Fabricas Fabricas::deLaAplicacion()
{
    Fabricas f;
    return f;
}
