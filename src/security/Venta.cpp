#include "security/Venta.h"

#include "core/Modelo.h"
#include "core/Motor.h"
#include "security/CuandoLibre.h"
#include "platform/Entorno.h"
#include "tasks/Tarea.h"

#include <QFileInfo>
#include <QPointer>

namespace {

const char *const kPendiente = "ventaPendiente";

} // namespace

bool Venta::comprobar(Modelo &m)
{
    const auto &s = m.seleccionado();
    if (!s)
        return false;
    // One check waits at a time, for the iPhone last asked about; the wait
    // is the model's, and goes with it.
    const bool yaEsperaba = m.property(kPendiente).isValid();
    m.setProperty(kPendiente, s->id);
    if (yaEsperaba)
        return true;
    QPointer<Modelo> modelo(&m);
    auto leer = [modelo] {
        if (!modelo)
            return;
        const QString udid = modelo->property(kPendiente).toString();
        modelo->setProperty(kPendiente, QVariant());
        // An answer about an iPhone that is no longer the selected one is
        // not this one's.
        const auto deEsteIPhone = [modelo, udid] {
            return modelo && modelo->seleccionado() && modelo->seleccionado()->id == udid;
        };
        if (!deEsteIPhone())
            return;
        // Cleared only now: a verdict already on the sheet stays while the
        // check waits for whatever the task was doing.
        modelo->ponerParaVender(std::nullopt);
        modelo->ponerMotivoVenta(std::nullopt);
        const bool empezada = modelo->tarea().mirarSiSePuedeVender(
            udid,
            [deEsteIPhone, modelo](const EstadoParaVender &estado) {
                if (deEsteIPhone())
                    modelo->ponerParaVender(estado);
            },
            [modelo, deEsteIPhone](bool conRespuesta, const QString &motivo) {
                if (!conRespuesta && deEsteIPhone() && !modelo->paraVender())
                    modelo->ponerMotivoVenta(motivo);
            });
        // Refused before it ran (no engine): the sheet says why instead of
        // waiting for an answer that will never come.
        if (!empezada && deEsteIPhone() && !modelo->paraVender())
            modelo->ponerMotivoVenta(Motor::lanzamiento() ? Tarea::kYaHayAlgo : Tarea::kSinMotor);
    };
    CuandoLibre::ejecutar(m.tarea(), &m, leer);
    return true;
}

Venta::CopiaCompleta Venta::copiaCompleta(const Modelo &m)
{
    const auto &s = m.seleccionado();
    // The UDID names a folder only when it is one safe name.
    if (!s || s->id.isEmpty() || Modelo::nombreDeCarpeta(s->id) != s->id)
        return {};
    // The model reads the backup folder on a worker and keeps what it found
    // for the selected iPhone alone.
    const Modelo::EstadoCopia e = m.estadoDeLaCopia();
    return {e.dias, e.sinSaber};
}

QString Venta::edadDeLaCopia(const CopiaCompleta &copia)
{
    if (copia.sinSaber)
        return *copia.sinSaber;
    if (!copia.dias)
        return QStringLiteral("Aún no hay una copia completa de este iPhone.");
    if (*copia.dias <= 0)
        return QStringLiteral("Última copia: hoy");
    if (*copia.dias == 1)
        return QStringLiteral("Última copia: ayer");
    return QStringLiteral("Última copia: hace %1 días").arg(*copia.dias);
}
