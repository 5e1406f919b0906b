#pragma once

#include <QString>

class QFile;
struct stat;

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
// `info`, when given, receives what fstat told of the file. `bloqueante`
// false leaves it as opened, non-blocking, which a regular file ignores on
// local disks: a reader of many small files saves two calls a file and, on
// the rare file system that does answer EAGAIN, makes it blocking then.
int abrirRegular(const QString &ruta, struct stat *info = nullptr, bool bloqueante = true);
// The same for `nombre` (encoded as on disk) in the folder open as
// descriptor `carpeta`: the path is not walked again for each file.
int abrirRegularEn(int carpeta, const char *nombre, struct stat *info = nullptr, bool bloqueante = true);
// Moves what lies at `ruta` (a file, or a link itself, never what it leads
// to) beside it as `ruta + sufijo`, or "-2", "-3"… after that when taken:
// each thing set aside keeps a name of its own. The new name, or none when
// nothing could be moved.
std::optional<QString> apartar(const QString &ruta, const QString &sufijo);

}
