#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// When one iPhone's backup folder last received a whole backup. The backup
// tool rewrites Info.plist at every attempt, before the iPhone answers, so
// only the iPhone's own Status.plist tells a finished backup: its
// SnapshotState is "finished", the one thing the tool itself compares, and
// its Date, when it has one, is when it finished; without a Date the iPhone's
// writing of Status.plist is. A folder without Status.plist (written by other
// means) counts by its Manifest.db.
namespace CopiaTerminada {

// Blocks on the disk: off the window's thread. `porQue`, when given, says why
// a Status.plist that is there tells nothing ("no es un archivo normal",
// "está dañado"…): the folder's state is then not known, which is not the
// same as no backup.
std::optional<QDateTime> fecha(const QString &carpetaDeLaCopia, std::optional<QString> *porQue = nullptr);

// What the folder's Status.plist alone says: the date when the iPhone marked
// the snapshot "finished", none otherwise (no Status.plist included). How a
// run of the backup tool is judged: its exit status is no proof.
std::optional<QDateTime> segunEstado(const QString &carpetaDeLaCopia, std::optional<QString> *porQue = nullptr);

// What a Status.plist says, in either of the two plist formats (XML or
// binary).
struct Estado
{
    // Bytes that are a plist in neither format: they say nothing, finished
    // or not.
    bool danado = false;
    // SnapshotState is "finished": its Date, or an invalid date where it has
    // none.
    std::optional<QDateTime> terminada;
};
// `trabajo`, when given, receives how many bytes of `plist` the reading
// looked at, a byte as often as it was looked at: never more than a small
// multiple of its size, whatever the file claims.
Estado deEstado(const QByteArray &plist, qint64 *trabajo = nullptr);

}
