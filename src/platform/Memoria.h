#pragma once

// How the process hands memory back to the system.
namespace Memoria {

// Large blocks (decoded pictures, a decoder's frames, file buffers) are
// mapped apart and given back whole when freed. Left to itself the C
// library raises that bar after the first large block is freed, and the
// blocks of threads that have since ended (a video's decoders) then stay
// held in their heaps for the rest of the run. Call once, at the start.
void devolverBloquesGrandes();

// Gives back to the system what the heaps hold free now: after a large user
// of memory (a player, an analysis) has gone.
void devolverLibre();

}
