#include "AlmacenEnMemoria.h"

bool AlmacenEnMemoria::guardar(const QString &servicio, const QString &cuenta, const QString &,
                               const QByteArray &valor)
{
    std::lock_guard bloqueo(cerrojo);
    if (rechazaGuardar)
        return false;
    items.insert({servicio, cuenta}, estropeaLoGuardado ? valor + "~" : valor);
    return true;
}

AlmacenSecretos::Lectura AlmacenEnMemoria::leer(const QString &servicio, const QString &cuenta)
{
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
    std::lock_guard bloqueo(cerrojo);
    if (rechazaBorrar)
        return false;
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
    return items.value({servicio, cuenta});
}

qsizetype AlmacenEnMemoria::cuantos() const
{
    std::lock_guard bloqueo(cerrojo);
    return items.size();
}
