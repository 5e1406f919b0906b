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
// What the missing-tools page's commands rest on: pipx, which installs
// pymobiledevice3 and mvt, and where mvt-ios is, which brings its lists.
std::optional<QString> pipx();
std::optional<QString> mvtIos();

QStringList queFalta();
bool todoListo();

// What the spyware scan needs besides: kMvt when mvt-ios is not found, then
// kListasMvt when mvt has no lists of known spyware to compare with (none
// downloaded into its data folder). The pages never wait for these.
inline constexpr char kMvt[] = "mvt";
inline constexpr char kListasMvt[] = "listas de mvt";
QStringList queFaltaParaEspias();

// Forgets what was found, so that the next read looks again (tests only).
void olvidar();

}
