#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

// Labels as the pages build them: outside text shown as plain text (much of
// it comes from the iPhone or the engine, and none of it is markup) in a font
// and colour of the scale, and a symbol drawn at a fixed side.
namespace Rotulo {

// One line in `fuente` and `color` (the text colour when invalid).
QLabel *texto(const QString &t, const QFont &fuente, const QColor &color = {});
// The same, wrapping onto as many lines as it needs.
QLabel *parrafo(const QString &t, const QFont &fuente, const QColor &color = {});
// A symbol `lado` pixels high in `color`.
QLabel *simbolo(const QString &nombre, const QColor &color, qreal lado);

}
