#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The readers that take a path read each input from one regular file of the
// harness's own, rewritten for every input.
QString comoFichero(const uint8_t *datos, size_t largo);

// A folder of the harness's own, empty for every input.
QString carpetaVacia();

// The application object some readers ask of (the program's folder, the
// system libraries loaded on first use), made once.
void conAplicacion();
