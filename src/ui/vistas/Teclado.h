#pragma once

#include <QModelIndex>

#include <functional>

class QAbstractItemView;
class QApplication;

// Keyboard habits of the application.
namespace Teclado {

// Return and Enter press the focused button, as Space does: tiles, sheet
// choices and plain buttons alike, in every window. A checkable button is
// left alone, so that a focused switch in a dialog still lets Return reach
// the dialog's default.
void instalar(QApplication &aplicacion);

// Return or Enter on a grid or list does what a click on its current item
// does. Qt's own `activated` also comes on double clicks, which would open
// an item twice where a click already opens it.
void alPulsarIntro(QAbstractItemView *vista, std::function<void(const QModelIndex &)> hacer);

// The same for another key on the current item (Space, an arrow that moves
// within the item), before the view's own use of it.
void alPulsar(QAbstractItemView *vista, Qt::Key tecla, std::function<void(const QModelIndex &)> hacer);

}
