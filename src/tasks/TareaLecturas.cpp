#include "tasks/Tarea.h"

#include <QPointer>

#include <climits>
#include <cmath>

// The two readings the model's checks after each device search ask for: the
// battery's health, read synchronously from the engine's script, and the
// network facts, read as the task.

std::optional<Tarea::SaludBateria> Tarea::saludBateria(const QString &udid)
{
    // Always the script with the pipx interpreter, never the packed engine.
    const auto python = Motor::python();
    const auto guion = Motor::guion();
    if (!python || !guion)
        return std::nullopt;

    const QString salida = Ejecutor::rapido(*python, {*guion, QStringLiteral("bateria"), udid}, 40);
    const QStringList lineas = salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &linea : lineas) {
        const auto aviso = Motor::interpretar(linea);
        if (!aviso || aviso->tipo != QLatin1String("bateria"))
            continue;
        const auto ciclos = aviso->entero(QStringLiteral("ciclos"));
        const auto maxima = aviso->entero(QStringLiteral("maxima"));
        const auto disenio = aviso->entero(QStringLiteral("disenio"));
        if (!ciclos || !maxima || !disenio || *disenio <= 0)
            continue;
        // std::round takes halves away from zero, as the figure is meant to.
        const double salud = std::round(double(*maxima) / double(*disenio) * 100.0);
        // Figures no int can hold are no reading (and their conversion undefined).
        if (*ciclos < INT_MIN || *ciclos > INT_MAX || !(salud >= INT_MIN && salud <= INT_MAX))
            continue;
        SaludBateria s;
        s.ciclos = int(*ciclos);
        s.salud = int(salud);
        const auto temperatura = aviso->entero(QStringLiteral("temperatura"));
        s.grados = temperatura ? double(*temperatura) / 100.0 : 0.0;
        return s;
    }
    return std::nullopt;
}

std::optional<quint64> Tarea::mirarRed(const QString &udid, std::function<void(const InfoRed &)> resultado)
{
    auto alAvisar = [yo = QPointer<Tarea>(this), resultado = std::move(resultado)](const Motor::Aviso &aviso) {
        if (!yo || aviso.tipo != QLatin1String("red"))
            return;
        const InfoRed info = InfoRed::desdeAviso(aviso);
        yo->ponerDetalle(info.operador);
        if (resultado)
            resultado(info);
    };
    if (!lanzarMotorPublico({QStringLiteral("red"), udid}, QStringLiteral("Mirando la red"), false,
                            std::move(alAvisar), cierreComun(), {}, {}, {QStringLiteral("red")}))
        return std::nullopt;
    return corridaActual;
}
