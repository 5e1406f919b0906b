#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The readers that take a path read each input from one regular file of the
// harness's own, rewritten for every input.
QString comoFichero(const uint8_t *datos, size_t largo);
