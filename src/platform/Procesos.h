#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class GrupoDeProcesos;
class QProcess;

// What runs on the machine, read from the kernel's process list rather than
// through pgrep: no child to start, no wait, and nothing to fail when procps
// is missing.
namespace Procesos {

// Whether the command line of some other process contains `palabra`. Processes
// whose command line cannot be read (kernel threads, zombies, another user's
// under hidepid) do not count.
bool algunoContiene(const QString &palabra);
// Whether the command line of some other process, its arguments joined with
// spaces, satisfies `prueba`.
bool alguno(const std::function<bool(const QByteArray &orden)> &prueba);

// Has the child, once started, end with this process however it ends (a
// kill -9 included) and hold the work folders held for the children of this
// thread (CarpetaDeTrabajo::ParaSusHijos). The kernel sends the death signal
// when the thread that started the child ends: start it from the GUI thread,
// or from a worker that waits for it. The child leads a session of its own:
// the group given back (a child of `hijo`) ends what it starts as well. Call
// it once the child's environment is set, and tell the group when the child
// has started.
GrupoDeProcesos *atar(QProcess &hijo);

}
