#pragma once

#include <QColor>

// The colours of the dark appearance that every view draws with: the system
// colours that mark good, caution, bad and neutral, the text colours and the
// backgrounds. The palette of the application is built from these.
namespace Colores {

QColor rojo();
QColor naranja();
QColor verde();
QColor azul();
QColor amarillo();
// The red that marks problems on pages and cards.
QColor rojoAviso();

// The accent the whole window is tinted with.
QColor acento();

QColor texto();
QColor textoSecundario();
QColor textoTerciario();

QColor fondoVentana();
// Tiles, cards, boxes and lists sit on this.
QColor fondoControl();
QColor separador();

// The colour at the given opacity (0 to 1), for tinted backgrounds.
QColor conOpacidad(QColor color, qreal opacidad);

}
