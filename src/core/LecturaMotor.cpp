/*
 * Runs the engine's script and turns its output, one notice per line, into Motor::Aviso values.
 */
#include "core/LecturaMotor.h"

#include "core/Ejecutor.h"

QList<Motor::Aviso> LecturaMotor::avisos(const QString &salida)
{
    QList<Motor::Aviso> lista;
    const QStringList lineas = salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &linea : lineas) {
        // Lines that do not read as a notice are skipped, so other output among them does no harm.
        if (auto aviso = Motor::interpretar(linea.trimmed()))
            lista.append(std::move(*aviso));
    }
    return lista;
}

std::optional<Motor::Aviso> LecturaMotor::ultimo(const QStringList &args, const QString &tipo, double segundos)
{
    const auto python = Motor::python();
    const auto guion = Motor::guion();
    if (!python || !guion)
        return std::nullopt;
    std::optional<Motor::Aviso> elegido;
    for (Motor::Aviso &aviso : avisos(Ejecutor::rapido(*python, QStringList{*guion} + args, segundos))) {
        // Each match replaces the one before, so the last stays; none if no notice has this type.
        if (aviso.tipo == tipo)
            elegido = std::move(aviso);
    }
    return elegido;
}
