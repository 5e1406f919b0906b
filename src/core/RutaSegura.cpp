#include "core/RutaSegura.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int RutaSegura::abrirRegular(const QString &ruta, struct stat *info, bool bloqueante)
{
    return abrirRegularEn(AT_FDCWD, QFile::encodeName(ruta).constData(), info, bloqueante);
}

int RutaSegura::abrirRegularEn(int carpeta, const char *nombre, struct stat *info, bool bloqueante)
{
    // Without O_NONBLOCK, opening a pipe waits for a writer that never comes.
    const int fd = ::openat(carpeta, nombre, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat propia {};
    if (!info)
        info = &propia;
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        ::close(fd);
        return -1;
    }
    if (!bloqueante)
        return fd;
    const int banderas = ::fcntl(fd, F_GETFL);
    if (banderas >= 0)
        ::fcntl(fd, F_SETFL, banderas & ~O_NONBLOCK);
    return fd;
}

bool RutaSegura::abrirDentroDe(QFile &f, const QString &ruta, const QString &carpeta)
{
    // The canonical path holds no link: refusing one at the open only closes
    // the race with a link put there since.
    const auto real = dentroDe(ruta, carpeta);
    const int fd = real ? abrirRegular(*real) : -1;
    if (fd < 0)
        return false;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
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
