#include "updates/Desempaquetar.h"

#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// A relative path whose components, taken in order from `base`, never climb
// above the folder.
bool quedaDentro(const QStringList &base, const QString &ruta)
{
    if (ruta.isEmpty() || ruta.startsWith(QLatin1Char('/')))
        return false;
    int hondo = int(base.size());
    for (const QString &parte : ruta.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (parte == QLatin1String(".."))
            --hondo;
        else if (parte != QLatin1String("."))
            ++hondo;
        if (hondo < 0)
            return false;
    }
    return true;
}

bool entradaSegura(archive_entry *entrada)
{
    const char *nombre = archive_entry_pathname_utf8(entrada);
    if (!nombre)
        nombre = archive_entry_pathname(entrada);
    if (!nombre)
        return false;
    const QString ruta = QString::fromUtf8(nombre);
    if (!quedaDentro({}, ruta) || ruta.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return false;
    if (const char *enlace = archive_entry_hardlink(entrada)) {
        const QString destino = QString::fromUtf8(enlace);
        if (!quedaDentro({}, destino) || destino.split(QLatin1Char('/')).contains(QLatin1String("..")))
            return false;
    }
    if (const char *simbolico = archive_entry_symlink(entrada)) {
        // A link is read from the folder it lies in.
        QStringList carpeta = ruta.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!carpeta.isEmpty())
            carpeta.removeLast();
        if (!quedaDentro(carpeta, QString::fromUtf8(simbolico)))
            return false;
    }
    return true;
}

using Lector = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Escritor = std::unique_ptr<archive, decltype(&archive_write_free)>;

} // namespace

Desempaquetar::Resultado Desempaquetar::zip(const QString &archivo, const QString &destino)
{
    Lector lector(archive_read_new(), &archive_read_free);
    archive_read_support_format_zip(lector.get());
    Escritor disco(archive_write_disk_new(), &archive_write_free);
    // Entries are written under `destino` by their absolute path, so the
    // absolute-path guard is ours (entradaSegura) rather than libarchive's.
    archive_write_disk_set_options(disco.get(),
                                   ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                       | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(lector.get(), QFile::encodeName(archivo).constData(), 64 * 1024) != ARCHIVE_OK)
        return Resultado::fallo;

    const QByteArray base = QFile::encodeName(destino) + '/';
    bool alguna = false;
    for (;;) {
        archive_entry *entrada = nullptr;
        const int r = archive_read_next_header(lector.get(), &entrada);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return Resultado::fallo;
        if (!entradaSegura(entrada))
            return Resultado::inseguro;
        const QByteArray ruta = base + archive_entry_pathname(entrada);
        archive_entry_set_pathname(entrada, ruta.constData());
        if (const char *enlace = archive_entry_hardlink(entrada)) {
            const QByteArray dentro = base + enlace;
            archive_entry_set_hardlink(entrada, dentro.constData());
        }
        // Nothing set-id or writable by others comes out of a download.
        archive_entry_set_perm(entrada, archive_entry_perm(entrada) & 0755);
        if (archive_write_header(disco.get(), entrada) != ARCHIVE_OK)
            return Resultado::fallo;
        if (archive_entry_size(entrada) > 0) {
            const void *bloque = nullptr;
            size_t tamano = 0;
            la_int64_t desde = 0;
            int leido;
            while ((leido = archive_read_data_block(lector.get(), &bloque, &tamano, &desde)) == ARCHIVE_OK) {
                if (archive_write_data_block(disco.get(), bloque, tamano, desde) != ARCHIVE_OK)
                    return Resultado::fallo;
            }
            if (leido != ARCHIVE_EOF)
                return Resultado::fallo;
        }
        if (archive_write_finish_entry(disco.get()) != ARCHIVE_OK)
            return Resultado::fallo;
        alguna = true;
    }
    if (archive_write_close(disco.get()) != ARCHIVE_OK)
        return Resultado::fallo;
    return alguna ? Resultado::bien : Resultado::fallo;
}
