#pragma once

#include <QString>
#include <QtGlobal>

// Unpacking of an update archive (zip) into a folder of our own. An entry
// that would land outside the folder — "..", an absolute path, a link whose
// target leaves it, read through the links already unpacked — refuses the
// whole archive, and so does one that unpacks to far more than it weighs.
// Blocks: run it off the GUI thread.
namespace Desempaquetar {

enum class Resultado {
    bien,
    fuera,           // an entry would leave the folder (or there are absurdly many)
    demasiado,       // it unpacks to far more than it weighs
    noEsZip,         // not a zip archive, or a damaged one, or an empty one
    disco,           // the disk said no
    sinBiblioteca,   // libarchive is not installed
    noEsFichero,     // an entry is no file, folder or link (a device, a pipe, a socket)
    nombreNoUtf8,    // an entry's name (or its link's target) is not UTF-8
};

// How many bytes an archive of `tamanoZip` bytes may unpack to: ten times its
// size, at least 64 MiB and never more than 4 GiB.
qint64 limite(qint64 tamanoZip);

// Unpacks the regular file `archivo` into `destino`, an empty folder of the
// caller's; unless all went well it is left empty again, whatever the archive
// had put there.
Resultado zip(const QString &archivo, const QString &destino);

// Whether every symbolic link under `carpeta` leads, read through the other
// links there, to a place inside `carpeta`. A part of the unpacked archive
// is copied on its own: its links must not lean on what lies beside it, as
// "sube -> ../../../FUERA" inside share/brezal does although it stays within
// the archive. Blocks: off the GUI thread.
bool enlacesDentro(const QString &carpeta);

}
