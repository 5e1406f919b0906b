#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The one table from the symbol names that views give as text ("lock.fill",
// "iphone.gen3") to the glyphs of the Material Icons font, and the drawing of
// those glyphs. A name the table does not know draws nothing.
namespace Simbolos {

// The Material Icons ligature drawn for the name; empty when unknown.
QString ligadura(const QString &nombre);
bool conocido(const QString &nombre);
QStringList nombres();

// The icon font's family, loaded once; empty when the font is not installed.
QString familia();
// The icon font with its em square `lado` pixels high.
QFont fuente(qreal lado);

// Draws the symbol centred in `caja`, as large as the smaller side.
void pintar(QPainter &pintor, const QRectF &caja, const QString &nombre, const QColor &color);
// The symbol on a transparent square `lado` logical pixels wide, at the given
// device pixel ratio (the application's when 0).
QPixmap imagen(const QString &nombre, const QColor &color, qreal lado, qreal escala = 0);
// The symbol as an icon that draws sharp at any size; dimmed when disabled.
QIcon icono(const QString &nombre, const QColor &color);

}
