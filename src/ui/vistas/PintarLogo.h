#pragma once

#include <QPixmap>
#include <QRectF>

class QPainter;

// Draws the brand logo into a rounded square. Reduction happens once per size
// with area sampling, which a painter's own scaling does not do, so that the
// small marks stay clean.
namespace PintarLogo {

// `cache` keeps the logo reduced and rounded at the last size drawn.
void recortado(QPainter &pintor, const QRectF &cuadro, qreal radio, QPixmap &cache);

}
