#include "core/Migracion.h"

#include "platform/Entorno.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Existence of the name itself: a link counts even when it leads nowhere,
// and is never followed.
bool hayAlgo(const QByteArray &ruta)
{
    struct stat st {};
    return ::lstat(ruta.constData(), &st) == 0;
}

// A rename within one folder: the whole tree goes at once, and a link is
// renamed as a link, never followed.
void mover(const QString &carpeta, const QString &viejo, const QString &nuevo)
{
    const QByteArray desde = QFile::encodeName(carpeta + QLatin1Char('/') + viejo);
    const QByteArray hacia = QFile::encodeName(carpeta + QLatin1Char('/') + nuevo);
    if (!hayAlgo(desde) || hayAlgo(hacia))
        return;
    // The two folders are never merged: the rename refuses when the new name
    // appears meanwhile, rather than replacing what is there.
    if (::renameat2(AT_FDCWD, desde.constData(), AT_FDCWD, hacia.constData(), RENAME_NOREPLACE) == 0)
        return;
    // Filesystems without the no-replace flag get the same check just before.
    if ((errno == EINVAL || errno == ENOSYS) && !hayAlgo(hacia))
        ::rename(desde.constData(), hacia.constData());
}

} // namespace

void Migracion::alArrancar()
{
    const QString viejo = QStringLiteral("Zurano");
    const QString nuevo = QStringLiteral("Brezal");
    mover(Entorno::home(), viejo, nuevo);
    mover(Entorno::datosUsuario(), viejo, nuevo);
}
