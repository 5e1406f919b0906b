#pragma once

#include <QByteArray>
#include <QString>

// Saving a copy of a viewed file, or bytes made from it, where the person
// chose. The destination is replaced only once the new content is whole: it
// is written beside it under a temporary name and then renamed over it, so a
// failed save leaves what was there untouched. Blocks on the file system:
// run it off the GUI thread.
namespace GuardarCopia {

enum class Resultado {
    hecho,
    mismoFichero,  // the destination is the file itself
    fallo,
};

Resultado copiar(const QString &origen, const QString &destino);
Resultado escribir(const QByteArray &bytes, const QString &destino);

// What the person is told when it did not work.
QString explicar(Resultado r);

}
