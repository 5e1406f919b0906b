#pragma once

#include <QSet>
#include <QString>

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

// The shared libraries mapped into the process now, by path.
QSet<QString> bibliotecas();

// Lets go of the pages of the shared libraries mapped now that are not in
// `salvo` and that hold nothing of the process's own: their code and
// read-only data, which stay in the system's file cache and come back from
// it on the next use. Unloading a library frees no more than this (its
// pages stay cached all the same), and cannot be done safely for libraries
// whose objects outlive their last user. Returns the kilobytes let go.
qint64 soltarPaginasDeBibliotecas(const QSet<QString> &salvo);

}
