#pragma once

#include "core/Motor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Readings that run the engine's script with its interpreter and wait for it,
// judged by the notices it writes and never by its exit status. They block:
// background threads only.
namespace LecturaMotor {

// The notices of a whole output, in order; lines that are none are passed over.
QList<Motor::Aviso> avisos(const QString &salida);

// Runs the script with `args` for at most `segundos` and gives the last
// notice of kind `tipo`; none when the interpreter or the script is missing
// or no such notice came.
std::optional<Motor::Aviso> ultimo(const QStringList &args, const QString &tipo, double segundos);

}
