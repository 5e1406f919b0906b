#include "updates/Desempaquetar.h"

#include "core/RutaSegura.h"
#include "platform/Modulos.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// An update holds a program and its resources, never this many entries or links.
constexpr int kMaximoEntradas = 200000;
constexpr int kMaximoEnlaces = 1000;
constexpr int kMaximoSaltos = 40;

// The links unpacked so far, by their path inside the folder, so that every
// later path is read as the disk will read it: "up -> .." then
// "esc -> up/../FUERA" leaves the folder although each text alone does not.
class Arbol
{
public:
    // The components of `ruta` (relative to the folder) after following every
    // known link, or none when some step climbs above the folder or loops.
    // With `ultimoTambien` false the last component is taken as it is (the
    // entry itself, which may be the link being created).
    std::optional<QStringList> resolver(const QStringList &ruta, bool ultimoTambien = true) const
    {
        QStringList pendiente = ruta;
        QStringList actual;
        int saltos = 0;
        while (!pendiente.isEmpty()) {
            const QString parte = pendiente.takeFirst();
            if (parte.isEmpty() || parte == QLatin1String("."))
                continue;
            if (parte == QLatin1String("..")) {
                if (actual.isEmpty())
                    return std::nullopt;
                actual.removeLast();
                continue;
            }
            actual.append(parte);
            if (pendiente.isEmpty() && !ultimoTambien)
                break;
            const auto enlace = enlaces.constFind(actual.join(QLatin1Char('/')));
            if (enlace == enlaces.constEnd())
                continue;
            if (++saltos > kMaximoSaltos || enlace->startsWith(QLatin1Char('/')))
                return std::nullopt;
            actual.removeLast();
            pendiente = enlace->split(QLatin1Char('/')) + pendiente;
        }
        return actual;
    }

    bool dentro(const QStringList &ruta, bool ultimoTambien = true) const
    {
        return resolver(ruta, ultimoTambien).has_value();
    }

    // Adds a link and checks every link again: a new one can change where an
    // earlier one leads.
    bool anadirEnlace(const QString &ruta, const QString &destino)
    {
        if (enlaces.size() >= kMaximoEnlaces)
            return false;
        enlaces.insert(ruta, destino);
        for (auto it = enlaces.cbegin(); it != enlaces.cend(); ++it) {
            QStringList desde = it.key().split(QLatin1Char('/'));
            desde.removeLast();
            if (it->startsWith(QLatin1Char('/')) || !dentro(desde + it->split(QLatin1Char('/'))))
                return false;
        }
        return true;
    }

private:
    QHash<QString, QString> enlaces;
};

// libarchive (and the dozen libraries it brings) is loaded the first time an
// update is unpacked, not as the window starts.
#define FUNCIONES_LIBARCHIVE(F) \
    F(archive_entry_filetype) \
    F(archive_entry_hardlink) \
    F(archive_entry_pathname) \
    F(archive_entry_perm) \
    F(archive_entry_set_hardlink) \
    F(archive_entry_set_pathname) \
    F(archive_entry_set_perm) \
    F(archive_entry_size) \
    F(archive_entry_size_is_set) \
    F(archive_entry_symlink) \
    F(archive_read_data_block) \
    F(archive_read_free) \
    F(archive_read_new) \
    F(archive_read_next_header) \
    F(archive_read_open_fd) \
    F(archive_read_support_format_zip) \
    F(archive_write_close) \
    F(archive_write_data_block) \
    F(archive_write_disk_new) \
    F(archive_write_disk_set_options) \
    F(archive_write_finish_entry) \
    F(archive_write_free) \
    F(archive_write_header)

struct Libarchive
{
#define F(nombre) decltype(&::nombre) nombre = nullptr;
    FUNCIONES_LIBARCHIVE(F)
#undef F
    bool cargada = false;
};

const Libarchive &libarchive()
{
    static const Libarchive l = [] {
        Libarchive r;
        QString error;
        bool todas = true;
#define F(nombre) \
    todas = todas && (r.nombre = reinterpret_cast<decltype(r.nombre)>( \
                          Modulos::delSistema(QStringLiteral("archive"), 13, #nombre, &error)));
        FUNCIONES_LIBARCHIVE(F)
#undef F
        if (!todas)
            qWarning("Sin libarchive (paquete libarchive13) no se pueden instalar actualizaciones: %s", qPrintable(error));
        r.cargada = todas;
        return r;
    }();
    return l;
}
#undef FUNCIONES_LIBARCHIVE

QString texto(const char *c)
{
    return c ? QString::fromUtf8(c) : QString();
}

// The bytes of a name as they go to the disk, when they are UTF-8. Any other
// bytes would be read here as one name and written as another, and a folder
// listed through Qt would not find that file again to remove it.
bool esUtf8(const char *c)
{
    if (!c)
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = utf8.decode(QByteArrayView(c, qsizetype(std::strlen(c))));
    return !utf8.hasError() && !s.contains(QChar::ReplacementCharacter);
}

// A name that says it is UTF-8 and is not has no form libarchive can give:
// none, which is refused as well.
bool nombresEnUtf8(archive_entry *entrada)
{
    const char *ruta = libarchive().archive_entry_pathname(entrada);
    return ruta && esUtf8(ruta) && esUtf8(libarchive().archive_entry_hardlink(entrada))
           && (libarchive().archive_entry_filetype(entrada) != AE_IFLNK
               || esUtf8(libarchive().archive_entry_symlink(entrada)));
}

// The entry's own path, its link target and its hard-link target, each read
// through the links unpacked before it. The path is read from the bytes that
// are written to disk (nombresEnUtf8 has checked them), not from a
// translation of them.
bool entradaSegura(archive_entry *entrada, Arbol &arbol)
{
    const QString ruta = texto(libarchive().archive_entry_pathname(entrada));
    if (ruta.isEmpty() || ruta.startsWith(QLatin1Char('/')))
        return false;
    const QStringList partes = ruta.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (partes.isEmpty() || partes.contains(QLatin1String("..")))
        return false;
    const auto propia = arbol.resolver(partes, false);
    if (!propia || propia->isEmpty())
        return false;
    // An entry written through a link of the archive lands where the link
    // leads, not where its name says: the disk guard refuses it, and so does
    // this, as what it is.
    QStringList literal = partes;
    literal.removeAll(QStringLiteral("."));
    if (*propia != literal)
        return false;
    if (const char *duro = libarchive().archive_entry_hardlink(entrada)) {
        const QString destino = texto(duro);
        if (destino.startsWith(QLatin1Char('/')) || destino.split(QLatin1Char('/')).contains(QLatin1String(".."))
            || !arbol.dentro(destino.split(QLatin1Char('/'), Qt::SkipEmptyParts)))
            return false;
    }
    if (libarchive().archive_entry_filetype(entrada) == AE_IFLNK) {
        const QString destino = texto(libarchive().archive_entry_symlink(entrada));
        if (destino.isEmpty() || destino.startsWith(QLatin1Char('/')))
            return false;
        return arbol.anadirEnlace(propia->join(QLatin1Char('/')), destino);
    }
    return true;
}

// Everything in the folder open as `carpeta` goes: links, files, folders,
// each removed as it lies, never followed, by the bytes of its name (an
// archive can leave names Qt cannot spell).
void vaciarEn(int carpeta, int hondura)
{
    DIR *d = ::fdopendir(carpeta);
    if (!d) {
        ::close(carpeta);
        return;
    }
    while (const dirent *e = ::readdir(d)) {
        const char *nombre = e->d_name;
        if (std::strcmp(nombre, ".") == 0 || std::strcmp(nombre, "..") == 0)
            continue;
        if (::unlinkat(::dirfd(d), nombre, 0) == 0 || errno != EISDIR)
            continue;
        // A folder: emptied first. Far deeper than an archive's paths go is
        // left where it is rather than run out of descriptors.
        if (hondura < 256) {
            const int dentro = ::openat(::dirfd(d), nombre, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (dentro >= 0)
                vaciarEn(dentro, hondura + 1);
        }
        ::unlinkat(::dirfd(d), nombre, AT_REMOVEDIR);
    }
    ::closedir(d);
}

// What a refused archive left in the folder goes.
void vaciar(const QString &carpeta)
{
    const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        vaciarEn(fd, 0);
}

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

using Lector = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Escritor = std::unique_ptr<archive, decltype(&archive_write_free)>;

Desempaquetar::Resultado desempaquetar(const QString &archivo, const QString &destino);

} // namespace

qint64 Desempaquetar::limite(qint64 tamanoZip)
{
    return std::clamp(tamanoZip * 10, 64 * kMiB, 4096 * kMiB);
}

Desempaquetar::Resultado Desempaquetar::zip(const QString &archivo, const QString &destino)
{
    const Resultado r = desempaquetar(archivo, destino);
    if (r != Resultado::bien)
        vaciar(destino);
    return r;
}

namespace {

Desempaquetar::Resultado desempaquetar(const QString &archivo, const QString &destino)
{
    using Desempaquetar::Resultado;
    // libarchive's link guard walks the absolute path from "/": a folder
    // reached through a link (a home moved to another disk) would refuse
    // every entry, so entries are written under the folder's real path.
    const QString real = QFileInfo(destino).canonicalFilePath();
    if (real.isEmpty())
        return Resultado::disco;
    if (!libarchive().cargada)
        return Resultado::sinBiblioteca;
    // The archive is read as a regular file only: a pipe left at its name
    // would hold the reading for ever. Closed after the reader is freed.
    struct stat info {};
    const Descriptor zip{RutaSegura::abrirRegular(archivo, &info)};
    if (zip.fd < 0)
        return Resultado::noEsZip;
    Lector lector(libarchive().archive_read_new(), libarchive().archive_read_free);
    libarchive().archive_read_support_format_zip(lector.get());
    Escritor disco(libarchive().archive_write_disk_new(), libarchive().archive_write_free);
    // Entries are written under `destino` by their absolute path, so the
    // absolute-path guard is ours (entradaSegura) rather than libarchive's.
    libarchive().archive_write_disk_set_options(disco.get(),
                                   ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                       | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (libarchive().archive_read_open_fd(lector.get(), zip.fd, 64 * 1024) != ARCHIVE_OK)
        return Resultado::noEsZip;

    const qint64 tope = Desempaquetar::limite(qint64(info.st_size));
    qint64 escrito = 0;
    int entradas = 0;
    Arbol arbol;
    const QByteArray base = QFile::encodeName(real) + '/';
    for (;;) {
        archive_entry *entrada = nullptr;
        const int r = libarchive().archive_read_next_header(lector.get(), &entrada);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return Resultado::noEsZip;
        if (!nombresEnUtf8(entrada))
            return Resultado::nombreNoUtf8;
        if (++entradas > kMaximoEntradas || !entradaSegura(entrada, arbol))
            return Resultado::fuera;
        // A device, a pipe or a socket has no place in a program's folder:
        // opened later, it would hang or reach hardware.
        const auto tipo = libarchive().archive_entry_filetype(entrada);
        if (tipo != AE_IFREG && tipo != AE_IFDIR && tipo != AE_IFLNK)
            return Resultado::noEsFichero;
        // What the header says is checked before anything is written; what
        // the data really holds is counted as it is written.
        if (libarchive().archive_entry_size_is_set(entrada) && libarchive().archive_entry_size(entrada) > tope - escrito)
            return Resultado::demasiado;
        const QByteArray ruta = base + libarchive().archive_entry_pathname(entrada);
        libarchive().archive_entry_set_pathname(entrada, ruta.constData());
        if (const char *enlace = libarchive().archive_entry_hardlink(entrada)) {
            const QByteArray dentro = base + enlace;
            libarchive().archive_entry_set_hardlink(entrada, dentro.constData());
        }
        // Nothing set-id or writable by others comes out of a download.
        libarchive().archive_entry_set_perm(entrada, libarchive().archive_entry_perm(entrada) & 0755);
        if (libarchive().archive_write_header(disco.get(), entrada) != ARCHIVE_OK)
            return Resultado::disco;
        if (libarchive().archive_entry_size(entrada) > 0) {
            const void *bloque = nullptr;
            size_t tamano = 0;
            la_int64_t desde = 0;
            qint64 hasta = 0;
            int leido;
            while ((leido = libarchive().archive_read_data_block(lector.get(), &bloque, &tamano, &desde)) == ARCHIVE_OK) {
                hasta = std::max<qint64>(hasta, desde + qint64(tamano));
                if (desde < 0)
                    return Resultado::noEsZip;
                if (hasta > tope - escrito)
                    return Resultado::demasiado;
                if (libarchive().archive_write_data_block(disco.get(), bloque, tamano, desde) != ARCHIVE_OK)
                    return Resultado::disco;
            }
            if (leido != ARCHIVE_EOF)
                return Resultado::noEsZip;
            escrito += hasta;
        }
        if (libarchive().archive_write_finish_entry(disco.get()) != ARCHIVE_OK)
            return Resultado::disco;
    }
    if (libarchive().archive_write_close(disco.get()) != ARCHIVE_OK)
        return Resultado::disco;
    return entradas > 0 ? Resultado::bien : Resultado::noEsZip;
}

} // namespace

bool Desempaquetar::enlacesDentro(const QString &carpeta)
{
    Arbol arbol;
    const QString base = carpeta + QLatin1Char('/');
    QDirIterator it(carpeta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QByteArray nativa = QFile::encodeName(ruta);
        struct stat st {};
        if (::lstat(nativa.constData(), &st) != 0)
            return false;
        if (!S_ISLNK(st.st_mode))
            continue;
        QByteArray destino(4096, '\0');
        const ssize_t n = ::readlink(nativa.constData(), destino.data(), size_t(destino.size()));
        if (n <= 0 || n >= destino.size())
            return false;
        destino.truncate(n);
        if (!ruta.startsWith(base) || !arbol.anadirEnlace(ruta.mid(base.size()), QFile::decodeName(destino)))
            return false;
    }
    return true;
}
