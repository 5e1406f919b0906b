#pragma once

#include <QString>

// Unpacking of an update archive (zip) into a folder of our own. An entry
// that would land outside the folder — "..", an absolute path, a link whose
// target leaves it — refuses the whole archive. Blocks: run it off the GUI
// thread.
namespace Desempaquetar {

enum class Resultado {
    bien,
    inseguro,   // an entry would leave the folder
    fallo,      // not an archive, damaged, or the disk said no
};

Resultado zip(const QString &archivo, const QString &destino);

}
