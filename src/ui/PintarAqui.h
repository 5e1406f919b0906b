#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>

class QPainter;

// Rounded shapes and pictures drawn on the window's thread alone. Qt 6.4's
// raster painting hands a fill of 96 runs of pixels or more (the rows of a
// scaled or clipped picture, the edge pixels of a wide antialiased shape) out
// in pieces to its shared pool and waits for them; on a busy machine those
// pieces wait for a processor, and the window with them. These make the
// shape's pixels themselves and hand Qt only copies of a few rows at a time.
namespace PintarAqui {

// Rows of a picture handed to Qt in one draw.
inline constexpr int filasPorBanda = 32;

// `img` (premultiplied) with what lies outside a rectangle of its size with
// corners of `radio` pixels faded out, by how much of each pixel lies outside
// (from 4 × 4 points a pixel). A radius of half the shorter side makes a
// capsule, or a circle of a square.
void redondear(QImage &img, qreal radio);

// A rectangle of `tamano` logical pixels in `color` with corners of `radio`,
// made at `dpr` device pixels a logical one.
QImage relleno(const QSize &tamano, const QColor &color, qreal radio, qreal dpr);

// `img` drawn with its top left corner at `donde`, a band of rows at a time.
// Drawn as it stands: its device pixel ratio should be the painter's.
void dibujar(QPainter &p, const QPointF &donde, const QImage &img);

}
