#include "core/RutaSegura.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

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

std::optional<QString> RutaSegura::apartar(const QString &ruta, const QString &sufijo)
{
    const QByteArray origen = QFile::encodeName(ruta);
    for (int n = 1; n <= 1000; ++n) {
        const QString nombre = ruta + sufijo + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        // rename(2) moves a link itself; NOREPLACE never writes over a name
        // taken in the meantime.
        if (::renameat2(AT_FDCWD, origen.constData(), AT_FDCWD, QFile::encodeName(nombre).constData(), RENAME_NOREPLACE) == 0)
            return nombre;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}
