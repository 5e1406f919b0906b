#pragma once

#include <QString>

#include <optional>

class Modelo;

// The sale check whose answer the model keeps for the sale sheet, and what
// the sheet sees for itself of the iPhone's backup.
namespace Venta {

// Asks again for the selected iPhone, once the task is free: the last answer
// is cleared when the reading starts, and the answer, or why none came (no
// engine included), lands in the model while that iPhone is still selected.
// Nothing at all with no iPhone selected, and then false.
bool comprobar(Modelo &m);

// What is known of the selected iPhone's complete backup: its age in whole
// days, that there is none, or not known (with why).
struct CopiaCompleta
{
    std::optional<int> dias;
    std::optional<QString> sinSaber;
};
CopiaCompleta copiaCompleta(const Modelo &m);

// "Última copia: hoy", "… ayer", "… hace N días"; that there is none; or
// why it is not known.
QString edadDeLaCopia(const CopiaCompleta &copia);

}
