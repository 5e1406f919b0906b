#pragma once

#include <QPalette>

class QApplication;

// The dark appearance of the whole application: the Fusion style, a dark
// palette tinted with the brand blue, and the default font.
namespace Tema {

QPalette paleta();
void aplicar(QApplication &aplicacion);

}
