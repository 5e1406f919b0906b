#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QFile;
struct stat;

#include <optional>

// Paths that come from outside (an engine's reply, a file it was told to
// write) are used only where they really lead: links and ".." resolved, and
// inside the folder they belong to.
namespace RutaSegura {

// A photo folder may hold its photos as links to where they really are: for
// those, a link at the path itself is followed to the regular file it leads
// to. Anything else of outside is opened as it lies, never through a link.
enum class Enlace { rechazar, seguir };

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
//
// Files from outside (a backup, a photo folder, a tool's output, the cache)
// are opened here and nowhere else, so that a pipe, a device or a file of
// gigabytes left where a small file was expected is refused, not read.
int abrirRegular(const QString &ruta, struct stat *info = nullptr, bool bloqueante = true);
// The same for `nombre` (encoded as on disk) in the folder open as
// descriptor `carpeta`: the path is not walked again for each file.
int abrirRegularEn(int carpeta, const char *nombre, struct stat *info = nullptr, bool bloqueante = true,
                   Enlace enlace = Enlace::rechazar);

// Why a file of outside was not read.
enum class Fallo {
    noEsta,        // nothing by that name
    noEsFichero,   // a folder, a pipe, a device, a socket, or a link where none is taken
    demasiado,     // larger than the reader ever takes
    ilegible,      // the system refused to open or read it
};

// As abrirRegular, with what stopped it in `fallo` (when given) and the
// link rule of `enlace`.
int abrirFichero(const QString &ruta, Enlace enlace, struct stat *info = nullptr, Fallo *fallo = nullptr);

// `f` open for reading (blocking, as QFile expects) on the regular file at
// `ruta`; false, and `f` closed, otherwise. For readers that go through a
// file a piece at a time.
bool abrirRegular(QFile &f, const QString &ruta, Enlace enlace = Enlace::rechazar, Fallo *fallo = nullptr);

// The whole of the regular file at `ruta` when it holds at most `tope`
// bytes; none otherwise, with why in `fallo`. The size the file says is not
// trusted: no more than `tope` bytes are ever read or kept.
std::optional<QByteArray> leerRegular(const QString &ruta, qint64 tope, Fallo *fallo = nullptr,
                                      Enlace enlace = Enlace::rechazar);
// The same for `nombre` (encoded as on disk, never a link) in the folder
// open as descriptor `carpeta`.
std::optional<QByteArray> leerRegularEn(int carpeta, const char *nombre, qint64 tope, Fallo *fallo = nullptr);

// The rest of `f`, a regular file open for reading (abrirDentroDe,
// abrirRegular), when it is at most `tope` bytes; none otherwise.
std::optional<QByteArray> leerEntero(QFile &f, qint64 tope, Fallo *fallo = nullptr);

// A regular file held open while a library that opens files by their name
// (libheif, Qt's picture readers) reads it: ruta() names the open file, so
// each of their opens finds this file, never a pipe or a device put at the
// name since.
class Abierto
{
public:
    explicit Abierto(const QString &ruta, Enlace enlace = Enlace::seguir);
    ~Abierto();
    Abierto(const Abierto &) = delete;
    Abierto &operator=(const Abierto &) = delete;
    bool abierto() const { return fd >= 0; }
    // Empty when not open.
    const QString &ruta() const { return porDescriptor; }
    Fallo fallo() const { return porQue; }

private:
    int fd = -1;
    QString porDescriptor;
    Fallo porQue = Fallo::ilegible;
};

// Whether a file written whole at `ruta` replaces only what may be replaced
// there: nothing, or a regular file reached through no link. QSaveFile
// writes through a link to where it leads and puts its new file in that
// place: a link, or a pipe, left where a file of ours lies would have it
// replace the person's file or a device.
bool reemplazable(const QString &ruta);

// How a page says it: "no es un archivo normal", "es demasiado grande"…
QString enPalabras(Fallo fallo);
// Moves what lies at `ruta` (a file, or a link itself, never what it leads
// to) beside it as `ruta + sufijo`, or "-2", "-3"… after that when taken:
// each thing set aside keeps a name of its own. The new name, or none when
// nothing could be moved.
std::optional<QString> apartar(const QString &ruta, const QString &sufijo);

}
