#pragma once

#include <functional>

#include <QString>

class Cerradura;
class Modelo;
class QMenu;
class QWidget;

// The menu of the menu-bar item, filled anew from the model each time it
// opens: the selected iPhone and its free space, copying and backing it up,
// the data folder, the window and quitting.
namespace MenuDeLaBarra {

// Fills the empty `menu`. Items that act on the iPhone or the data folder
// are greyed out while the application is locked; "Abrir Brezal" brings
// `ventana` to the front (none: nothing to bring); "Salir" calls `salir`,
// which asks first while a task runs.
void llenar(QMenu &menu, Modelo &m, const Cerradura &cerradura, QWidget *ventana, std::function<void()> salir);

// The first line: the iPhone's name and free space, or that there is none.
QString rotulo(const Modelo &m);

}
