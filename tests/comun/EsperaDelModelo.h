#pragma once

class Modelo;

// The checks that follow every device search of the model start work of its
// own: the access and battery-health readings in the thread pool, the network
// reading as the task. A test of another operation waits for that work to be
// over first; else its operation meets a busy task or device turn, and the
// calls the fakes record are not only its own.
namespace EsperaDelModelo {

// The next end of a search of `m` (the one it starts when created, or one
// asked for just before), then the calm. False when either does not come in
// time.
bool trasBusqueda(Modelo &m, int milisegundos = kEsperaMaxima);

// Has `m` read its backup folder again (on a worker, as it does after each
// search) and waits until what it keeps is that reading. For a test that
// wrote a backup after the model's last search.
bool copiasLeidas(Modelo &m, int milisegundos = kEsperaMaxima);

// No task running, nothing left in the thread pool and every result handed
// back to the model.
bool enCalma(Modelo &m, int milisegundos = kEsperaMaxima);

}
