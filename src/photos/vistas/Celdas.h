#pragma once

#include "photos/ElementoGaleria.h"

#include <QImage>
#include <QRectF>

#include <optional>

class Azulejos;
class QPainter;

// The square tiles of the camera-roll grid: one for an item of several files
// (`CeldaElemento`) and one for a single file (`CeldaFoto`). They keep no
// state and read no file: the caller hands in the thumbnail, the side and
// the mark, and the tile is drawn from them alone; a grid that paints them
// often hands in its `Azulejos`, where the picture is kept ready to paint.
namespace Celdas {

// Captions show only from this side on.
constexpr double kLadoConPie = 110;

void pintarElemento(QPainter &p, const QRectF &cuadro, const ElementoGaleria &e, const std::optional<QImage> &imagen,
                    bool marcada, Azulejos *azulejos = nullptr);
void pintarFoto(QPainter &p, const QRectF &cuadro, const FotoDelCarrete &f, const std::optional<QImage> &imagen,
                bool marcada, Azulejos *azulejos = nullptr);
// The point size of the placeholder symbol of each tile at side `lado`.
inline double simboloElemento(double lado) { return lado * 0.26; }
inline double simboloFoto(double lado) { return lado * 0.28; }

}
