#pragma once

#include <QtGlobal>

class QApplication;
class QImage;
class QSize;
class QWidget;

// A window's first picture. Its backing store is fresh memory, and the first
// paint wrote every page of it for the first time, each a page fault the
// kernel served on the window's thread: a sheet of 900 by 700 points is some
// six hundred pages, four times as many at twice the density, and on a busy
// machine those faults held the window for a tenth of a second, the longest
// turn of opening a viewer. So each window shown from now on has its backing
// store made as it is shown, its pages faulted in by a worker, and its first
// picture painted once they are in (or after kEsperaMs, whichever comes
// first) and the window's thread has read each of them once, a slice a turn
// (a virtual machine's host serves the program's own first touch of a page
// apart from the kernel's). The window's thread turns its loop meanwhile.
namespace LienzoNuevo {

void instalar(QApplication &aplicacion);

// Makes the window's backing store at `tamano` now, as its first paint would
// (that paint finds it the size it wants and keeps it): its pixels, where
// they are an image from the moment they have a size (X, the offscreen
// screens), or none.
const QImage *dimensionar(QWidget *ventana, const QSize &tamano);

// Pages of new windows' backing stores the window's thread has read before
// their first paint, over the run (tests).
qint64 paginasLeidas();

// Smaller backing stores are painted at once: their faults cost less than
// the worker's round trip.
constexpr qsizetype kMinimoBytes = 512 * 1024;
// The longest a first picture waits for the worker.
constexpr int kEsperaMs = 150;
// What a first picture waits at most now: kEsperaMs, or what a test put
// (0 goes back to kEsperaMs).
int espera();
void ponerEspera(int ms);

}
