#pragma once

#include "core/AppIPhone.h"
#include "core/Dispositivo.h"
#include "core/Informe.h"
#include "core/Motor.h"

#include <QList>
#include <QString>

#include <optional>

// The model's reports built from what was read for them: the photo
// statistics, the iPhone's storage, the monthly check-up and the app list's
// text. Pure functions; the reading is the model's.
namespace InformesDelModelo {

constexpr double kSegundosEstadisticas = 300;
constexpr double kSegundosInventario = 180;
// Free space below this is little: the cards, bars and warnings turn on it.
constexpr qint64 kPocoEspacio = 5'000'000'000;

// "2024-03" as "mar 2024" (corto) or "marzo de 2024"; any other key unchanged.
QString mesBonito(const QString &clave, bool corto);

// The statistics of the photos copied to the computer from an "estadisticas"
// notice; without one, the report that says it could not be worked out.
Informe estadisticas(const std::optional<Motor::Aviso> &aviso, const QString &carpetaBase);

// How the iPhone's storage divides; its capacity and free space must be known.
// Without the photos' bytes (the engine did not measure them) only the used
// and the free space are shown, and the note says why.
Informe reparto(const Dispositivo &d, std::optional<qint64> bytesFotos, qint64 ficherosFotos);
inline const QString kFotosSinMedir =
    QStringLiteral("No he podido medir las fotos del iPhone: el motor del iPhone no ha dado su respuesta.");

// What the monthly check-up looks at.
struct Chequeo
{
    Dispositivo dispositivo;
    std::optional<int> salud;        // battery health, percent
    std::optional<int> ciclos;
    std::optional<int> dias;         // since the last backup
    // Why the last backup is not known (its status damaged or unreadable):
    // the report says that, never that there is none.
    std::optional<QString> copiaSinSaber;
    qint64 copiadas = 0;             // files in the photo folder
    bool hayCopia = false;           // the iPhone's own backup is there
    // Its backups are encrypted (the iPhone says so, or its password is
    // kept); none while the iPhone has not said and no password is kept.
    std::optional<bool> cifrada;
};
Informe delMes(const Chequeo &c);

// The text of the app-list file.
QString listaApps(const QString &nombre, const QString &fecha, const QList<AppIPhone> &apps);

}
