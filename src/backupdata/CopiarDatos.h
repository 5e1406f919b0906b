#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

// Copies the person asks for out of "Mis datos": a whole part to a place they
// chose, and media files into a folder. Nothing that was already at the
// destination is lost to a failed copy. They block on the person's data:
// never on the GUI thread.
namespace CopiarDatos {

// Copies the file or folder `origen` (a folder with everything in it, links
// left out) to `destino`, replacing what lies there only once the whole copy
// is in place beside it. None when done; else why not, as the end of the
// sentence "No se pudo guardar: …". A destination that is the source, lies
// inside it or holds it is refused: replacing it would destroy the source.
std::optional<QString> parte(const QString &origen, const QString &destino);

struct Cuenta
{
    int copiados = 0;
    int fallidos = 0;
};

// Copies each file into `carpeta` under its own name; an item of that name
// already there (or copied earlier in this call) is never replaced: the copy
// takes the first free name of "nombre (2).ext", "nombre (3).ext"…
// `hechos`, when given, counts the files dealt with, for a progress shown
// from another thread.
Cuenta aCarpeta(const QStringList &ficheros, const QString &carpeta, std::atomic<int> *hechos = nullptr);

// The first name of `nombre`, "nombre (2)"… (before the extension) for
// which `libre` says yes.
QString nombreLibre(const QString &nombre, const std::function<bool(const QString &)> &libre);

}
