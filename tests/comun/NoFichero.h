#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// What a reader of outside files may find at a file's name instead of the
// file: each made by a test at the name it reads.
namespace NoFichero {

enum Clase {
    tuberia,          // a named pipe: opening it to read waits for a writer
    enlaceACeros,     // a link to /dev/zero: read without end
    disperso,         // a regular file of 4 GiB and one byte, all hole
    enlaceATuberia,   // a link to a pipe beside it
    carpeta,          // a folder, with a folder in it
    sinPermiso,       // a regular file no one may read (root reads it all the same)
};

// How a table row calls it.
const char *nombre(Clase clase);

// Puts it at `ruta` (its folder made); false when it could not. A file
// without read permission holds `contenido`.
bool poner(const QString &ruta, Clase clase, const QByteArray &contenido = {});

// The rows of a table, in its column "que", of what may stand where a small
// file of settings or a list is read and keep it from being read: a pipe, a
// link to /dev/zero, a folder, a file without read permission.
void filasQueNoSeLeen();

// Whether this process reads it all the same (a test of it then skips).
bool seLeeIgual(Clase clase);

}

Q_DECLARE_METATYPE(NoFichero::Clase)
