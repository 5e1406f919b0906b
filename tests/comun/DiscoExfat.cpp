/*
 * Builds an exFAT disk out of an image file with the system's own tools. The constructor sizes the
 * image, formats it, attaches it to a loop device and mounts it, stopping at the first step that
 * fails with the reason left in motivo. The destructor undoes this in reverse: mount, loop device,
 * image.
 */
#include "DiscoExfat.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace {

QString herramienta(const QString &nombre)
{
    // Given folders, findExecutable searches only those, so a PATH without the sbin ones does not
    // matter.
    return QStandardPaths::findExecutable(nombre, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                   QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// The tool's standard output, or none when it failed (`motivo` says how).
std::optional<QByteArray> correr(const QString &nombre, const QStringList &args, QString &motivo)
{
    const QString ruta = herramienta(nombre);
    if (ruta.isEmpty()) {
        motivo = QStringLiteral("falta %1").arg(nombre);
        return std::nullopt;
    }
    QProcess p;
    p.start(ruta, args);
    // waitForFinished is also false when the program could not start.
    if (!p.waitForFinished(kEsperaMaxima) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        motivo = QStringLiteral("%1 falló: %2").arg(nombre, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

} // namespace

DiscoExfat::DiscoExfat(const QString &carpeta_, qint64 bytes)
    : carpeta(carpeta_)
    , imagen(carpeta_ + QStringLiteral(".exfat"))
{
    QDir().mkpath(carpeta);
    QFile f(imagen);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(bytes)) {
        motivo = QStringLiteral("no puedo crear la imagen del disco");
        return;
    }
    f.close();
    if (!correr(QStringLiteral("mkfs.exfat"), {imagen}, motivo))
        return;
    const auto lazo = correr(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), imagen}, motivo);
    if (!lazo)
        return;
    // losetup --show prints the device it chose and a line end, which must not reach the later
    // commands.
    dispositivo = QString::fromLocal8Bit(*lazo).trimmed();
    hecho = montar();
}

DiscoExfat::~DiscoExfat()
{
    desmontar();
    if (!dispositivo.isEmpty()) {
        // Reasons from the clean-up are dropped, so motivo keeps the one from setting up.
        QString nada;
        correr(QStringLiteral("losetup"), {QStringLiteral("-d"), dispositivo}, nada);
    }
    QFile::remove(imagen);
}

bool DiscoExfat::montar()
{
    return correr(QStringLiteral("mount.exfat-fuse"), {dispositivo, carpeta}, motivo).has_value();
}

void DiscoExfat::desmontar()
{
    if (!hecho)
        return;
    QString nada;
    // With -z the folder is detached even while a file there is still open.
    correr(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), carpeta}, nada);
    hecho = false;
}

bool DiscoExfat::remontar()
{
    desmontar();
    hecho = montar();
    return hecho;
}
