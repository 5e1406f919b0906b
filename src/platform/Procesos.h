#pragma once

#include <QString>

// What runs on the machine, read from the kernel's process list rather than
// through pgrep: no child to start, no wait, and nothing to fail when procps
// is missing.
namespace Procesos {

// Whether the command line of some other process contains `palabra`. Processes
// whose command line cannot be read (kernel threads, zombies, another user's
// under hidepid) do not count.
bool algunoContiene(const QString &palabra);

}
