#include "ui/RegistroDeChats.h"

#include <QMutexLocker>

namespace {

bool igual(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool antes(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

RegistroDeChats::Huella RegistroDeChats::de(const struct stat &estado)
{
    return {estado.st_dev, estado.st_ino, estado.st_size, estado.st_mtim, estado.st_ctim};
}

std::optional<std::optional<int>> RegistroDeChats::buscar(const Huella &huella) const
{
    QMutexLocker bloqueo(&cerrojo);
    const auto r = registros.constFind({huella.dispositivo, huella.inodo});
    if (r == registros.constEnd() || r->tamano != huella.tamano || !igual(r->modificado, huella.modificado)
        || !igual(r->cambiado, huella.cambiado))
        return std::nullopt;
    return r->mensajes;
}

void RegistroDeChats::guardar(const Huella &huella, std::optional<int> mensajes, timespec inicio)
{
    // The times are compared with `inicio` less the margin: a file changed
    // after that may be changed again within the same rounded time.
    timespec limite = inicio;
    limite.tv_sec -= kMargenSegundos;
    if (!antes(huella.modificado, limite) || !antes(huella.cambiado, limite))
        return;
    QMutexLocker bloqueo(&cerrojo);
    if (registros.size() >= kMaximo)
        registros.clear();
    registros.insert({huella.dispositivo, huella.inodo}, {huella.tamano, huella.modificado, huella.cambiado, mensajes});
}

void RegistroDeChats::olvidar()
{
    QMutexLocker bloqueo(&cerrojo);
    registros.clear();
}

qsizetype RegistroDeChats::tamano() const
{
    QMutexLocker bloqueo(&cerrojo);
    return registros.size();
}

RegistroDeChats &RegistroDeChats::comun()
{
    static RegistroDeChats r;
    return r;
}
