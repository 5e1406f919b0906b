/*
 * Loads the selected iPhone's app list, uninstalls single apps and saves the list as a text file.
 * Loading and uninstalling run on worker threads, while saving runs in the caller. A load
 * publishes its progress, list and failure reason through the model's setters, and saving then
 * uses the list held there. Both loading and uninstalling compare UDIDs, so a result or request
 * for one iPhone is not applied to another.
 */
#include "core/Modelo.h"

#include "core/Aplicaciones.h"
#include "core/Detector.h"
#include "core/InformesDelModelo.h"
#include "core/SegundoPlano.h"
#include "platform/Entorno.h"

#include <QDir>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// Carries the list and its reason together from the worker to the callback; the reason is shown
// only when the list is empty.
struct ListaLeida
{
    QList<AppIPhone> apps;
    std::optional<QString> motivo;
};

double segundosDesinstalar = Aplicaciones::kSegundosDesinstalar;

} // namespace

void Modelo::ponerSegundosDesinstalar(double segundos)
{
    // Any negative value restores the default, while 0 is kept as given.
    segundosDesinstalar = segundos < 0 ? Aplicaciones::kSegundosDesinstalar : segundos;
}

const QString Modelo::kOtroIPhone
    = QStringLiteral("Esta lista es de otro iPhone, no del que está conectado ahora. No se ha tocado nada.");

void Modelo::cargarApps(bool conTamanos)
{
    if (!c.seleccionado) {
        ponerMotivoApps(QStringLiteral("No hay ningún iPhone seleccionado."));
        return;
    }
    const QString udid = c.seleccionado->id;
    // Numbers this load so that late results can be told apart: if two calls take 5 and 6, the
    // result of 5 is dropped.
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
                // This is still the latest load, so no other callback would clear the loading
                // flag.
                ponerCargandoApps(false);
                return;
            }
            ponerApps(leida.apps);
            c.udidApps = udid;
            if (leida.apps.isEmpty())
                ponerMotivoApps(leida.motivo.value_or(QStringLiteral("Motivo desconocido.")));
            else
                ponerMotivoApps(std::nullopt);
            ponerCargandoApps(false);
        });
}

QFuture<std::optional<QString>> Modelo::desinstalarApp(const QString &udid, const QString &identificador)
{
    if (!c.seleccionado || c.seleccionado->id != udid)
        return QtFuture::makeReadyFuture(std::optional<QString>(kOtroIPhone));
    if (!desinstalaciones) {
        desinstalaciones = std::make_unique<QThreadPool>();
        // A single thread makes uninstalls run one after another, in the order requested.
        desinstalaciones->setMaxThreadCount(1);
    }
    // The time limit is copied here, so a later change affects only later requests.
    return QtConcurrent::run(desinstalaciones.get(), [udid, identificador, segundos = segundosDesinstalar] {
        return Aplicaciones::desinstalar(udid, identificador, segundos);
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
    // A failed write also surfaces here, since commit then returns false and leaves any earlier
    // file in place.
    if (!fichero.commit())
        return std::nullopt;
    return ruta;
}
