#include "core/Modelo.h"

#include "tasks/Tarea.h"

#include <QPointer>

const QString Modelo::kNadaQueBorrar = QStringLiteral(
    "No hay nada que borrar sin riesgo. Copia antes las fotos al ordenador, o apunta la carpeta a donde ya las tengas guardadas.");

const QString Modelo::kConectaElIPhone = QStringLiteral("Sin iPhone conectado. Conecta el iPhone con el cable y vuelve a probar.");

std::optional<QString> Modelo::otroIPhone(const QString &udid, const QString &nombre) const
{
    if (!udid.isEmpty() && c.seleccionado && c.seleccionado->id == udid)
        return std::nullopt;
    return QStringLiteral("Esto era para el iPhone «") + (nombre.isEmpty() ? udid : nombre)
           + QStringLiteral("», que ya no es el elegido. No he tocado nada.");
}

void Modelo::prepararLiberacion(std::function<void(const QString &)> aviso)
{
    if (!c.seleccionado)
        return;
    const QString udid = c.seleccionado->id;
    const QString nombre = c.seleccionado->nombre;
    const QString fotos = carpetaFotos();
    // The task refuses while another run goes on (a backup, say) and logs
    // why under that run; the person, who pressed a tile and saw nothing
    // start, hears it too.
    if (tareaUnica->enMarcha()) {
        tareaUnica->apunta(Tarea::kYaHayAlgo);
        if (aviso)
            aviso(Tarea::kYaHayAlgo);
        return;
    }
    ponerPlanLiberar(std::nullopt);
    tareaUnica->planDeLiberacion(udid, fotos, [yo = QPointer<Modelo>(this), udid, nombre, fotos, aviso = std::move(aviso)](
                                                  qint64 archivos, qint64 sinCopiar, qint64 bytes) {
        // A plan made for an iPhone that is no longer the selected one must
        // never be offered, let alone confirmed, against another.
        if (!yo || !yo->c.seleccionado || yo->c.seleccionado->id != udid)
            return;
        yo->ponerPlanLiberar(PlanLiberar{archivos, sinCopiar, bytes, udid, fotos, nombre});
        if (archivos >= 1)
            yo->ponerConfirmandoLiberar(true);
        else if (aviso)
            aviso(kNadaQueBorrar);
    });
}

bool Modelo::confirmarLiberacion()
{
    ponerConfirmandoLiberar(false);
    const std::optional<PlanLiberar> plan = c.planLiberar;
    if (!plan || plan->archivos < 1 || !c.seleccionado || c.seleccionado->id != plan->udid)
        return false;
    if (!tareaUnica->liberarEspacio(plan->udid, plan->carpetaFotos))
        return false;
    // A yes is good for one run: another deletion needs a new plan.
    ponerPlanLiberar(std::nullopt);
    return true;
}

void Modelo::enviarElegidos(const QStringList &ficheros)
{
    if (!c.seleccionado || ficheros.isEmpty())
        return;
    tareaUnica->enviarAlIPhone(c.seleccionado->id, ficheros);
}
