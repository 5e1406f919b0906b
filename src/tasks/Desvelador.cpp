#include "tasks/Desvelador.h"

#include "core/Ejecutor.h"
#include "core/Herramientas.h"

#include <QCoreApplication>

Desvelador::Desvelador(QObject *padre)
    : QObject(padre)
    , proceso(new Ejecutor(this))
{
}

Desvelador::~Desvelador() = default;

void Desvelador::despierta()
{
    if (sostenido)
        return;
    // Without systemd-inhibit the machine may sleep; the task goes on all the same.
    const auto ruta = Herramientas::localizar(QStringLiteral("systemd-inhibit"));
    if (!ruta)
        return;
    // The inhibitor holds a `tail` that waits for our own process: should the
    // application die without ending the task, the lock goes with it.
    const QStringList args{
        QStringLiteral("--what=idle:sleep"),
        QStringLiteral("--who=Brezal"),
        QStringLiteral("--why=Hay una tarea en marcha"),
        QStringLiteral("--mode=block"),
        QStringLiteral("tail"),
        QStringLiteral("--pid=%1").arg(QCoreApplication::applicationPid()),
        QStringLiteral("-f"),
        QStringLiteral("/dev/null"),
    };
    const quint64 esta = ++vuelta;
    sostenido = true;
    // A child that could not start or ended on its own is held no more, so
    // the next `despierta()` tries again.
    proceso->lanzar(*ruta, args, nullptr, [this, esta](int) {
        if (esta == vuelta)
            sostenido = false;
    });
}

void Desvelador::puedeDormir()
{
    if (!sostenido)
        return;
    ++vuelta;
    sostenido = false;
    proceso->cancelar();
}
