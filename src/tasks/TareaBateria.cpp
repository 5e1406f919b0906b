#include "tasks/Tarea.h"

#include "core/Formato.h"
#include "tasks/LecturaAviso.h"

#include "core/SegundoPlano.h"

bool Tarea::mirarBateria(const QString &udid, const QString &fichero, AlBateria resultado)
{
    auto alAvisar = [this, fichero, resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (a.tipo != QLatin1String("bateria"))
            return;
        const DatosBateria datos = DatosBateria::desdeAviso(a);
        ponerDetalle(LecturaAviso::cifra(datos.salud()) + QStringLiteral("% de salud · ")
                     + Formato::concuerda(datos.ciclos, "%n ciclo", "%n ciclos"));
        // The history is the engine's file and may be anything: it is read
        // off the GUI thread, and the reading is handed over when it is in.
        SegundoPlano::correr(
            this, [fichero] { return DatosBateria::leerHistorial(fichero); },
            [datos, resultado](const std::optional<DatosBateria::Historial> &historial) {
                if (resultado)
                    resultado(datos, historial);
            });
    };
    return lanzarOperacion({QStringLiteral("bateria"), udid}, QStringLiteral("Mirando la batería"), false,
                           std::move(alAvisar), {QStringLiteral("bateria")});
}
