#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <utility>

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

// Has the pages of [inicio, inicio + bytes), which the process is about to
// write for the first time (a window's pixels before its first paint), made
// present and writable on a worker, from the end backwards, so that the
// writer going forwards meets them ready. Not a byte of them changes: a page
// never written reads as zeros either way. Each page's first touch is a fault
// of its own, which a virtual machine makes dear (some 10 µs); asking for the
// whole block at once costs a tenth of that. Where the system cannot (before
// Linux 5.14), or the block is gone by then, nothing is done. The work runs
// in turn on one thread of its own, below the window (nobody waits for it: a
// page it has not reached yet is faulted in by its writer as before);
// `hecho`, when given, runs on that thread once this and whatever was asked
// before it are over, whatever came of them.
void adelantarPaginas(const void *inicio, qsizetype bytes, std::function<void()> hecho = {});

// The same at once, on the calling thread, for a block it is about to fill:
// one call makes every whole page of it present instead of a trap into the
// kernel for each. Not a byte changes. Nothing is done where the system
// cannot.
void hacerPresentes(void *inicio, qsizetype bytes);

// Has the pages where the calling thread's heap will carve its next small
// blocks, up to `bytes` of them and kTramoDelMonton at most, made present at
// once (hacerPresentes): a block that large, taken from the heap and given
// back at once, lies where the heap goes on to carve small blocks from (its
// free end, or the free stretch it then splits), so that each of those
// pages is not a trap of its own as the blocks fill it. Called again as they
// fill it, for thousands of strings made one after another. Not a byte that
// anyone holds changes. Gives the stretch made present (none where nothing
// could be done).
inline constexpr qsizetype kTramoDelMonton = 96 * 1024;
std::pair<const void *, qsizetype> prepararBloquesPequenos(qsizetype bytes);

// Grows the heap of the process's first thread (the C library's main one,
// which the window's thread allocates from) by `bytes` ahead of its use, and
// has those pages made present on a worker (adelantarPaginas): what the
// window's thread allocates while it starts then faults no page in. Until
// adelantarMontonHecho(), the heap keeps that much free at its end. As with
// adelantarPaginas, no byte changes, whatever the pages turn out to hold.
void adelantarMonton(qsizetype bytes);
// The heap keeps the C library's usual free end again, and gives back the
// rest at its next trim.
void adelantarMontonHecho();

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
