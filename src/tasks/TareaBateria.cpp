#include "tasks/Tarea.h"

#include "tasks/LecturaAviso.h"

bool Tarea::mirarBateria(const QString &udid, const QString &fichero, AlBateria resultado)
{
    auto alAvisar = [this, fichero, resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (a.tipo != QLatin1String("bateria"))
            return;
        const DatosBateria datos = DatosBateria::desdeAviso(a);
        ponerDetalle(LecturaAviso::cifra(datos.salud()) + QStringLiteral("% de salud · ")
                     + LecturaAviso::cifra(datos.ciclos) + QStringLiteral(" ciclos"));
        const DatosBateria::Historial historial = DatosBateria::leerHistorial(fichero);
        if (resultado)
            resultado(datos, historial);
    };
    return lanzarOperacion({QStringLiteral("bateria"), udid}, QStringLiteral("Mirando la batería"), false,
                           std::move(alAvisar));
}
