#include "ui/Cerradura.h"

#include "core/PrimerMarco.h"
#include "platform/Autenticador.h"
#include "platform/Entorno.h"

#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace {

enum class Respuesta { Aceptada, Cancelada, Fallida };

Cerradura::PedirContrasena &pregunta()
{
    static Cerradura::PedirContrasena pedir;
    return pedir;
}

// The authenticator blocks, so it is asked on the thread pool. The future is
// made outside any coroutine: GCC 12 destroys a lambda built inside a
// co_await operand twice.
QFuture<Autenticador::Resultado> comprobarClave(QString clave)
{
    // Held for the whole check, even if another one is put in place meanwhile.
    auto autenticador = Autenticador::actual();
    return QtConcurrent::run([autenticador = std::move(autenticador), clave = std::move(clave)] {
        return autenticador->comprobar(clave);
    });
}

QFuture<bool> consultarSiHayContrasena()
{
    auto autenticador = Autenticador::actual();
    return QtConcurrent::run([autenticador = std::move(autenticador)] { return autenticador->configurada(); });
}

// Asks for the password and has it checked. Nobody to ask counts as a
// failed check, never as a pass.
QCoro::Task<Respuesta> preguntarYComprobar(QString motivo)
{
    // This copy outlives the task it hands back, whatever is set meanwhile.
    const Cerradura::PedirContrasena pedir = pregunta();
    if (!pedir)
        co_return Respuesta::Fallida;
    std::optional<QString> clave = co_await pedir(std::move(motivo));
    if (!clave)
        co_return Respuesta::Cancelada;
    const QFuture<Autenticador::Resultado> comprobacion = comprobarClave(std::move(*clave));
    const Autenticador::Resultado r = co_await comprobacion;
    co_return r == Autenticador::Resultado::Aceptada ? Respuesta::Aceptada : Respuesta::Fallida;
}

} // namespace

Cerradura::Cerradura(QObject *padre)
    : QObject(padre)
    , uso(Entorno::ahora())
    , vigilante(new QTimer(this))
{
    vigilante->setObjectName(QStringLiteral("vigilante"));
    vigilante->setInterval(kMsVigilancia);
    connect(vigilante, &QTimer::timeout, this, &Cerradura::vigilar);
    vigilante->start();
}

Cerradura::~Cerradura() = default;

QString Cerradura::metodo() const
{
    // The application's own password dialog is the only way in: no fingerprint
    // or face is ever asked for, whatever the machine could do.
    return QStringLiteral("la contraseña del ordenador");
}

QCoro::Task<bool> Cerradura::disponible()
{
    const QFuture<bool> consulta = consultarSiHayContrasena();
    const bool hay = co_await consulta;
    co_return hay;
}

void Cerradura::ponerPedirContrasena(PedirContrasena pedir)
{
    pregunta() = std::move(pedir);
}

void Cerradura::marcarUso()
{
    uso = Entorno::ahora();
}

void Cerradura::abrir()
{
    if (c.comprobando || consultando)
        return;
    // Asking whether the account has a password runs a child process, which
    // would compete with drawing the window: it starts once the window's
    // first frame is on screen. Then it runs up to its first wait and carries
    // on by itself.
    consultando = true;
    PrimerMarco::luego(this, [this] {
        consultando = false;
        comprobar();
    });
}

QCoro::Task<> Cerradura::comprobar()
{
    const QPointer<Cerradura> yo(this);
    consultando = true;
    const bool hayQuePreguntar = co_await disponible();
    if (!yo)
        co_return;
    consultando = false;

    if (!hayQuePreguntar) {
        // Opening counts as use: otherwise a lock opened this way after an idle
        // close would close again at every tick until someone clicks.
        uso = Entorno::ahora();
        Campos n = c;
        n.abierta = true;
        n.motivoFallo = textoSinAutenticacion();
        cambiar(std::move(n));
        co_return;
    }

    Campos n = c;
    n.comprobando = true;
    n.motivoFallo.reset();
    cambiar(std::move(n));

    const Respuesta r = co_await preguntarYComprobar(motivoAbrir());
    if (!yo)
        co_return;
    uso = Entorno::ahora();
    n = c;
    n.comprobando = false;
    n.abierta = r == Respuesta::Aceptada;
    if (r == Respuesta::Fallida)
        n.motivoFallo = textoFallo();
    cambiar(std::move(n));
}

void Cerradura::cerrarAhora()
{
    Campos n = c;
    n.abierta = false;
    cambiar(std::move(n));
}

void Cerradura::vigilar()
{
    if (!c.abierta)
        return;
    if (uso.msecsTo(Entorno::ahora()) <= kMsInactividad)
        return;
    Campos n = c;
    n.abierta = false;
    cambiar(std::move(n));
}

QCoro::Task<bool> Cerradura::confirmar(QString motivo)
{
    // Every call asks again; an earlier answer is never reused. Each co_await
    // stands alone as the initialiser of a local: GCC 12 builds this coroutine
    // wrongly (a resumed handle left unset) with co_await inside the condition
    // and inside the returned comparison.
    const bool hayQuePreguntar = co_await disponible();
    if (!hayQuePreguntar)
        co_return true;
    const Respuesta r = co_await preguntarYComprobar(std::move(motivo));
    co_return r == Respuesta::Aceptada;
}

void Cerradura::cambiar(Campos nuevos)
{
    if (nuevos == c)
        return;
    const bool seCierra = c.abierta && !nuevos.abierta;
    c = std::move(nuevos);
    Q_EMIT cambiado();
    if (seCierra)
        Q_EMIT cerrada();
}
