#pragma once

#include <QString>

// The desktop's clipboard, for texts that are secrets.
namespace Portapapeles {

// Puts the secret alone on the clipboard, marked so that clipboard managers
// keep it out of their history, and takes it off again after the delay if
// the clipboard still holds it then. GUI thread only.
void copiarSecreto(const QString &texto);

// How long a copied secret stays (60 s; tests shorten it).
int plazoMs();
void ponerPlazoMs(int milisegundos);

}
