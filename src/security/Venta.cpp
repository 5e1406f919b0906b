#include "security/Venta.h"

#include "core/Modelo.h"
#include "platform/Entorno.h"
#include "tasks/Tarea.h"

#include <QFileInfo>
#include <QPointer>

bool Venta::comprobar(Modelo &m)
{
    const auto &s = m.seleccionado();
    if (!s)
        return false;
    const QString udid = s->id;
    m.ponerParaVender(std::nullopt);
    m.ponerMotivoVenta(std::nullopt);
    QPointer<Modelo> modelo(&m);
    // An answer about an iPhone that is no longer the selected one is not
    // this one's.
    const auto deEsteIPhone = [modelo, udid] { return modelo && modelo->seleccionado() && modelo->seleccionado()->id == udid; };
    return m.tarea().mirarSiSePuedeVender(
        udid,
        [modelo, deEsteIPhone](const EstadoParaVender &estado) {
            if (deEsteIPhone())
                modelo->ponerParaVender(estado);
        },
        [modelo, deEsteIPhone](bool conRespuesta, const QString &motivo) {
            if (!conRespuesta && deEsteIPhone() && !modelo->paraVender())
                modelo->ponerMotivoVenta(motivo);
        });
}

std::optional<int> Venta::diasDeLaCopiaCompleta(const Modelo &m)
{
    const auto &s = m.seleccionado();
    // The UDID names a folder only when it is one safe name.
    if (!s || s->id.isEmpty() || Modelo::nombreDeCarpeta(s->id) != s->id)
        return std::nullopt;
    const QFileInfo manifiesto(m.carpetaCopias() + QLatin1Char('/') + s->id + QStringLiteral("/Manifest.db"));
    if (!manifiesto.isFile() || !manifiesto.lastModified().isValid())
        return std::nullopt;
    return Modelo::diasEntre(manifiesto.lastModified().toLocalTime(), Entorno::ahora().toLocalTime());
}

QString Venta::edadDeLaCopia(std::optional<int> dias)
{
    if (!dias)
        return QStringLiteral("Aún no hay una copia completa de este iPhone.");
    if (*dias <= 0)
        return QStringLiteral("Última copia: hoy");
    if (*dias == 1)
        return QStringLiteral("Última copia: ayer");
    return QStringLiteral("Última copia: hace %1 días").arg(*dias);
}
