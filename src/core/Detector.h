#pragma once

#include "core/Dispositivo.h"

#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QStringList>

#include <optional>
#include <utility>

// Finds the connected iPhones and reads each one's facts with the
// libimobiledevice tools. Every call blocks on tool runs: background threads only.
namespace Detector {

// The UDIDs in the order the tool lists them. Does not take `turno`.
QStringList conectados();

// One iPhone's facts, read under `turno`; none when its name cannot be read.
// Never call it inside `enTurno`: it takes the lock itself.
std::optional<Dispositivo> leer(const QString &udid);

// Whether the iPhone encrypts its backups already (its backup domain's
// WillEncrypt), read under `turno`; none when it does not say.
std::optional<bool> cifraLasCopias(const QString &udid);

// The pool for every piece of work that takes `turno`: small, so that
// readings stuck behind an iPhone that does not answer wait here and never
// fill the process's shared pool, which the unlock check, the counts and the
// reports need.
QThreadPool &hilos();

// One holder at a time across the whole process, waited for without a
// time-out, so that the device readings never overlap on the USB link.
QSemaphore &turno();

template <typename Trabajo>
decltype(auto) enTurno(Trabajo &&trabajo)
{
    turno().acquire();
    // Released however the work leaves, or every later reading would hang.
    const QSemaphoreReleaser suelta(turno());
    return std::forward<Trabajo>(trabajo)();
}

}
