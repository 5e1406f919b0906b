#pragma once

// Moves the folders left under the application's older name to the current
// one at start: ~/Zurano to ~/Brezal, and the same inside the data folder.
namespace Migracion {

// Never fails towards the caller: a move that cannot be made leaves both
// names as they were, and the next start tries again.
void alArrancar();

}
