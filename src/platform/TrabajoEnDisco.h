#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <optional>

// Work that grows with the person's data (an unpacked backup, database
// copies, downloads, unpacked updates) lives in folders of its own directly
// under Entorno::temporalEnDisco(). Each such folder is held, while it is in
// use, by a lock on the folder itself that the kernel drops when its holder
// ends, however it ends; so a folder nobody holds was left by a run that was
// killed or crashed, in this process or an earlier one, and can go.
// Everything put under temporalEnDisco() must come through this class:
// whatever is there and not held is taken for a leftover.
class CarpetaDeTrabajo
{
public:
    // A fresh private folder (0700) "<prefijo>-XXXXXX", held until it is removed.
    explicit CarpetaDeTrabajo(const QString &prefijo);
    ~CarpetaDeTrabajo();
    CarpetaDeTrabajo(const CarpetaDeTrabajo &) = delete;
    CarpetaDeTrabajo &operator=(const CarpetaDeTrabajo &) = delete;

    bool valida() const { return descriptor >= 0; }
    QString ruta() const { return camino; }
    // The open folder that carries the lock. The lock belongs to the open
    // folder, not to this process: a child given a copy of it (not inherited
    // by default) holds the folder too, for as long as it keeps it open.
    int descriptorDelCerrojo() const { return descriptor; }

    // Removes the folder with all it holds, once. On the GUI thread the
    // removal (a whole unpacked backup, maybe) runs on a worker; the folder
    // stays held until it is gone.
    void borrar();

    // Hands the folder over to a process of its own that outlives us (the
    // update's install script, which removes it): the lock goes, the folder
    // stays.
    void soltar();

    // While one lives, every child process started on this thread holds the
    // folder as well: the lock goes with the child across exec, and with
    // whatever the child starts that keeps it, so the folder stays held while
    // any child of its run lives, even after this process was killed.
    class ParaSusHijos
    {
    public:
        explicit ParaSusHijos(const CarpetaDeTrabajo &carpeta);
        ~ParaSusHijos();
        ParaSusHijos(const ParaSusHijos &) = delete;
        ParaSusHijos &operator=(const ParaSusHijos &) = delete;

    private:
        int descriptor;
        QString ruta;
    };
    // The locks that a child started now on this thread is to hold.
    static QList<int> cerrojosParaHijos();
    // The folder the child started now on this thread works in (the one held
    // last), where its own temporary files go; empty when none is held.
    static QString carpetaParaHijos();

    // Removes every entry directly under temporalEnDisco() that no live
    // holder holds, without following links, after ending whatever a run
    // of an application that is gone left running there (GrupoDeProcesos).
    // Gives how many went. Takes as long as the leftovers are large: never on
    // the GUI thread.
    static int limpiarRestos();

    // The disk where temporalEnDisco() lives: the bytes free to this user,
    // and the size of its blocks, what the smallest file takes there. None
    // when the system does not say.
    struct Disco
    {
        qint64 libre = 0;
        qint64 bloque = 0;
    };
    static std::optional<Disco> disco();

    // Makes, inside the folder, the one where the tools started for it keep
    // their own temporary files (0700), and gives its path; empty when it
    // cannot be made. A tool must then not start: it would put them in the
    // desktop's temporary folder, where nothing removes what it leaves and a
    // kill leaves decrypted copies.
    // Python is held to that folder too (pythonDe()): it would otherwise
    // try the system's own when that one is full.
    static QString temporalDe(const QString &carpeta);
    // The folder, inside `carpeta`, that a Python tool started for it is to
    // find first on its PYTHONPATH: what it holds keeps Python's temporary
    // files in TMPDIR. Made by temporalDe().
    static QString pythonDe(const QString &carpeta);
    QString temporal() const { return valida() ? temporalDe(camino) : QString(); }

private:
    QString camino;
    int descriptor = -1;
    std::atomic<bool> borrada = false;
};
