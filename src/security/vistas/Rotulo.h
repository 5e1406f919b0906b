#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// Labels, marks and columns of the security, sale and family views. Every
// text is shown as plain text: much of it comes from the engine, and none of
// it is markup.
namespace Rotulo {

// The mark of a point that passes, and of one that does not.
QColor verde();
QColor ambar();

// A vertical layout on `w` with this spacing and these margins.
QVBoxLayout *columna(QWidget *w, int espacio, const QMargins &margenes = {});

// Takes a block that was replaced off its page and deletes it once idle.
void retirar(QWidget *viejo);

// A label in `fuente` and `color` (the text colour when invalid), wrapping
// onto as many lines as it needs when `ajustar`.
QLabel *texto(const QString &texto, const QFont &fuente, const QColor &color = {}, bool ajustar = true);
// A symbol `lado` pixels high in `color`.
QLabel *simbolo(const QString &nombre, const QColor &color, qreal lado);
// A caption line led by a small symbol.
QWidget *conSimbolo(const QString &nombre, const QString &texto, const QColor &colorSimbolo = {});

}
