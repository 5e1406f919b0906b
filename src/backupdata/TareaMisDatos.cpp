/*
 * Asks the engine what a folder holds and has it delete chosen paths inside it, without blocking
 * the window. The listing runs as a background call whose printed answer is parsed into an
 * InventarioDatos and handed to the caller's callback. The deletion goes through the task's own
 * engine launch, and only its closing notice is turned into words for the person.
 */
#include "tasks/Tarea.h"

#include "core/Formato.h"
#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"

#include <QPointer>

// What "Mis datos" holds, and its deletion: both asked of the engine, which
// walks and deletes the folder; the application only keeps the engine's
// answers inside that folder.

namespace {

constexpr double kSegundosInventario = 300;

} // namespace

// `resultado` is never called before this returns: without an engine it goes through the event
// queue, otherwise it follows the background reading. A caller can thus finish setting its state
// first.
void Tarea::mirarMisDatos(const QString &carpeta, std::function<void(const InventarioDatos &)> resultado)
{
    const auto python = Motor::python();
    const auto guion = Motor::guion();
    if (!python || !guion) {
        // Said at once, so that the window leaves its reading state.
        InventarioDatos sinMotor;
        sinMotor.fallo = QStringLiteral("No encuentro el motor del iPhone dentro de la app.");
        QPointer<Tarea> yo(this);
        QMetaObject::invokeMethod(this, [yo, resultado = std::move(resultado), sinMotor] {
            if (yo && resultado)
                resultado(sinMotor);
        }, Qt::QueuedConnection);
        return;
    }
    // The worker gets its own copies of the paths and touches nothing of the task; `carpeta` is a
    // reference that may end with the caller.
    SegundoPlano::correr(
        this,
        [python = *python, guion = *guion, carpeta] {
            const QString salida = Ejecutor::rapido(
                python, {guion, QStringLiteral("inventario-datos"), QStringLiteral("x"), carpeta}, kSegundosInventario);
            return InventarioDatos::leer(salida, carpeta);
        },
        [resultado = std::move(resultado)](const InventarioDatos &inventario) {
            if (resultado)
                resultado(inventario);
        });
}

bool Tarea::borrarDatosDelOrdenador(const QStringList &rutas, const QString &carpeta, AlResumen resumen)
{
    QStringList dentro;
    for (const QString &r : rutas) {
        // What goes on is the path that dentroDe gave back, not the one asked for, and duplicates
        // are compared in that form. A path it rejects is dropped without stopping the rest.
        if (const auto real = RutaSegura::dentroDe(r, carpeta); real && !dentro.contains(*real))
            dentro.append(*real);
    }
    if (dentro.isEmpty())
        return false;

    auto alAvisar = [yo = QPointer<Tarea>(this), resumen = std::move(resumen)](const Motor::Aviso &aviso) {
        // Notices other than "fin" change nothing here. A count that "fin" lacks is taken as 0.
        if (!yo || aviso.tipo != QLatin1String("fin"))
            return;
        const qint64 borradas = aviso.entero(QStringLiteral("borradas")).value_or(0);
        const qint64 liberado = aviso.entero(QStringLiteral("liberado")).value_or(0);
        yo->ponerDetalle(Formato::concuerda(borradas, "%n borrado · ", "%n borrados · ") + Formato::tamano(liberado)
                         + QStringLiteral(" recuperados"));
        if (resumen)
            resumen(QStringLiteral("Borrados del ordenador. Has recuperado ") + Formato::tamano(liberado)
                    + QStringLiteral("."));
    };
    return lanzarMotorPublico(QStringList{QStringLiteral("borrar-datos"), QStringLiteral("x")} + dentro,
                              QStringLiteral("Borrando datos del ordenador"), false, std::move(alAvisar),
                              cierreComun(), {}, {}, {QStringLiteral("fin")});
}
