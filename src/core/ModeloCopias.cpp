#include "core/Modelo.h"

#include "core/Detector.h"
#include "core/Llavero.h"
#include "core/SegundoPlano.h"
#include "platform/Procesos.h"
#include "tasks/Tarea.h"
#include "tasks/Telegram.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSettings>

#include <atomic>
#include <memory>

// The backup the person asks for: the checks before it, the password sheet
// that switches encryption on first, and the Telegram notice at its end.

namespace {

constexpr int kTicsDelVigia = 2880;   // four hours of 5-second looks
constexpr int kPlazoOtraCopia = 6000;
std::atomic<int> intervaloDelVigia{5000};

const QString kAvisoFallida = QStringLiteral("Brezal: la copia NO se completó. Mira la app.");

} // namespace

void Modelo::ponerIntervaloDelVigia(int milisegundos)
{
    intervaloDelVigia = milisegundos >= 0 ? milisegundos : 5000;
}

bool Modelo::hayOtraCopiaEnMarcha(const QString &udid)
{
    const QByteArray suyo = udid.toUtf8();
    return Procesos::alguno([&suyo](const QByteArray &orden) {
        if (!orden.contains("idevicebackup2"))
            return false;
        static const QRegularExpression eligeUno(QStringLiteral("(^| )(-u|--udid)( |=)"));
        if (!eligeUno.match(QString::fromUtf8(orden)).hasMatch())
            return true;
        return !suyo.isEmpty() && orden.contains(suyo);
    });
}

void Modelo::mirarOtraCopia(const QString &udid, std::function<void(bool)> luego)
{
    // The process list can hang on a process stuck in the kernel: after the
    // time bound the answer is "none", as when the list cannot be read.
    SegundoPlano::correrConPlazo<bool>(QThreadPool::globalInstance(), this, kPlazoOtraCopia,
                                       [udid] { return hayOtraCopiaEnMarcha(udid); }, false, std::move(luego));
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

void Modelo::empezarCopia(const QString &udid, const QString &destino, bool pedida,
                          std::function<void(std::optional<quint64>)> luego)
{
    // Two backups of one iPhone at once make both fail. Only a backup the
    // person asked for says why it did not start; the one on plug-in leaves
    // the work to the backup already going.
    // While it is decided, readings that would take the task wait (leerRed).
    copiaPedida = true;
    mirarOtraCopia(udid, [this, udid, destino, pedida, luego = std::move(luego)](bool otra) {
        copiaPedida = false;
        std::optional<quint64> corrida;
        if (otra) {
            if (pedida && !tareaUnica->enMarcha())
                mostrarOtraCopiaEnMarcha();
        } else {
            corrida = tareaUnica->copiaDeSeguridad(udid, destino);
        }
        if (luego)
            luego(corrida);
    });
}

bool Modelo::sigueElegido(const QString &udid) const
{
    return c.seleccionado && c.seleccionado->id == udid;
}

void Modelo::pedirCopia()
{
    if (!c.seleccionado)
        return;
    if (tareaUnica->enMarcha()) {
        tareaUnica->apunta(Tarea::kYaHayAlgo);
        return;
    }
    // A second press while the first is being decided would start two.
    if (copiaPedida)
        return;
    copiaPedida = true;
    const QString udid = c.seleccionado->id;
    const QString destino = carpetaCopias();
    // Every step may find the world changed since the last: another iPhone
    // chosen, or a task started.
    auto decidido = [this] { copiaPedida = false; };
    mirarOtraCopia(udid, [this, udid, destino, decidido](bool otra) {
        if (!sigueElegido(udid))
            return decidido();
        if (tareaUnica->enMarcha()) {
            tareaUnica->apunta(Tarea::kYaHayAlgo);
            return decidido();
        }
        if (otra) {
            mostrarOtraCopiaEnMarcha();
            return decidido();
        }
        Llavero::hayClaveLuego(this, udid, [this, udid, destino, decidido](bool hay) {
            if (!sigueElegido(udid))
                return decidido();
            if (hay) {
                decidido();
                if (tareaUnica->copiaDeSeguridad(udid, destino))
                    avisarAlTerminar(QStringLiteral("La copia de seguridad de tu iPhone ha terminado."));
                return;
            }
            // Encryption switched on from elsewhere: switching it on again
            // would fail, and the backup needs no password.
            SegundoPlano::correr(&Detector::hilos(), this, [udid] { return Detector::cifraLasCopias(udid); },
                                 [this, udid, destino, decidido](std::optional<bool> cifra) {
                                     decidido();
                                     if (!sigueElegido(udid))
                                         return;
                                     if (cifra)
                                         ponerCifraLasCopias(cifra);
                                     if (cifra == true) {
                                         copiaYaCifrada(udid, destino);
                                         return;
                                     }
                                     ponerClaveAnterior(false);
                                     ponerPidiendoClave(true);
                                 });
        });
    });
}

void Modelo::copiaYaCifrada(const QString &udid, const QString &destino)
{
    empezarCopia(udid, destino, true, [this, udid](std::optional<quint64> corrida) {
        if (!corrida)
            return;
        avisarAlTerminar(QStringLiteral("La copia de seguridad de tu iPhone ha terminado."));
        if (!sigueElegido(udid))
            return;
        ponerClaveAnterior(true);
        ponerPidiendoClave(true);
    });
}

void Modelo::resolverClave(bool aceptada)
{
    ponerPidiendoClave(false);
    const bool anterior = c.claveAnterior;
    ponerClaveAnterior(false);
    const QString clave = c.clave;
    ponerClave(QString());
    ponerClaveRepetida(QString());
    if (!aceptada || !c.seleccionado || clave.isEmpty())
        return;

    const QString udid = c.seleccionado->id;
    if (anterior) {
        // The iPhone checks the password only when no backup holds it: the
        // check waits for the backup going now, whatever its outcome.
        Tarea *t = tareaUnica.get();
        t->despues([t, udid, clave] { t->comprobarClave(udid, clave, {}); });
        return;
    }
    // The backup goes where this iPhone's backups go, whichever iPhone is
    // selected by the time encryption is on.
    const QString destino = carpetaCopias();
    auto yo = QPointer<Modelo>(this);
    tareaUnica->activarCifrado(
        udid, clave,
        [yo, udid, destino](bool hecho) {
            if (!yo || !hecho)
                return;
            if (yo->sigueElegido(udid))
                yo->ponerCifraLasCopias(true);
            yo->empezarCopia(udid, destino, true, [yo](std::optional<quint64> corrida) {
                if (yo && corrida)
                    yo->avisarAlTerminar(QStringLiteral("La copia de seguridad cifrada de tu iPhone ha terminado."));
            });
        },
        [yo, udid, destino] {
            if (yo)
                yo->copiaYaCifrada(udid, destino);
        });
}

void Modelo::avisarAlTerminar(const QString &texto)
{
    if (!QSettings().value(QStringLiteral("avisarTelegram"), false).toBool())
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
    // Whether a bot is set up is the secret store's to say: the watcher
    // starts, or goes, once it has answered.
    Telegram::configuracionLuego(reloj, [reloj](std::optional<Telegram::Config> config) {
        if (config)
            reloj->start();
        else
            reloj->deleteLater();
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
}
