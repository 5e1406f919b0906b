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

// The age in whole days of the selected iPhone's complete backup (its
// Manifest.db in its own folder); none without one.
std::optional<int> diasDeLaCopiaCompleta(const Modelo &m);

// "Última copia: hoy", "… ayer", "… hace N días"; or that there is none.
QString edadDeLaCopia(std::optional<int> dias);

}
