#include "backupdata/CarpetaRelevada.h"

#include "backupdata/Extraccion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The list of what we wrote, inside the folder; while a reading has not yet
// put its folder in place, the list bears another name, which also tells a
// later reading that the folder holding it is a new one never put in place.
const QString kEscritos = QStringLiteral(".brezal-escritos");
const QString kNuevos = QStringLiteral(".brezal-nuevos");

QByteArray ruta(const QString &r)
{
    return QFile::encodeName(r);
}

bool existe(const QString &r, struct stat *info = nullptr)
{
    struct stat propio {};
    return ::lstat(ruta(r).constData(), info ? info : &propio) == 0;
}

bool esCarpeta(const QString &r)
{
    struct stat info {};
    return existe(r, &info) && S_ISDIR(info.st_mode);
}

QString alLado(const QString &destino, const char *fin)
{
    const QFileInfo info(destino);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1String(fin);
}

QString carpetaNueva(const QString &destino)
{
    return alLado(destino, ".nueva");
}

QString carpetaAnterior(const QString &destino)
{
    return alLado(destino, ".anterior");
}

QString porqueDe(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool renombrar(const QString &desde, const QString &a)
{
    return ::rename(ruta(desde).constData(), ruta(a).constData()) == 0;
}

// The names of a folder's entries, hidden ones included.
QStringList entradas(const QString &carpeta)
{
    QStringList r;
    DIR *d = ::opendir(ruta(carpeta).constData());
    if (!d)
        return r;
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            r << QFile::decodeName(e->d_name);
    }
    ::closedir(d);
    return r;
}

// What the list in the folder names; none when the folder has no list.
std::optional<QSet<QString>> lista(const QString &carpeta, const QString &nombre)
{
    QFile f(carpeta + QLatin1Char('/') + nombre);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSet<QString> r;
    for (const QByteArray &n : f.readAll().split('\0'))
        if (!n.isEmpty())
            r.insert(QString::fromUtf8(n));
    return r;
}

// A file an earlier version wrote, which kept no list: a text file whose
// first line is a chat line, "[" with a date or nothing, "] ".
bool pareceChat(const QString &r)
{
    struct stat info {};
    if (!r.endsWith(QLatin1String(".txt")) || !existe(r, &info) || !S_ISREG(info.st_mode))
        return false;
    const int fd = ::open(ruta(r).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char inicio[19] = {};
    const ssize_t n = ::read(fd, inicio, sizeof inicio);
    ::close(fd);
    if (n >= 3 && inicio[0] == '[' && inicio[1] == ']' && inicio[2] == ' ')
        return true;
    // "[dd/MM/yyyy HH:mm] "
    static const char kForma[] = "[00/00/0000 00:00] ";
    if (n < ssize_t(sizeof kForma - 1))
        return false;
    for (size_t i = 0; i + 1 < sizeof kForma; ++i) {
        const bool cifra = kForma[i] == '0';
        if (cifra ? (inicio[i] < '0' || inicio[i] > '9') : inicio[i] != kForma[i])
            return false;
    }
    return true;
}

// Whether the entry `nombre` of `carpeta` is a file we wrote, by the folder's
// list when it has one.
bool esNuestro(const QString &carpeta, const QString &nombre, const std::optional<QSet<QString>> &escritos)
{
    const QString r = carpeta + QLatin1Char('/') + nombre;
    if (!escritos)
        return pareceChat(r);
    struct stat info {};
    return escritos->contains(nombre) && existe(r, &info) && S_ISREG(info.st_mode);
}

// A name for `nombre` that `carpeta` does not hold yet: "luis (2).txt".
QString libreEn(const QString &carpeta, const QString &nombre)
{
    if (!existe(carpeta + QLatin1Char('/') + nombre))
        return nombre;
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    const QString base = punto > 0 ? nombre.left(punto) : nombre;
    const QString fin = punto > 0 ? nombre.mid(punto) : QString();
    for (int n = 2;; ++n) {
        const QString otro = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(fin);
        if (!existe(carpeta + QLatin1Char('/') + otro))
            return otro;
    }
}

// Empties the old folder `viejo` after `destino` took its place: what we
// wrote goes, what the person put there moves into `destino`. The list goes
// last, so that a reading killed half-way still knows the rest.
void vaciarAnterior(const QString &viejo, const QString &destino)
{
    const auto escritos = lista(viejo, kEscritos);
    for (const QString &n : entradas(viejo)) {
        if (n == kEscritos || n == kNuevos)
            continue;
        const QString r = viejo + QLatin1Char('/') + n;
        if (esNuestro(viejo, n, escritos))
            ::unlink(ruta(r).constData());
        else
            renombrar(r, destino + QLatin1Char('/') + libreEn(destino, n));
    }
    ::unlink(ruta(viejo + QLatin1Char('/') + kNuevos).constData());
    ::unlink(ruta(viejo + QLatin1Char('/') + kEscritos).constData());
    ::rmdir(ruta(viejo).constData());
}

} // namespace

void CarpetaRelevada::recuperar(const QString &destino)
{
    const QString nueva = carpetaNueva(destino);
    const QString anterior = carpetaAnterior(destino);
    if (esCarpeta(nueva)) {
        if (existe(nueva + QLatin1Char('/') + kNuevos)) {
            // Never put in place: only what that reading wrote.
            QDir(nueva).removeRecursively();
        } else if (entradas(nueva).isEmpty()) {
            ::rmdir(ruta(nueva).constData());
        } else if (!existe(anterior)) {
            // The old folder, swapped out just before the reading died.
            renombrar(nueva, anterior);
        } else if (esCarpeta(destino)) {
            vaciarAnterior(nueva, destino);
        }
    }
    if (existe(destino + QLatin1Char('/') + kNuevos))
        renombrar(destino + QLatin1Char('/') + kNuevos, destino + QLatin1Char('/') + kEscritos);
    if (esCarpeta(anterior)) {
        if (!existe(destino))
            renombrar(anterior, destino);
        else if (esCarpeta(destino))
            vaciarAnterior(anterior, destino);
    }
}

CarpetaRelevada::CarpetaRelevada(QString destinoDado)
    : destino(QFileInfo(destinoDado).absoluteFilePath())
{
    recuperar(destino);
    struct stat info {};
    if (existe(destino, &info) && !S_ISDIR(info.st_mode)) {
        fallo = porqueDe(ENOTDIR);
        return;
    }
    if (esCarpeta(destino)) {
        const auto escritos = lista(destino, kEscritos);
        for (const QString &n : entradas(destino))
            if (n != kEscritos && !esNuestro(destino, n, escritos))
                deOtros.insert(n);
    }
}

QString CarpetaRelevada::carpeta()
{
    if (!nueva.isEmpty() || !fallo.isEmpty())
        return nueva;
    if (!Extraccion::crearCarpeta(QFileInfo(destino).absolutePath())) {
        fallo = porqueDe(errno);
        return nueva;
    }
    const QString carpetaNuevaRuta = carpetaNueva(destino);
    if (::mkdir(ruta(carpetaNuevaRuta).constData(), 0700) != 0) {
        fallo = porqueDe(errno);
        return nueva;
    }
    if (!Extraccion::escribirBytes({}, carpetaNuevaRuta + QLatin1Char('/') + kNuevos, &fallo)) {
        QDir(carpetaNuevaRuta).removeRecursively();
        return nueva;
    }
    nueva = carpetaNuevaRuta;
    return nueva;
}

CarpetaRelevada::~CarpetaRelevada()
{
    if (!relevada && !nueva.isEmpty())
        QDir(nueva).removeRecursively();
}

void CarpetaRelevada::escrito(const QString &nombre)
{
    escritos.insert(nombre);
}

bool CarpetaRelevada::relevar(QString *porque)
{
    auto fallar = [&](int error) {
        if (porque)
            *porque = porqueDe(error);
        return false;
    };
    if (nueva.isEmpty()) {
        if (porque)
            *porque = fallo;
        return false;
    }
    QByteArray nombres;
    for (const QString &n : std::as_const(escritos))
        nombres += n.toUtf8() + '\0';
    QString porqueLista;
    if (!Extraccion::escribirBytes(nombres, nueva + QLatin1Char('/') + kNuevos, &porqueLista)) {
        if (porque)
            *porque = porqueLista;
        return false;
    }
    const QString anterior = carpetaAnterior(destino);
    if (!existe(destino)) {
        if (!renombrar(nueva, destino))
            return fallar(errno);
    } else if (::renameat2(AT_FDCWD, ruta(nueva).constData(), AT_FDCWD, ruta(destino).constData(), RENAME_EXCHANGE)
               == 0) {
        // The old folder now bears the new one's name.
        renombrar(nueva, anterior);
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // A file system that cannot swap two names in one step: the old
        // folder steps aside first; a reading killed between the two steps
        // leaves it aside, and the next reading puts it back.
        if (!renombrar(destino, anterior))
            return fallar(errno);
        if (!renombrar(nueva, destino)) {
            const int error = errno;
            renombrar(anterior, destino);
            return fallar(error);
        }
    } else {
        return fallar(errno);
    }
    relevada = true;
    renombrar(destino + QLatin1Char('/') + kNuevos, destino + QLatin1Char('/') + kEscritos);
    if (esCarpeta(anterior))
        vaciarAnterior(anterior, destino);
    return true;
}
