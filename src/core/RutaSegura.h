#pragma once

#include <QString>

class QFile;

#include <optional>

// Paths that come from outside (an engine's reply, a file it was told to
// write) are used only where they really lead: links and ".." resolved, and
// inside the folder they belong to.
namespace RutaSegura {

// The canonical path of `ruta` when it exists and lies strictly inside the
// canonical `carpeta`; none otherwise.
std::optional<QString> dentroDe(const QString &ruta, const QString &carpeta);

// As dentroDe, and only when it leads to a regular file.
std::optional<QString> ficheroDentroDe(const QString &ruta, const QString &carpeta);

// Opens `ruta` for reading in `f` only when it is a regular file that lies
// inside `carpeta` (links resolved). Opening never waits: a named pipe or a
// device left where a file was expected is refused, not read.
bool abrirDentroDe(QFile &f, const QString &ruta, const QString &carpeta);

// The descriptor of `ruta` opened for reading, when it is a regular file
// reached through no link; -1 otherwise. Never waits on a pipe. For paths
// already known to lie where they should (listed, or made canonical).
int abrirRegular(const QString &ruta);
// Moves what lies at `ruta` (a file, or a link itself, never what it leads
// to) beside it as `ruta + sufijo`, or "-2", "-3"… after that when taken:
// each thing set aside keeps a name of its own. The new name, or none when
// nothing could be moved.
std::optional<QString> apartar(const QString &ruta, const QString &sufijo);

}
