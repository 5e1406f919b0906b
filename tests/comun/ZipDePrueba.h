#pragma once

#include <QByteArray>
#include <QList>

// Zip archives that tests build entry by entry, hostile ones included.
namespace ZipDePrueba {

// One entry: a file (with its mode), a folder, or a symbolic link to
// `destino`. `tipoUnix`, when set (S_IFCHR, S_IFBLK, S_IFIFO, S_IFSOCK),
// makes a file entry say it is that kind of thing instead, as a zip of a
// device or a pipe made on a Unix system says it in its central directory.
struct Entrada
{
    QByteArray ruta = {};
    QByteArray contenido = {};
    int modo = 0644;
    enum { fichero, carpeta, enlace } clase = fichero;
    QByteArray destino = {};
    unsigned tipoUnix = 0;
};

QByteArray hacer(const QList<Entrada> &entradas);

// An update's copy as the server publishes it: "Brezal.app" holding
// bin/brezal (the program `programa`) and share/brezal/logo.png.
QList<Entrada> copiaBuena(const QByteArray &programa = "#!/bin/sh\necho nueva\n");

}
