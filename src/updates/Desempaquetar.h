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
    inseguro,   // an entry would leave the folder, or the archive unpacks too large
    fallo,      // not an archive, damaged, or the disk said no
};

// How many bytes an archive of `tamanoZip` bytes may unpack to: ten times its
// size, at least 64 MiB and never more than 4 GiB.
qint64 limite(qint64 tamanoZip);

Resultado zip(const QString &archivo, const QString &destino);

// Whether every symbolic link under `carpeta` leads, read through the other
// links there, to a place inside `carpeta`. A part of the unpacked archive
// is copied on its own: its links must not lean on what lies beside it, as
// "sube -> ../../../FUERA" inside share/brezal does although it stays within
// the archive. Blocks: off the GUI thread.
bool enlacesDentro(const QString &carpeta);

}
