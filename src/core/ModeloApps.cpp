#include "core/Modelo.h"

#include "core/Aplicaciones.h"
#include "core/Detector.h"
#include "core/InformesDelModelo.h"
#include "core/SegundoPlano.h"
#include "platform/Entorno.h"

#include <QDir>
#include <QSaveFile>

namespace {

struct ListaLeida
{
    QList<AppIPhone> apps;
    std::optional<QString> motivo;
};

} // namespace

void Modelo::cargarApps(bool conTamanos)
{
    if (!c.seleccionado) {
        ponerMotivoApps(QStringLiteral("No hay ningún iPhone seleccionado."));
        return;
    }
    const QString udid = c.seleccionado->id;
    const quint64 esta = ++cargaApps;
    ponerCargandoApps(true);
    ponerMotivoApps(std::nullopt);
    ponerAppsConTamano(conTamanos);

    SegundoPlano::correr(
        &Detector::hilos(), this,
        [udid, conTamanos] {
            // The reason is read inside the turn, before another listing can
            // overwrite it.
            return Detector::enTurno([&] {
                ListaLeida leida;
                leida.apps = Aplicaciones::leer(udid, conTamanos);
                leida.motivo = Aplicaciones::ultimoMotivo();
                return leida;
            });
        },
        [this, esta, udid](const ListaLeida &leida) {
            // A newer load, or another iPhone since, owns the fields now.
            if (esta != cargaApps)
                return;
            if (!c.seleccionado || c.seleccionado->id != udid) {
                ponerCargandoApps(false);
                return;
            }
            ponerApps(leida.apps);
            if (leida.apps.isEmpty())
                ponerMotivoApps(leida.motivo.value_or(QStringLiteral("Motivo desconocido.")));
            else
                ponerMotivoApps(std::nullopt);
            ponerCargandoApps(false);
        });
}

void Modelo::desinstalarApp(const QString &identificador, std::function<void(const std::optional<QString> &)> hecho)
{
    if (!c.seleccionado) {
        if (hecho)
            hecho(QStringLiteral("No hay ningún iPhone seleccionado."));
        return;
    }
    const QString udid = c.seleccionado->id;
    SegundoPlano::correr(
        this, [udid, identificador] { return Aplicaciones::desinstalar(udid, identificador); },
        [hecho = std::move(hecho)](const std::optional<QString> &motivo) {
            if (hecho)
                hecho(motivo);
        });
}

std::optional<QString> Modelo::guardarListaApps()
{
    if (c.apps.isEmpty() || !c.seleccionado)
        return std::nullopt;
    const QString fecha = Entorno::ahora().date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString carpeta = carpetaBase();
    QDir().mkpath(carpeta);
    const QString ruta = carpeta + QStringLiteral("/Mis apps ") + fecha + QStringLiteral(".txt");

    // Written whole or not at all, in place of the list of the same day.
    QSaveFile fichero(ruta);
    if (!fichero.open(QIODevice::WriteOnly))
        return std::nullopt;
    fichero.write(InformesDelModelo::listaApps(c.seleccionado->nombre, fecha, c.apps).toUtf8());
    if (!fichero.commit())
        return std::nullopt;
    return ruta;
}
