#pragma once

#include <QObject>

#include <functional>

class Tarea;

// For readings a page starts by itself: they never meet a running task. The
// action runs now when the task is free; otherwise once it is free again, a
// turn of the event loop after the ending, so that a run chained to that
// ending goes first. Dropped when `contexto` goes.
namespace CuandoLibre {

// True when the action ran now.
bool ejecutar(Tarea &tarea, QObject *contexto, std::function<void()> accion);

}
