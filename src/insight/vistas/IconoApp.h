#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

// An app's icon as every list of apps draws it: the image stretched to a
// rounded square, or a dashed-app placeholder while there is none.
namespace IconoApp {

constexpr int lado = 30;
constexpr qreal radio = 7;

// Draws in the square of `lado` at `origen`.
void pintar(QPainter &p, const QPointF &origen, const QImage &imagen);

}
