#pragma once

#include <QColor>

// The chart colours of the reports: three positions, each with a variant for
// light and for dark windows.
namespace Paleta {

// The colour at posicion modulo 3; positions repeat every three.
QColor serie(int posicion, bool oscuro);

}
