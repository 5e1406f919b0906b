#pragma once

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
};

// How a table row calls it.
const char *nombre(Clase clase);

// Puts it at `ruta` (its folder made); false when it could not.
bool poner(const QString &ruta, Clase clase);

}

Q_DECLARE_METATYPE(NoFichero::Clase)
