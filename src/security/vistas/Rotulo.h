#pragma once

#include "ui/vistas/Rotulo.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// Marks and columns of the security, sale and family views, beside the
// labels every page builds.
namespace Rotulo {

// The mark of a point that passes, and of one that does not.
QColor verde();
QColor ambar();

// A vertical layout on `w` with this spacing and these margins.
QVBoxLayout *columna(QWidget *w, int espacio, const QMargins &margenes = {});

// Takes a block that was replaced off its page and deletes it once idle.
void retirar(QWidget *viejo);

// A caption line led by a small symbol.
QWidget *conSimbolo(const QString &nombre, const QString &texto, const QColor &colorSimbolo = {});

}
