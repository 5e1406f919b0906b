/*
 * Counts each query before it may block on the semaphore, so a test can see it arrive before
 * calling `soltar`; passwords are logged under a mutex.
 */
#include "AutenticadorGuionado.h"

bool AutenticadorGuionado::configurada()
{
    ++consultas;
    if (retener)
        paso.acquire();
    return hayContrasena;
}

Autenticador::Resultado AutenticadorGuionado::comprobar(const QString &contrasena)
{
    std::lock_guard bloqueo(cerrojo);
    claves << contrasena;
    return resultado;
}

void AutenticadorGuionado::soltar()
{
    paso.release();
}

QStringList AutenticadorGuionado::recibidas()
{
    std::lock_guard bloqueo(cerrojo);
    return claves;
}
