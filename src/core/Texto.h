#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Texto {

// The bytes as UTF-8, or nothing when they are not valid UTF-8.
std::optional<QString> utf8Estricto(const QByteArray &bytes);

}
