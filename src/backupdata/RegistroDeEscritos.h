#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

#include <sys/stat.h>
#include <time.h>

// What a reading wrote into one folder of "Mis datos" (a chats folder, the
// recordings, WhatsApp's photos and audios): for each file, the item of the
// backup it was written for and the SHA-256 of the bytes written. It lies in
// the folder itself, hidden, so that a plain copy of the folder, to a disk
// that keeps no marks or to another computer, carries it: a file is an
// item's own while its bytes are still those the record names for it, and
// once the person changes them it is theirs.
//
// For a chat file whose bytes were all UTF-8 it also keeps the file's
// modification time once they took its name: a search that finds the file
// still of that size and time takes it for UTF-8 without checking every byte
// (Testigos). Size and time are the person's to change, so that is only a
// witness, for how a search decodes the file, never proof that it is ours.
//
// The record is read as any file from outside: a regular file only, no
// larger than kTope, every length checked against the bytes left, and the
// whole hashed before any of it is taken. A record missing, damaged or
// written for another folder (copied there by hand) says nothing at all.
// A record of the version before, which kept no times, is read as it was.
class RegistroDeEscritos
{
public:
    struct Escrito
    {
        QByteArray clave;   // the item's key
        qint64 tamano = 0;
        QByteArray suma;    // SHA-256 of the bytes written
        // The file's modification time once those bytes, all UTF-8, took
        // its name; none when they were not, when the file system keeps no
        // part of a second (a change within the second would leave the time
        // as it was), for a file copied, or where an older record told of it.
        std::optional<timespec> modificadoUtf8;
    };

    // What the record of a chat folder witnesses of its files' text, for a
    // search: which files still have the size and modification time they
    // had when the bytes written there, all UTF-8, took their name.
    class Testigos
    {
    public:
        // Whether the file `nombre` of the folder (its name's bytes on
        // disk), as `estado` tells of it now, is such a file. The person may
        // have changed its bytes and put its time back: whoever trusts this
        // must take bytes that are not UTF-8 without harm.
        bool utf8(QByteArrayView nombre, const struct stat &estado) const;
        bool vacios() const { return porNombre.isEmpty(); }

    private:
        friend class RegistroDeEscritos;
        struct Testigo
        {
            qint64 tamano;
            timespec modificado;
        };
        QByteArray bytes;   // the record's, which the names are views of
        QHash<QByteArray, Testigo> porNombre;
    };
    // What the record of the chat folder open as descriptor `carpeta`, known
    // as `lugar` (lugarDe()), witnesses; none when there is no record of
    // that folder that can be trusted. Reads only the record, never the
    // files it names.
    static Testigos testigos(int carpeta, const QString &lugar);

    // The record of `carpeta`, as it stands there; empty when there is none
    // that can be trusted.
    explicit RegistroDeEscritos(QString carpeta);

    // Whether a whole record of this very folder was read.
    bool leido() const { return fiable; }

    // What the record says of the file `nombre` (relative to the folder);
    // none when it names no such file.
    const Escrito *de(const QString &nombre) const;

    // Whether the regular file `nombre` still holds the bytes the record
    // names for it.
    bool intacto(const QString &nombre) const;

    // Whether a new copy of the item `clave`, from the file `fuente`, may
    // take the place of the regular file `nombre` of the folder: the record
    // names it for that item and its bytes are still those copied, or it
    // holds the very bytes of `fuente` (a copy stopped before the record
    // was kept). Without a record of this folder (none yet, damaged, another
    // folder's), also a file under the item's own name that no other item of
    // the reading makes (`suNombre`), as older versions left it.
    bool tomar(const QString &nombre, QByteArrayView clave, const QString &fuente, bool suNombre) const;

    // Whether the file `nombre` still holds, for `clave`, the very bytes
    // whose size and hash are `suma` (those of the item's source now): then
    // nothing needs copying again.
    bool tiene(const QString &nombre, QByteArrayView clave, const std::pair<qint64, QByteArray> &suma) const;

    // The file `nombre` is about to hold `bytes`, written for `clave`: said
    // in the record's journal before the file takes its name, so that a
    // reading killed before it keeps the record still has the file told
    // as that item's by its bytes.
    void prometer(const QString &nombre, QByteArrayView clave, QByteArrayView bytes);

    // The file `nombre` now holds `bytes`, written for `clave`. With
    // `utf8ComoQuedo`, given only for bytes the caller found all UTF-8, the
    // file as those bytes left it: the record then keeps its time
    // (Escrito::modificadoUtf8).
    void anotar(const QString &nombre, QByteArrayView clave, QByteArrayView bytes,
                const struct stat *utf8ComoQuedo = nullptr);
    // The same for a file written from elsewhere (a copy): its bytes are
    // hashed as they stand under `nombre` now. Nothing is kept when the file
    // cannot be read.
    void anotarFichero(const QString &nombre, QByteArrayView clave);
    // The same, its size and hash known already (those of what it was
    // copied from).
    void anotarFichero(const QString &nombre, QByteArrayView clave, const std::pair<qint64, QByteArray> &suma);

    // Puts the record in the folder, whole and in one step, when anything
    // changed since it was read, with what a killed reading's journal says
    // of files that still hold those bytes; then the journal goes. False
    // when the record could not be written.
    bool guardar();

    // The size and SHA-256 of the regular file at `ruta`, read a piece at a
    // time; none when it is no regular file or cannot be read whole.
    static std::optional<std::pair<qint64, QByteArray>> sumaDe(const QString &ruta);
    // Whether the regular files at `a` and `b` hold the same bytes.
    static bool mismosBytes(const QString &a, const QString &b);

    // The record's bytes for `escritos` in the folder known as `lugar`, and
    // what a reading takes from such bytes (none when they are not a whole
    // record of `lugar`): the two halves of the file's format.
    static QByteArray formar(const QString &lugar, const QHash<QString, Escrito> &escritos);
    static std::optional<QHash<QString, Escrito>> leer(QByteArrayView bytes, const QString &lugar);
    // How a folder is known in its record: its path from the device's folder
    // (the one that holds "Mis datos") down, so that the record holds for
    // the folder wherever the device's folder is copied, and for no other.
    static QString lugarDe(const QString &carpeta);

    static inline const QString kNombre = QStringLiteral(".brezal-registro");
    static inline const QString kDiario = QStringLiteral(".brezal-registro-diario");
    // Far above a record of a person's hundreds of thousands of files.
    static constexpr qint64 kTope = qint64(256) << 20;
    // Longer names or keys are none of ours.
    static constexpr quint32 kLargoMaximo = 64 * 1024;

    RegistroDeEscritos(const RegistroDeEscritos &) = delete;
    RegistroDeEscritos &operator=(const RegistroDeEscritos &) = delete;
    ~RegistroDeEscritos();

private:
    void leerDiario();
    std::optional<std::pair<qint64, QByteArray>> sumaEn(const QString &nombre) const;

    QString carpeta;
    QString lugar;
    QHash<QString, Escrito> escritos;
    // What a journal says files were about to hold, by file.
    QMultiHash<QString, Escrito> prometidos;
    // What intacto() found of each file in this reading: a large file is
    // read once.
    mutable QHash<QString, bool> vistos;
    bool fiable = false;
    bool cambiado = false;
    bool conDiario = false;
    static constexpr int kSinDiario = -2;
    int diario = -1;   // the journal open for this reading; kSinDiario: given up
};
