#include "core/RutaSegura.h"

#include <QFileInfo>

std::optional<QString> RutaSegura::dentroDe(const QString &ruta, const QString &carpeta)
{
    if (ruta.isEmpty() || carpeta.isEmpty())
        return std::nullopt;
    const QString base = QFileInfo(carpeta).canonicalFilePath();
    const QString real = QFileInfo(ruta).canonicalFilePath();
    if (base.isEmpty() || real.isEmpty())
        return std::nullopt;
    // "/" canonicalises to itself and would otherwise need no separator.
    const QString prefijo = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!real.startsWith(prefijo) || real.size() == prefijo.size())
        return std::nullopt;
    return real;
}

std::optional<QString> RutaSegura::ficheroDentroDe(const QString &ruta, const QString &carpeta)
{
    const auto real = dentroDe(ruta, carpeta);
    if (!real || !QFileInfo(*real).isFile())
        return std::nullopt;
    return real;
}
