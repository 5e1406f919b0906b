#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The one confirmation dialog that precedes every action which changes the
// iPhone or deletes something: the title always shown, the message as plain
// text, the button that acts first and the refusal second. Only the acting
// button calls `alActuar`, before the dialog closes; the refusal, Escape and
// closing the window do nothing.
namespace Confirmacion {

struct Textos
{
    QString titulo;
    QString mensaje;            // empty: no message
    QString actuar;             // the acting button
    QString rehusar;            // the refusal
    bool destructiva = true;    // the acting button takes the destructive role
};

// The dialog, window-modal to `padre`'s window, not yet shown.
QMessageBox *crear(QWidget *padre, const Textos &textos, std::function<void()> alActuar);

}
