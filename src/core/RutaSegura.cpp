/*
 * Resolves names that come from outside to canonical paths, opens them as regular files and reads
 * them under a size cap. Opens by name meet in abrirEn, which opens first and then judges the
 * descriptor it got with fstat; whole-file reads meet in leerHasta, which counts the bytes itself.
 * Failure comes back as none, false or -1, and a `fallo` pointer is written only then. A plain
 * descriptor returned from here is the caller's to close, while one given to a QFile or an Abierto
 * is closed by that object.
 */
#include "core/RutaSegura.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QString> RutaSegura::dentroDe(const QString &ruta, const QString &carpeta)
{
    if (ruta.isEmpty() || carpeta.isEmpty())
        return std::nullopt;
    // canonicalFilePath is empty for what does not exist, a dangling link included, so either side
    // missing ends in none.
    const QString base = QFileInfo(carpeta).canonicalFilePath();
    const QString real = QFileInfo(ruta).canonicalFilePath();
    if (base.isEmpty() || real.isEmpty())
        return std::nullopt;
    // "/" canonicalises to itself and would otherwise need no separator.
    const QString prefijo = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // The slash in the prefix keeps siblings out: for /a/fotos, the path /a/fotos2/x does not
    // start with /a/fotos/, and neither does /a/fotos itself. The size test is for the root, where
    // "/" would otherwise count as inside "/".
    if (!real.startsWith(prefijo) || real.size() == prefijo.size())
        return std::nullopt;
    return real;
}

std::optional<QString> RutaSegura::ficheroDentroDe(const QString &ruta, const QString &carpeta)
{
    const auto real = dentroDe(ruta, carpeta);
    if (!real || !QFileInfo(*real).isFile())
        return std::nullopt;
    return real;
}

namespace {

int abrirEn(int carpeta, const char *nombre, struct stat *info, bool bloqueante, RutaSegura::Enlace enlace,
            RutaSegura::Fallo *fallo)
{
    using RutaSegura::Fallo;
    auto falla = [fallo](Fallo f) {
        if (fallo)
            *fallo = f;
        return -1;
    };
    // Without O_NONBLOCK, opening a pipe waits for a writer that never comes.
    const int banderasAbrir =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | (enlace == RutaSegura::Enlace::rechazar ? O_NOFOLLOW : 0);
    // O_NOFOLLOW judges the last component alone; links among the folders before it are followed,
    // so a path must have been resolved beforehand where that matters. An absolute `nombre`
    // ignores `carpeta`.
    const int fd = ::openat(carpeta, nombre, banderasAbrir);
    if (fd < 0) {
        // O_NOFOLLOW answers a link with ELOOP.
        if (errno == ENOENT || errno == ENOTDIR)
            return falla(Fallo::noEsta);
        // A socket answers ENXIO, as may a device node with nothing behind it. What remains, such
        // as a denied permission or no descriptors left, counts as unreadable.
        return falla(errno == ELOOP || errno == ENXIO || errno == ENODEV ? Fallo::noEsFichero : Fallo::ilegible);
    }
    struct stat propia {};
    if (!info)
        info = &propia;
    // What is judged is what was opened: a name swapped since cannot slip a
    // pipe or a device past the check.
    if (::fstat(fd, info) != 0) {
        ::close(fd);
        return falla(Fallo::ilegible);
    }
    if (!S_ISREG(info->st_mode)) {
        ::close(fd);
        return falla(Fallo::noEsFichero);
    }
    if (!bloqueante)
        return fd;
    // F_SETFL replaces the whole set of status flags, so they are read first and only O_NONBLOCK
    // is taken out. If reading them fails, the descriptor is still returned, non-blocking.
    const int banderas = ::fcntl(fd, F_GETFL);
    if (banderas >= 0)
        ::fcntl(fd, F_SETFL, banderas & ~O_NONBLOCK);
    return fd;
}

} // namespace

int RutaSegura::abrirRegular(const QString &ruta, struct stat *info, bool bloqueante)
{
    // The encoded name is a temporary that lives until the call returns, long enough for the
    // pointer into it.
    return abrirRegularEn(AT_FDCWD, QFile::encodeName(ruta).constData(), info, bloqueante);
}

int RutaSegura::abrirRegularEn(int carpeta, const char *nombre, struct stat *info, bool bloqueante, Enlace enlace)
{
    return abrirEn(carpeta, nombre, info, bloqueante, enlace, nullptr);
}

int RutaSegura::abrirFichero(const QString &ruta, Enlace enlace, struct stat *info, Fallo *fallo)
{
    if (ruta.isEmpty()) {
        if (fallo)
            *fallo = Fallo::noEsta;
        return -1;
    }
    return abrirEn(AT_FDCWD, QFile::encodeName(ruta).constData(), info, true, enlace, fallo);
}

bool RutaSegura::abrirRegular(QFile &f, const QString &ruta, Enlace enlace, Fallo *fallo)
{
    // QFile refuses to open twice, and closing first also leaves `f` closed on each failure below.
    // Its fileName() is not set from `ruta`.
    f.close();
    const int fd = abrirFichero(ruta, enlace, nullptr, fallo);
    if (fd < 0)
        return false;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (fallo)
            *fallo = Fallo::ilegible;
        return false;
    }
    return true;
}

namespace {

// Reads `fd` to its end, never keeping more than `tope` bytes; `tamano` is
// what the file said it holds, a hint only: a file that grows while it is
// read stops being read one byte past the cap.
std::optional<QByteArray> leerHasta(int fd, qint64 tamano, qint64 tope, RutaSegura::Fallo *fallo)
{
    using RutaSegura::Fallo;
    auto falla = [fallo](Fallo f) -> std::optional<QByteArray> {
        if (fallo)
            *fallo = f;
        return std::nullopt;
    };
    if (tope < 0 || tamano > tope)
        return falla(Fallo::demasiado);
    QByteArray bytes;
    // The spare byte leaves room to see the end: a file of 10 bytes gets a buffer of 11, the first
    // read fills 10 and the second, asking for 1, returns 0. With no room left, read would be
    // asked for 0 bytes and its 0 would pass for the end.
    bytes.resize(qsizetype(std::max<qint64>(tamano, 0)) + 1);
    qsizetype llenos = 0;
    for (;;) {
        if (llenos == bytes.size()) {
            if (llenos > tope)
                return falla(Fallo::demasiado);
            // The buffer never passes `tope` + 1, so filling it at that size proves the file too
            // large. With `tope` 10000 and a stated size of 0 it goes 1, 4098, 10001, and is
            // refused once 10001 bytes are in.
            bytes.resize(qsizetype(std::min<qint64>(tope + 1, qint64(bytes.size()) * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + llenos, size_t(bytes.size() - llenos));
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN ends here too, so the descriptor has to be a blocking one.
        if (n < 0)
            return falla(Fallo::ilegible);
        if (n == 0)
            break;
        llenos += n;
    }
    if (llenos > tope)
        return falla(Fallo::demasiado);
    bytes.truncate(llenos);
    return bytes;
}

} // namespace

std::optional<QByteArray> RutaSegura::leerRegular(const QString &ruta, qint64 tope, Fallo *fallo, Enlace enlace)
{
    struct stat info {};
    const int fd = abrirFichero(ruta, enlace, &info, fallo);
    if (fd < 0)
        return std::nullopt;
    auto r = leerHasta(fd, qint64(info.st_size), tope, fallo);
    ::close(fd);
    return r;
}

std::optional<QByteArray> RutaSegura::leerRegularEn(int carpeta, const char *nombre, qint64 tope, Fallo *fallo)
{
    struct stat info {};
    const int fd = abrirEn(carpeta, nombre, &info, true, Enlace::rechazar, fallo);
    if (fd < 0)
        return std::nullopt;
    auto r = leerHasta(fd, qint64(info.st_size), tope, fallo);
    ::close(fd);
    return r;
}

std::optional<QByteArray> RutaSegura::leerEntero(QFile &f, qint64 tope, Fallo *fallo)
{
    struct stat info {};
    if (!f.isOpen() || ::fstat(f.handle(), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fallo)
            *fallo = Fallo::noEsFichero;
        return std::nullopt;
    }
    // What QFile has read ahead is in its buffer, not at the descriptor.
    f.seek(f.pos());
    // Moving by 0 only reports the position. With 30 of 100 bytes already read the hint is 70, and
    // `tope` applies to those 70 rather than to the whole file.
    const qint64 desde = ::lseek(f.handle(), 0, SEEK_CUR);
    return leerHasta(f.handle(), qint64(info.st_size) - std::max<qint64>(desde, 0), tope, fallo);
}

RutaSegura::Abierto::Abierto(const QString &ruta, Enlace enlace)
    : fd(abrirFichero(ruta, enlace, nullptr, &porQue))
{
    // This name leads to the open file even after the original is renamed or deleted, but only
    // while this object lives: once closed, the number may be given to another file.
    if (fd >= 0)
        porDescriptor = QStringLiteral("/proc/self/fd/%1").arg(fd);
}

RutaSegura::Abierto::~Abierto()
{
    if (fd >= 0)
        ::close(fd);
}

QString RutaSegura::enPalabras(Fallo fallo)
{
    switch (fallo) {
    case Fallo::noEsta:
        return QStringLiteral("no está");
    case Fallo::noEsFichero:
        return QStringLiteral("no es un archivo normal");
    case Fallo::demasiado:
        return QStringLiteral("es demasiado grande");
    case Fallo::ilegible:
        break;
    }
    return QStringLiteral("no se puede leer");
}

bool RutaSegura::abrirDentroDe(QFile &f, const QString &ruta, const QString &carpeta)
{
    // The canonical path holds no link: refusing one at the open only closes
    // the race with a link put there since.
    const auto real = dentroDe(ruta, carpeta);
    const int fd = real ? abrirRegular(*real) : -1;
    if (fd < 0)
        return false;
    // `f` must arrive closed: unlike abrirRegular, nothing here closes it, and an open QFile
    // refuses, which ends in false.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool RutaSegura::reemplazable(const QString &ruta)
{
    struct stat info {};
    // lstat describes a link itself, so a link fails the regular-file test whatever it leads to.
    // Errors other than a missing name answer false.
    if (::lstat(QFile::encodeName(ruta).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

std::optional<QString> RutaSegura::apartar(const QString &ruta, const QString &sufijo)
{
    const QByteArray origen = QFile::encodeName(ruta);
    for (int n = 1; n <= 1000; ++n) {
        const QString nombre = ruta + sufijo + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        // rename(2) moves a link itself; NOREPLACE never writes over a name
        // taken in the meantime.
        if (::renameat2(AT_FDCWD, origen.constData(), AT_FDCWD, QFile::encodeName(nombre).constData(), RENAME_NOREPLACE) == 0)
            return nombre;
        // Only a taken name is worth another number: "x.db" with ".mal" tries "x.db.mal", then
        // "x.db.mal-2", up to "-1000". Other errors, such as a missing origin, would repeat for
        // each name.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}
