/*
 * Builds a zip in memory in two passes. libarchive first writes the entries into a fixed buffer;
 * then, for an entry with tipoUnix, the finished bytes are searched for the central directory
 * headers with its name, and their attributes are overwritten.
 */
#include "ZipDePrueba.h"

#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

QByteArray ZipDePrueba::hacer(const QList<Entrada> &entradas)
{
    // 4 << 20 is 4194304 bytes, the ceiling for an archive, since libarchive does not grow this
    // buffer.
    QByteArray salida(4 << 20, '\0');
    size_t usados = 0;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, salida.data(), size_t(salida.size()), &usados);
    for (const Entrada &e : entradas) {
        archive_entry *x = archive_entry_new();
        archive_entry_set_pathname(x, e.ruta.constData());
        switch (e.clase) {
        case Entrada::fichero:
            archive_entry_set_filetype(x, AE_IFREG);
            archive_entry_set_perm(x, e.modo);
            archive_entry_set_size(x, e.contenido.size());
            break;
        case Entrada::carpeta:
            archive_entry_set_filetype(x, AE_IFDIR);
            archive_entry_set_perm(x, 0755);
            break;
        case Entrada::enlace:
            archive_entry_set_filetype(x, AE_IFLNK);
            archive_entry_set_perm(x, 0777);
            archive_entry_set_symlink(x, e.destino.constData());
            break;
        }
        archive_write_header(a, x);
        if (e.clase == Entrada::fichero)
            archive_write_data(a, e.contenido.constData(), size_t(e.contenido.size()));
        archive_entry_free(x);
    }
    // Closing writes the central directory, so usados is final only after it and the cut must come
    // later.
    archive_write_close(a);
    archive_write_free(a);
    salida.truncate(qsizetype(usados));
    // The writer makes only files, folders and links: another kind is the
    // file type in the high half of an entry's external attributes.
    for (const Entrada &e : entradas) {
        if (!e.tipoUnix)
            continue;
        for (qsizetype i = salida.indexOf("PK\x01\x02"); i >= 0; i = salida.indexOf("PK\x01\x02", i + 4)) {
            // In a central header the name's length is at offset 28, the attributes at 38 and the
            // name at 46.
            const quint16 largo = qFromLittleEndian<quint16>(salida.constData() + i + 28);
            if (salida.mid(i + 46, largo) != e.ruta)
                continue;
            // modo gives only its permission bits: S_IFIFO (010000) with 0644 makes 010644 in the
            // high half.
            const quint32 atributos = (quint32(e.tipoUnix | (e.modo & 07777)) << 16);
            qToLittleEndian<quint32>(atributos, salida.data() + i + 38);
        }
    }
    return salida;
}

QList<ZipDePrueba::Entrada> ZipDePrueba::copiaBuena(const QByteArray &programa)
{
    return {{"Brezal.app/", {}, 0755, Entrada::carpeta},
            {"Brezal.app/bin/brezal", programa, 0755},
            {"Brezal.app/share/brezal/logo.png", "png"}};
}
