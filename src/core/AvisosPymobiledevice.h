#pragma once

#include <QString>

#include <optional>

// pymobiledevice3 reports the failures it handles as log records on its
// standard error, through coloredlogs, and still exits 0:
//   2026-12-15 13:20:01 portatil pymobiledevice3.__main__[4242] ERROR Device is password protected. Please unlock and retry
// Failures it does not handle end in a traceback and status 1.
namespace AvisosPymobiledevice {

// A log line without its time, host, logger and process: the level and the
// message ("ERROR Device is not connected"). Any other line as it is.
QString sinPrefijo(const QString &linea);

// The reason for a failure told on standard error, in Spanish when it is one
// the tool words in a known way; none when it told no error.
std::optional<QString> fallo(const QString &salidaDeErrores);

}
