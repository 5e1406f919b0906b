#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Finds the outside command-line tools along one fixed search list, which is
// also the PATH of every streamed child. Paths are found once per process.
namespace Herramientas {

QStringList rutasBusqueda();
std::optional<QString> localizar(const QString &nombre);

std::optional<QString> ideviceID();
std::optional<QString> ideviceInfo();
std::optional<QString> idevicebackup2();
std::optional<QString> pymobiledevice();

QStringList queFalta();
bool todoListo();

// Forgets what was found, so that the next read looks again (tests only).
void olvidar();

}
