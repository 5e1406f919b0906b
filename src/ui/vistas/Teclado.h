#pragma once

#include <QModelIndex>

#include <functional>

class QAbstractItemView;

namespace Teclado {

// Return or Enter on a grid or list does what a click on its current item
// does. Qt's own `activated` also comes on double clicks, which would open
// an item twice where a click already opens it.
void alPulsarIntro(QAbstractItemView *vista, std::function<void(const QModelIndex &)> hacer);

}
