#include "core/Llavero.h"

#include "core/Texto.h"
#include "platform/AlmacenLibsecret.h"

#include <mutex>

namespace {

const QString kServicio = QStringLiteral("es.brezal.copia");
const QString kServicioAntiguo = QStringLiteral("es.tordo.zuranos.copia");

struct Puesto
{
    std::mutex cerrojo;
    std::shared_ptr<AlmacenSecretos> almacen;
};

Puesto &puesto()
{
    static Puesto p;
    return p;
}

std::shared_ptr<AlmacenSecretos> almacen()
{
    static const auto delSistema = std::make_shared<AlmacenLibsecret>();
    auto &p = puesto();
    std::lock_guard bloqueo(p.cerrojo);
    return p.almacen ? p.almacen : delSistema;
}

// What a keyring browser shows for the item; never the value.
QString etiqueta(const QString &cuenta)
{
    return QStringLiteral("Brezal: ") + cuenta;
}

std::optional<QString> leerDe(AlmacenSecretos &a, const QString &servicio, const QString &udid)
{
    const AlmacenSecretos::Lectura lectura = a.leer(servicio, udid);
    if (lectura.estado != AlmacenSecretos::Estado::Hallado)
        return std::nullopt;
    return Texto::utf8Estricto(lectura.valor);
}

// The old item may be the only copy of a backup password: it goes only once
// the current service gives the same value back. A copy that reads back
// otherwise is taken away again, so that it never hides the old item.
void mudarDelServicioAntiguo(AlmacenSecretos &a, const QString &valor, const QString &udid)
{
    if (!a.guardar(kServicio, udid, etiqueta(udid), valor.toUtf8()))
        return;
    if (leerDe(a, kServicio, udid) != valor) {
        a.borrar(kServicio, udid);
        return;
    }
    a.borrar(kServicioAntiguo, udid);
}

} // namespace

bool Llavero::guardar(const QString &valor, const QString &para)
{
    if (para.isEmpty())
        return false;
    const auto a = almacen();
    // The new item replaces the current one in a single step; the old service
    // is cleared only afterwards, so a refused store never leaves the account empty.
    if (!a->guardar(kServicio, para, etiqueta(para), valor.toUtf8()))
        return false;
    a->borrar(kServicioAntiguo, para);
    return true;
}

std::optional<QString> Llavero::leer(const QString &udid)
{
    if (udid.isEmpty())
        return std::nullopt;
    const auto a = almacen();
    if (auto valor = leerDe(*a, kServicio, udid))
        return valor;
    if (auto antiguo = leerDe(*a, kServicioAntiguo, udid)) {
        mudarDelServicioAntiguo(*a, *antiguo, udid);
        return antiguo;
    }
    return std::nullopt;
}

bool Llavero::hayClave(const QString &udid)
{
    return leer(udid).has_value();
}

bool Llavero::borrar(const QString &udid)
{
    const auto a = almacen();
    a->borrar(kServicio, udid);
    a->borrar(kServicioAntiguo, udid);
    return true;
}

void Llavero::ponerAlmacen(std::shared_ptr<AlmacenSecretos> almacen)
{
    auto &p = puesto();
    std::lock_guard bloqueo(p.cerrojo);
    p.almacen = std::move(almacen);
}
