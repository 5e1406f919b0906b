#include "backupdata/NombresEnDisco.h"

#include "backupdata/Extraccion.h"
#include "platform/Entorno.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Extraccion {

namespace {

// The mark a reading keeps with each file it writes: whose it is.
constexpr char kMarca[] = "user.zurano.chat";
// Marks are short; anything longer is not ours.
constexpr size_t kMarcaMaxima = 4096;

// Whether `ruta` lies in the folder the tests make behave as a FAT disk,
// which keeps neither marks nor two names that differ in letter case.
bool comoDiscoFat(const QString &ruta)
{
    const QString fat = Entorno::comoFat();
    return !fat.isEmpty() && (ruta == fat || ruta.startsWith(fat + QLatin1Char('/')));
}

int abrirParaMarca(const QString &fichero)
{
    if (comoDiscoFat(fichero))
        return -1;
    const int fd = ::open(QFile::encodeName(fichero).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::optional<QByteArray> marcaDe(const QString &fichero)
{
    const int fd = abrirParaMarca(fichero);
    if (fd < 0)
        return std::nullopt;
    QByteArray marca(kMarcaMaxima, Qt::Uninitialized);
    const ssize_t n = ::fgetxattr(fd, kMarca, marca.data(), size_t(marca.size()));
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    marca.truncate(n);
    return marca;
}

void marcar(const QString &fichero, QByteArrayView marca)
{
    const int fd = abrirParaMarca(fichero);
    if (fd < 0)
        return;
    ::fsetxattr(fd, kMarca, marca.data(), size_t(marca.size()), 0);
    ::close(fd);
}

CarpetaDatos::ComoNombra comoNombra(const QString &carpeta)
{
    if (comoDiscoFat(carpeta))
        return {true, true};
    CarpetaDatos::ComoNombra como;
    // The same name in the other letter case: its six letters and digits,
    // every letter swapped, so that a probe killed half-way still bears the
    // writers' passing name. Six digits have no other case: another name.
    const qsizetype propias = sizeof(kPrefijoAMedias) - 1;
    QByteArray prueba, otra;
    for (int intento = 0; otra == prueba; ++intento) {
        if (!prueba.isEmpty())
            ::unlink(prueba.constData());
        if (intento == 4)
            return como;
        prueba = QFile::encodeName(carpeta) + '/' + kPrefijoAMedias + "XXXXXX";
        const int fd = ::mkostemp(prueba.data(), O_CLOEXEC);
        if (fd < 0)
            return como;
        ::close(fd);
        otra = prueba;
        for (qsizetype i = otra.size() - kLargoAMedias + propias; i < otra.size(); ++i) {
            const char c = otra.at(i);
            otra[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
    }
    // Made anew under the other case, and refused as a name already taken:
    // the disk holds the two as one. Asked of the file system itself, where a
    // look-up may be answered from the kernel's memory of names (FUSE keeps
    // "seen" and "gone" for a while, and so never saw the two as one).
    const int o = ::open(otra.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int errorOtra = errno;
    if (o >= 0) {
        ::close(o);
        ::unlink(otra.constData());
    }
    // Its last letter made what FAT refuses: a name of the same form.
    QByteArray rehusado = prueba;
    rehusado.back() = kRehusadoPorFat;
    const int r = ::open(rehusado.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int error = errno;
    if (r >= 0) {
        ::close(r);
        ::unlink(rehusado.constData());
    }
    como.comoFat = r < 0 && error != EEXIST && error != ENOSPC && error != EDQUOT && error != EROFS && error != EACCES;
    ::unlink(prueba.constData());
    como.pliega = o < 0 && errorOtra == EEXIST;
    return como;
}

NombresEn::NombresEn(QString carpetaDada, std::optional<CarpetaDatos::ComoNombra> comoDado)
    : carpeta(std::move(carpetaDada))
    , sabido(comoDado)
{
}

CarpetaDatos::ComoNombra NombresEn::como()
{
    if (!sabido)
        sabido = comoNombra(carpeta);
    return *sabido;
}

std::optional<QString> NombresEn::comoSeLlama(const QString &nombre)
{
    const CarpetaDatos::ComoNombra c = como();
    const auto buscar = [&]() -> std::optional<QString> {
        const auto hallado = hay->constFind(CarpetaDatos::nombreComparable(nombre, c));
        struct stat info {};
        if (hallado != hay->constEnd()
            && ::lstat(QFile::encodeName(carpeta + QLatin1Char('/') + *hallado).constData(), &info) == 0)
            return *hallado;
        return std::nullopt;
    };
    const auto listar = [&] {
        hay.emplace();
        for (const QString &n :
             QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            hay->insert(CarpetaDatos::nombreComparable(n, c), n);
    };
    if (!hay)
        listar();
    if (const auto hallado = buscar())
        return hallado;
    struct stat info {};
    if (::lstat(QFile::encodeName(carpeta + QLatin1Char('/') + nombre).constData(), &info) != 0)
        return std::nullopt;
    // Something came in since the folder was listed, or the file system holds
    // as one what the comparison keeps apart (its own table of letter
    // cases): under a name not known, then.
    listar();
    return buscar().value_or(QString());
}

bool NombresEn::dado(const QString &nombre)
{
    return dados.contains(CarpetaDatos::nombreComparable(nombre, como()));
}

void NombresEn::dar(const QString &nombre)
{
    const QString comparable = CarpetaDatos::nombreComparable(nombre, como());
    dados.insert(comparable);
    if (hay)
        hay->insert(comparable, nombre);
}

QString NombresEn::paraCopia(const QString &nombre, bool esCarpeta, const std::function<bool(const QString &)> &esSuyo)
{
    const QString propio = CarpetaDatos::nombreAdmitido(nombre, como());
    QString elegido;
    for (int n = 1; elegido.isEmpty(); ++n) {
        const QString otro = n == 1 ? propio : CarpetaDatos::nombreNumerado(propio, n);
        if (dado(otro))
            continue;
        // What stands under another letter case is another item's; a file
        // where a folder goes (or the reverse), or a link, the person's; a
        // file, whoever `esSuyo` says.
        const auto hallado = comoSeLlama(otro);
        struct stat info {};
        if (!hallado
            || (*hallado == otro && ::lstat(QFile::encodeName(carpeta + QLatin1Char('/') + otro).constData(), &info) == 0
                && (esCarpeta ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode) && (!esSuyo || esSuyo(otro)))))
            elegido = otro;
    }
    dar(elegido);
    return elegido;
}

void marcarAbierto(int fd, const QString &fichero, QByteArrayView marca)
{
    if (!comoDiscoFat(fichero))
        ::fsetxattr(fd, kMarca, marca.data(), size_t(marca.size()), 0);
}

}
