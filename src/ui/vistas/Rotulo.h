#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

// Labels as the pages build them: outside text shown as plain text in a
// font and colour of the scale, and a symbol drawn at a fixed side.
namespace Rotulo {

QLabel *texto(const QString &t, const QFont &fuente, const QColor &color);
QLabel *simbolo(const QString &nombre, const QColor &color, int lado);

}
