#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QMutex>

#include <optional>
#include <span>

#include <sys/stat.h>
#include <time.h>

// The messages of each chat file already counted, so that a later count of
// the same files reads none of them again. A file is known by its device and
// inode, and a record holds only while its size, modification and change
// times are those it was counted with, and for the name in the folder it was
// counted under: any write to the file, or a file put in its place, makes it
// unknown. Where the file system cannot keep files apart by those (FAT and
// exFAT number their files anew at each mount and keep times to the second),
// nothing is kept. Safe to use from several threads at once.
class RegistroDeChats
{
public:
    struct Huella
    {
        dev_t dispositivo = 0;
        ino_t inodo = 0;
        off_t tamano = 0;
        timespec modificado{};
        timespec cambiado{};
        // The file's name and the folder it lies in (Carpeta::de()); 0 for
        // a file known only by what it is, which the record never keeps.
        quint64 nombre = 0;

        friend bool operator==(const Huella &a, const Huella &b) noexcept
        {
            return a.dispositivo == b.dispositivo && a.inodo == b.inodo && a.tamano == b.tamano
                   && a.modificado.tv_sec == b.modificado.tv_sec && a.modificado.tv_nsec == b.modificado.tv_nsec
                   && a.cambiado.tv_sec == b.cambiado.tv_sec && a.cambiado.tv_nsec == b.cambiado.tv_nsec
                   && a.nombre == b.nombre;
        }
    };

    // What the file is, wherever it lies: enough to tell whether a file
    // kept open is still the one under its name, never kept in the record.
    static Huella de(const struct stat &estado);

    // A folder of chat files: the record of each of its files holds for that
    // name in this folder only, whatever path led to it.
    class Carpeta
    {
    public:
        // None: nothing of it is kept.
        Carpeta() = default;
        // The folder open as `fd`.
        explicit Carpeta(int fd);
        // The folder at `ruta` (links followed), as it is now.
        explicit Carpeta(const QString &ruta);

        // Whether its file system keeps its files apart by what a record
        // holds; when not, every file of it is read again each time.
        bool distingue() const { return fiable; }
        // The file `nombre` (its bytes on disk) of this folder, as `estado`
        // says it is now.
        Huella de(const struct stat &estado, QByteArrayView nombre) const;

    private:
        dev_t dispositivo = 0;
        ino_t inodo = 0;
        bool fiable = false;
    };

    // The file at `ruta` (links followed) as it is now, by its name in its
    // folder; an empty one, never known, when it cannot be looked at.
    static Huella deFichero(const QString &ruta);

    // Whether the file system that holds the open `fd` keeps a file apart
    // from any other by its device, inode, size and times, from one mount to
    // the next: not FAT, exFAT (kernel or FUSE), any FUSE file system (the
    // driver may number its files anew at each mount) nor a network share
    // that may do the same; not one that does not say.
    static bool sistemaDistingue(int fd);

    // The file was last changed long enough before `inicio` (the system's
    // clock when it began to be read) for what was read of it to be kept
    // under `huella`: a write right after the reading could leave both times
    // as they were, as the file system stores them rounded (to two seconds
    // on some) from a clock that may lag the one read by some milliseconds.
    static bool asentado(const Huella &huella, timespec inicio);

    // What was counted for the file as it is now: its messages, or no
    // number when it was not UTF-8. Nothing when it is not known.
    std::optional<std::optional<int>> buscar(const Huella &huella) const;
    // The same for several files, `sabidos[i]` for `huellas[i]`, under one
    // lock: thousands of chats are asked for as they are listed.
    void buscar(std::span<const Huella> huellas, std::span<std::optional<std::optional<int>>> sabidos) const;

    // Keeps what was counted for the file with `huella` (its state when it
    // was opened), the count having begun at `inicio` (the system's clock),
    // when it is asentado().
    void guardar(const Huella &huella, std::optional<int> mensajes, timespec inicio);
    // The same for several files, `mensajes[i]` for `huellas[i]`, under one
    // lock: a search learns of thousands of chats on several threads at
    // once, which one at a time would take turns at the lock.
    void guardar(std::span<const Huella> huellas, std::span<const std::optional<int>> mensajes, timespec inicio);
    // Keeps what the writer of a chat file knows of the bytes it has just
    // put under its name, `huella` being the file as it was left there after
    // the last step. No margin, unlike guardar(): the bytes are the writer's
    // own, not what a reader took from a file another may still be writing.
    // Nothing is kept where the times have no part of a second (a file
    // system that keeps them to the second): another write of the same size
    // in that second would leave the file as it is now.
    void guardarEscrito(const Huella &huella, std::optional<int> mensajes);

    void olvidar();
    qsizetype tamano() const;

    // What a count of an earlier start kept in `fichero`, added to what is
    // known. A file that is not one this class wrote, or that was damaged
    // since, adds nothing: none of it is trusted. False when nothing was added.
    bool cargar(const QString &fichero);
    // Keeps what is known in `fichero`, whole and in one step, leaving out
    // the files no count has met for kDiasSinVer days.
    bool guardarEn(const QString &fichero) const;
    // Loads `fichero` once, the first time it is asked for (again after
    // olvidar()); a call made while another loads returns when that load has
    // ended. Never from the window's thread: it reads a file. What was learnt
    // since goes back there with guardarSiCambio().
    void cargarUnaVez(const QString &fichero);
    void guardarSiCambio(const QString &fichero);

    // The one the statistics page's counts share, and the file it is kept
    // in from one start to the next, in the application's own cache.
    static RegistroDeChats &comun();
    static QString ficheroComun();

    // Far more than any person's chats: what passes it is files long
    // replaced (each extraction writes new ones), dropped all at once.
    static constexpr qsizetype kMaximo = 200000;
    static constexpr int kMargenSegundos = 3;
    static constexpr int kDiasSinVer = 90;

private:
    struct Clave
    {
        dev_t dispositivo;
        ino_t inodo;
        bool operator==(const Clave &) const = default;
    };
    friend size_t qHash(const Clave &c, size_t semilla) noexcept { return qHashMulti(semilla, c.dispositivo, c.inodo); }

    struct Registro
    {
        quint64 nombre;
        off_t tamano;
        timespec modificado;
        timespec cambiado;
        std::optional<int> mensajes;
        qint64 visto;   // days since 1970 of the last count that met the file
    };

    void poner(const Huella &huella, std::optional<int> mensajes, qint64 visto);
    void ponerBloqueado(const Huella &huella, std::optional<int> mensajes, qint64 visto);
    bool guardarBloqueado(const QString &fichero) const;

    mutable QMutex cerrojo;
    QMutex cargando;   // held by cargarUnaVez() for the whole load, never with cerrojo first
    mutable QHash<Clave, Registro> registros;
    QString cargadoDe;
    mutable bool cambiado = false;
};
