/*
 * Hands out the authenticator the whole process shares: the one last put in place or, when that is
 * null, a single PAM one.
 */
#include "platform/Autenticador.h"

#include "platform/AutenticadorPam.h"

#include <mutex>

namespace {

struct Puesto
{
    std::mutex cerrojo;
    std::shared_ptr<Autenticador> puesto;
};

Puesto &puesto()
{
    static Puesto p;
    return p;
}

} // namespace

std::shared_ptr<Autenticador> Autenticador::actual()
{
    static const auto delSistema = std::make_shared<AutenticadorPam>();
    auto &p = puesto();
    std::lock_guard bloqueo(p.cerrojo);
    // Returned as a shared pointer, so a caller's authenticator outlives its replacement by
    // another thread.
    return p.puesto ? p.puesto : delSistema;
}

void Autenticador::ponerActual(std::shared_ptr<Autenticador> autenticador)
{
    auto &p = puesto();
    std::lock_guard bloqueo(p.cerrojo);
    p.puesto = std::move(autenticador);
}
