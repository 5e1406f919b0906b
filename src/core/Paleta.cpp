#include "core/Paleta.h"

#include "core/Color.h"

#include <array>

QColor Paleta::serie(int posicion, bool oscuro)
{
    // In the dark variant the blue is lighter and the orange and green darker,
    // so that each keeps its weight against a dark background.
    static constexpr std::array<quint32, 3> claros{0x2A78D6, 0xEB6834, 0x1BAF7A};
    static constexpr std::array<quint32, 3> oscuros{0x3987E5, 0xD95926, 0x199E70};
    // No caller passes a negative position; wrapping it keeps it in the table.
    const int i = ((posicion % 3) + 3) % 3;
    return Color::hex(oscuro ? oscuros[i] : claros[i]);
}
