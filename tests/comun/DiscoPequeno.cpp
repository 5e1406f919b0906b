#include "DiscoPequeno.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

DiscoPequeno::DiscoPequeno(const QString &carpeta_, const QString &opciones)
    : carpeta(carpeta_)
{
    QDir().mkpath(carpeta);
    if (::mount("tmpfs", QFile::encodeName(carpeta).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                opciones.toLatin1().constData())
        != 0) {
        motivo = QStringLiteral("no se puede montar un tmpfs aquí: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    hecho = true;
    // Private to this user, as the folders it stands in for are.
    QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

DiscoPequeno::~DiscoPequeno()
{
    // Lazily: a process of the test that still has something open there
    // must not keep the mount behind.
    if (hecho)
        ::umount2(QFile::encodeName(carpeta).constData(), MNT_DETACH);
}

bool DiscoPequeno::dejarLibres(qint64 libres)
{
    struct statvfs vfs {};
    if (!hecho || ::statvfs(QFile::encodeName(carpeta).constData(), &vfs) != 0)
        return false;
    const qint64 ahora = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    if (ahora < libres)
        return false;
    QFile lastre(carpeta + QStringLiteral("/.lastre"));
    if (!lastre.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Written, not a hole: a tmpfs counts only the pages that hold data.
    const QByteArray trozo(int(vfs.f_frsize), 'x');
    for (qint64 falta = ahora - libres; falta > 0; falta -= trozo.size()) {
        if (lastre.write(trozo) != trozo.size())
            return false;
    }
    return lastre.flush();
}
