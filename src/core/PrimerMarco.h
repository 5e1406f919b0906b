#pragma once

#include <QObject>

#include <functional>

// Work that the window's first frame does not need (a child process such as
// the device list or the account's password status, which the machine
// would start while the window is being drawn) waits for that frame. Only
// the application arms the wait, before its window is built; elsewhere (a
// test, a tool without a window) the work runs at once.
namespace PrimerMarco {

// From now on work waits until a window has been drawn the first time, or
// `plazoMs` have passed, for a window the system never draws. Tests that
// look for work not yet started give a longer bound than the application's
// second, which a busy machine may spend before they look.
void esperar(int plazoMs = 1000);

// Runs `trabajo` now, or once the first frame is on screen while `contexto`
// still lives. GUI thread only.
void luego(QObject *contexto, std::function<void()> trabajo);

// Whether work still waits for the first frame.
bool pendiente();

}
