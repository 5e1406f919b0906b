#pragma once

class QApplication;

// Keyboard habits that hold in every window of the application.
namespace Teclado {

// Return and Enter press the focused button, as Space does: tiles, sheet
// choices and plain buttons alike. A checkable button is left alone, so that
// a focused switch in a dialog still lets Return reach the dialog's default.
void instalar(QApplication &aplicacion);

}
