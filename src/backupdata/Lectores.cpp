/*
 * Hands out the readers an extraction runs, or the substitutes last put in their place, under one
 * mutex.
 */
#include "backupdata/Lectores.h"

#include <mutex>

namespace {

std::mutex cerrojo;
std::optional<QList<Extraccion::Lector>> sustitutos;

} // namespace

namespace Extraccion {

QList<Lector> lectores()
{
    {
        std::lock_guard bloqueo(cerrojo);
        // An empty substitute list still counts as set.
        if (sustitutos)
            return *sustitutos;
    }
    return {&mensajes, &whatsapp, &notasDeVoz, &contactos, &llamadas, &notas,
            &calendario, &recordatorios, &safari, &salud, &buzonDeVoz};
}

void ponerLectores(const std::optional<QList<Lector>> &otros)
{
    std::lock_guard bloqueo(cerrojo);
    sustitutos = otros;
}

}
