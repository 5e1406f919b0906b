#pragma once

#include <QHash>
#include <QMutex>

#include <optional>

#include <sys/stat.h>
#include <time.h>

// The messages of each chat file already counted, so that a later count of
// the same files reads none of them again. A file is known by its device and
// inode, and a record holds only while its size, modification and change
// times are those it was counted with: any write to the file, or a file put
// in its place, makes it unknown. Safe to use from several threads at once.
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
    };

    static Huella de(const struct stat &estado);

    // What was counted for the file as it is now: its messages, or no
    // number when it was not UTF-8. Nothing when it is not known.
    std::optional<std::optional<int>> buscar(const Huella &huella) const;

    // Keeps what was counted for the file with `huella` (its state when it
    // was opened), the count having begun at `inicio` (the system's clock).
    // A file changed shortly before that is not kept: a write right after it
    // was read could leave both times as they were, as the file system
    // stores them rounded (to two seconds on some) from a clock that may lag
    // the one read by some milliseconds.
    void guardar(const Huella &huella, std::optional<int> mensajes, timespec inicio);

    void olvidar();
    qsizetype tamano() const;

    // The one the statistics page's counts share.
    static RegistroDeChats &comun();

    // Far more than any person's chats: what passes it is files long
    // replaced (each extraction writes new ones), dropped all at once.
    static constexpr qsizetype kMaximo = 200000;
    static constexpr int kMargenSegundos = 3;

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
        off_t tamano;
        timespec modificado;
        timespec cambiado;
        std::optional<int> mensajes;
    };

    mutable QMutex cerrojo;
    QHash<Clave, Registro> registros;
};
