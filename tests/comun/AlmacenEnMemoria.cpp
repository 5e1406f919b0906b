/*
 * Keeps secrets in a map keyed by service and account together, and lets a test make the store
 * refuse, garble or hang. The three store operations pass the silence gate first, then lock the
 * map, then look at their refusal flag; the direct helpers skip both gate and flags. The gate has
 * its own mutex, so calls held there block neither those helpers nor `hablar`.
 */
#include "AlmacenEnMemoria.h"

AlmacenSecretos::Escritura AlmacenEnMemoria::guardar(const QString &servicio, const QString &cuenta, const QString &,
                               const QByteArray &valor)
{
    esperarSiCallado();
    std::lock_guard bloqueo(cerrojo);
    if (rechazaGuardar)
        return {false, motivoDelRechazo};
    // A garbled "abc" is kept as "abc~", yet the answer is still success; an earlier value under
    // the same key is replaced.
    items.insert({servicio, cuenta}, estropeaLoGuardado ? valor + "~" : valor);
    return {true, {}};
}

AlmacenSecretos::Lectura AlmacenEnMemoria::leer(const QString &servicio, const QString &cuenta)
{
    esperarSiCallado();
    std::lock_guard bloqueo(cerrojo);
    if (rechazaLeer)
        return {Estado::Fallo, {}};
    const auto it = items.constFind({servicio, cuenta});
    if (it == items.constEnd())
        return {Estado::Ausente, {}};
    return {Estado::Hallado, *it};
}

bool AlmacenEnMemoria::borrar(const QString &servicio, const QString &cuenta)
{
    esperarSiCallado();
    std::lock_guard bloqueo(cerrojo);
    if (rechazaBorrar)
        return false;
    // Removing an absent item also answers true.
    items.remove({servicio, cuenta});
    return true;
}

void AlmacenEnMemoria::poner(const QString &servicio, const QString &cuenta, const QByteArray &valor)
{
    std::lock_guard bloqueo(cerrojo);
    items.insert({servicio, cuenta}, valor);
}

bool AlmacenEnMemoria::tiene(const QString &servicio, const QString &cuenta) const
{
    std::lock_guard bloqueo(cerrojo);
    return items.contains({servicio, cuenta});
}

QByteArray AlmacenEnMemoria::valor(const QString &servicio, const QString &cuenta) const
{
    std::lock_guard bloqueo(cerrojo);
    // An absent item gives an empty array, so only `tiene` tells it from an empty value.
    return items.value({servicio, cuenta});
}

qsizetype AlmacenEnMemoria::cuantos() const
{
    std::lock_guard bloqueo(cerrojo);
    return items.size();
}

void AlmacenEnMemoria::callar()
{
    std::lock_guard bloqueo(cerrojoCallado);
    callado = true;
}

void AlmacenEnMemoria::hablar()
{
    {
        std::lock_guard bloqueo(cerrojoCallado);
        callado = false;
    }
    despertar.notify_all();
}

int AlmacenEnMemoria::esperando() const
{
    std::lock_guard bloqueo(cerrojoCallado);
    return enEspera;
}

void AlmacenEnMemoria::esperarSiCallado()
{
    std::unique_lock bloqueo(cerrojoCallado);
    // The mutex is let go only inside `wait`, so `esperando` never counts a call that passes
    // straight through.
    ++enEspera;
    despertar.wait(bloqueo, [this] { return !callado; });
    --enEspera;
}
