#pragma once

#include <QPalette>

class QAbstractButton;
class QApplication;

// The dark appearance of the whole application: the Fusion style, a dark
// palette tinted with the brand blue, the default font, and the keyboard's
// habits (Teclado).
namespace Tema {

QPalette paleta();
void aplicar(QApplication &aplicacion);
// A button whose action destroys something: red text while it can act; disabled
// it dims like any other button, so it never looks pressable when it is not.
void pintarPeligroso(QAbstractButton *boton);

}
