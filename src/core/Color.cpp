/*
 * Splits the number into bytes: 0xFF8000 gives 255, 128, 0.
 */
#include "core/Color.h"

QColor Color::hex(quint32 rrggbb)
{
    return QColor::fromRgb(int((rrggbb >> 16) & 0xFF), int((rrggbb >> 8) & 0xFF), int(rrggbb & 0xFF));
}
