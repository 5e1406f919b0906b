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

// How far a copy has gone, read from another thread while it runs: the
// files dealt with, of how many (none known until they have been counted).
struct Avance
{
    std::atomic<int> hechos{0};
    std::atomic<int> total{0};
};

// "Copiando N de M…" for what the copy has done so far; "Copiando…" while
// the files are still being counted.
QString textoAvance(const Avance &avance);

// Tests: heard on the copying thread after each file copied, with how many
// are done, so that a test can hold a copy half-way.
void ponerTrasCadaFichero(std::function<void(int hechos)> oyente);

// Copies the file or folder `origen` (a folder with everything in it, links
// left out) to `destino`, replacing what lies there only once the whole copy
// is in place beside it. None when done; else why not, as the end of the
// sentence "No se pudo guardar: …". A destination that is the source, lies
// inside it or holds it is refused: replacing it would destroy the source.
// `avance`, when given, counts the files as they are copied.
std::optional<QString> parte(const QString &origen, const QString &destino, Avance *avance = nullptr);

struct Cuenta
{
    int copiados = 0;
    int fallidos = 0;
};

// Copies each file into `carpeta` under its own name; an item of that name
// already there (or copied earlier in this call) is never replaced: the copy
// takes the first free name of "nombre (2).ext", "nombre (3).ext"…
// `avance`, when given, counts the files dealt with.
Cuenta aCarpeta(const QStringList &ficheros, const QString &carpeta, Avance *avance = nullptr);

// The first name of `nombre`, "nombre (2)"… (before the extension) for
// which `libre` says yes.
QString nombreLibre(const QString &nombre, const std::function<bool(const QString &)> &libre);

}
