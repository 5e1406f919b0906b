#pragma once

#include <QByteArray>
#include <QList>

// Zip archives that tests build entry by entry, hostile ones included.
namespace ZipDePrueba {

// One entry: a file (with its mode), a folder, or a symbolic link to `destino`.
struct Entrada
{
    QByteArray ruta = {};
    QByteArray contenido = {};
    int modo = 0644;
    enum { fichero, carpeta, enlace } clase = fichero;
    QByteArray destino = {};
};

QByteArray hacer(const QList<Entrada> &entradas);

// An update's copy as the server publishes it: "Brezal.app" holding
// bin/brezal (the program `programa`) and share/brezal/logo.png.
QList<Entrada> copiaBuena(const QByteArray &programa = "#!/bin/sh\necho nueva\n");

}
