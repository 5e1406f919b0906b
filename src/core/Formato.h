#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The one formatter of byte counts shown to the user, so that every size in
// the application reads alike.
namespace Formato {

// Decimal megabytes or gigabytes written the Spanish way ("12,3 MB",
// "1,23 GB", "12.345 GB"); "—" when the size is not known.
QString tamano(std::optional<qint64> bytes);

}
