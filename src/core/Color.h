#pragma once

#include <QColor>

// Fixed colours are written as 0xRRGGBB numbers; this is the one place that
// turns such a number into a colour.
namespace Color {

// An opaque sRGB colour; bits above the 24 of the number are ignored.
QColor hex(quint32 rrggbb);

}
