#include "core/Modelo.h"

#include "core/Llavero.h"
#include "platform/Procesos.h"
#include "tasks/Tarea.h"
#include "tasks/Telegram.h"

#include <QPointer>
#include <QSettings>

#include <atomic>
#include <memory>

// The backup the person asks for: the checks before it, the password sheet
// that switches encryption on first, and the Telegram notice at its end.

namespace {

constexpr int kTicsDelVigia = 2880;   // four hours of 5-second looks
std::atomic<int> intervaloDelVigia{5000};

const QString kAvisoFallida = QStringLiteral("Brezal: la copia NO se completó. Mira la app.");

} // namespace

void Modelo::ponerIntervaloDelVigia(int milisegundos)
{
    intervaloDelVigia = milisegundos >= 0 ? milisegundos : 5000;
}

bool Modelo::hayOtraCopiaEnMarcha()
{
    return Procesos::algunoContiene(QStringLiteral("idevicebackup2"));
}

void Modelo::mostrarOtraCopiaEnMarcha()
{
    Tarea &t = *tareaUnica;
    t.ponerTitulo(QStringLiteral("Copia de seguridad"));
    t.ponerDetalle(QStringLiteral("Ya hay una copia en marcha"));
    t.ponerOculta(false);
    t.ponerTerminadaBien(false);
    t.apunta(QStringLiteral("Hay otra copia de seguridad de este iPhone haciéndose ahora mismo."));
    t.apunta(QStringLiteral("El iPhone solo puede con una a la vez: si empiezo otra, fallan las dos."));
    t.apunta(QStringLiteral("Espera a que acabe y vuelve a darle."));
}

std::optional<quint64> Modelo::empezarCopia(const QString &udid, const QString &destino, bool pedida)
{
    // Two backups of one iPhone at once make both fail. Only a backup the
    // person asked for says why it did not start; the one on plug-in leaves
    // the work to the backup already going.
    if (hayOtraCopiaEnMarcha()) {
        if (pedida)
            mostrarOtraCopiaEnMarcha();
        return std::nullopt;
    }
    return tareaUnica->copiaDeSeguridad(udid, destino);
}

void Modelo::pedirCopia()
{
    if (!c.seleccionado)
        return;
    if (tareaUnica->enMarcha()) {
        tareaUnica->apunta(Tarea::kYaHayAlgo);
        return;
    }
    const QString udid = c.seleccionado->id;
    if (hayOtraCopiaEnMarcha()) {
        mostrarOtraCopiaEnMarcha();
        return;
    }
    if (!Llavero::hayClave(udid)) {
        ponerPidiendoClave(true);
        return;
    }
    if (tareaUnica->copiaDeSeguridad(udid, carpetaCopias()))
        avisarAlTerminar(QStringLiteral("La copia de seguridad de tu iPhone ha terminado."));
}

void Modelo::resolverClave(bool aceptada)
{
    ponerPidiendoClave(false);
    const QString clave = c.clave;
    ponerClave(QString());
    ponerClaveRepetida(QString());
    if (!aceptada || !c.seleccionado || clave.isEmpty())
        return;

    const QString udid = c.seleccionado->id;
    // The backup goes where this iPhone's backups go, whichever iPhone is
    // selected by the time encryption is on.
    const QString destino = carpetaCopias();
    tareaUnica->activarCifrado(udid, clave, [yo = QPointer<Modelo>(this), udid, destino](bool hecho) {
        if (!yo || !hecho)
            return;
        if (yo->empezarCopia(udid, destino, true))
            yo->avisarAlTerminar(QStringLiteral("La copia de seguridad cifrada de tu iPhone ha terminado."));
    });
}

void Modelo::avisarAlTerminar(const QString &texto)
{
    if (!QSettings().value(QStringLiteral("avisarTelegram"), false).toBool() || !Telegram::configurado())
        return;
    // The watcher follows the run going now and no later one: a run that
    // starts after the backup's end must not decide the message.
    const quint64 corrida = tareaUnica->corridaEnCurso();
    if (corrida == 0)
        return;

    struct Vigia
    {
        int tics = 0;
        std::optional<bool> fin;
    };
    auto vigia = std::make_shared<Vigia>();
    auto *reloj = new QTimer(this);
    reloj->setInterval(intervaloDelVigia.load());
    connect(tareaUnica.get(), &Tarea::corridaCerrada, reloj, [vigia, corrida](quint64 cerrada, bool bien) {
        if (cerrada == corrida)
            vigia->fin = bien;
    });
    connect(reloj, &QTimer::timeout, reloj, [reloj, vigia, texto] {
        ++vigia->tics;
        if (vigia->tics > kTicsDelVigia) {
            reloj->deleteLater();
            reloj->stop();
            return;
        }
        if (!vigia->fin)
            return;
        reloj->stop();
        reloj->deleteLater();
        Telegram::enviar(*vigia->fin ? texto : kAvisoFallida, {});
    });
    reloj->start();
}
