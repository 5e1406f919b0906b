#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace FichasEnBytes {
class Vista;
}

// What a search looks at in a photo index, kept from one search to the next
// so that a later one reads no file but the records it finds: each record's
// recognised text and labels, composed and with letter case folded as
// Texto::Busqueda compares them, one after another in one block of UTF-8,
// where in the file the record lies, for a hit to be read from there, and a
// hash of the name of the photo it names in the index's folder: a hit whose
// name that folder's listing lacks is told apart without reading its record.
// Built from the checked reading of the whole index, a record at a time,
// and kept in memory or written down for a later start (guardarEn(),
// cargar()); whoever keeps it answers for the file still being the one it
// was read from.
class FotosPlegadas
{
public:
    // What is kept at most; an index that would take more is read at each
    // search instead. Some ten times what 50,000 analysed photos take.
    static constexpr qsizetype kTope = 32 * 1024 * 1024;

    // For an index file of `tamanoIndice` bytes whose photos lie in
    // `carpeta` (none: no record's name is kept).
    explicit FotosPlegadas(qint64 tamanoIndice = 0, const QString &carpeta = QString());
    ~FotosPlegadas();
    FotosPlegadas(const FotosPlegadas &) = delete;
    FotosPlegadas &operator=(const FotosPlegadas &) = delete;

    // Adds the record being read, the next in the file. A record that cannot
    // be kept (one of a file read whole, which tells no position) or one
    // past kTope leaves nothing kept at all.
    void anadir(const FichasEnBytes::Vista &ficha);
    // Drops what was added: the records come again from the first.
    void descartar();
    // Gives back the room kept for more: all records are in.
    void ajustar();

    bool util() const { return entera; }
    qsizetype registros() const { return fichas.size(); }
    // Memory it takes, once ajustar() has given back the room unused.
    qsizetype bytes() const;

    // Gives `cadaUno` the number of each record the query is in (its text or
    // one of its labels, as Texto::Busqueda finds it), in order, until it
    // answers false. False when the query is one this form cannot answer
    // for (a NUL or half a surrogate pair in it): the file is to be read.
    bool buscar(const QString &consulta, const std::function<bool(qsizetype)> &cadaUno) const;

    // Writes the form to `fichero`, whole or not at all, followed by a
    // checksum, under `clave` (what tells the index it was read from, as it
    // was then): a later start searches it from there, without reading and
    // checking the whole index again. False when it could not be written.
    bool guardarEn(const QString &fichero, QByteArrayView clave) const;
    // The form guardarEn() left in `fichero` under `clave`, mapped from the
    // file as it lies (the system's cached pages, no copy): none when the
    // file holds another index's, is not one this class wrote or was
    // damaged since (its checksum or its layout), or is larger than any form.
    static std::shared_ptr<const FotosPlegadas> cargar(const QString &fichero, QByteArrayView clave);
    // Whether `fichero` holds a form under `clave`, by its header alone; when
    // it does, the system is asked to read the rest ahead, off the caller.
    static bool leerAntes(const QString &fichero, QByteArrayView clave);

    // Where record `i` lies in the file: [desde, hasta).
    qint64 desde(qsizetype i) const { return fichas.datos[i].desde; }
    qint64 hasta(qsizetype i) const { return qint64(fichas.datos[i].desde) + fichas.datos[i].largo; }
    // huellaDeNombre() of the name record `i`'s path has in the folder
    // given at the start (its bytes past that folder and a slash, as
    // QFile::encodeName() gives them); 0 when the path names no file
    // right in that folder.
    quint32 nombre(qsizetype i) const { return fichas.datos[i].nombre; }
    // The same for every process and start, equal for equal names (two
    // names may share it); 0 for none or one with a slash, which no file in
    // a folder has.
    static quint32 huellaDeNombre(QByteArrayView nombre);

private:
    // The bytes of the shortest record the analysis writes: with its keys
    // and no text at all.
    static constexpr qint64 kMenorRegistro = 64;

    // An index is never larger than FichaFoto::kTopeIndice (1 GiB): where a
    // record lies fits 32 bits, and the name's hash takes no more room.
    struct Ficha
    {
        quint32 desde;
        quint32 largo;    // of its bytes in the file
        quint32 inicio;   // of its text in `plegado`
        quint32 nombre;   // see nombre()
    };

    quint32 nombreDe(const FichasEnBytes::Vista &ficha) const;

    // Room of the system's own pages that grows and shrinks in place
    // (mremap, munmap): a copy would touch every page all over again.
    template <typename T>
    struct Bloque
    {
        T *datos = nullptr;
        qsizetype usados = 0;
        qsizetype capacidad = 0;

        qsizetype size() const { return usados; }
        void reservar(qsizetype n);
        // Room for `n` more.
        void crecer(qsizetype n);
        void ajustar();
        void soltar();
        // As QByteArray's, for the folding that writes into either.
        void resize(qsizetype n)
        {
            crecer(n - usados);
            usados = n;
        }
        void truncate(qsizetype n) { usados = std::min(usados, n); }
        T *data() { return datos; }
        void append(const T *desde, qsizetype n)
        {
            crecer(n);
            std::memcpy(datos + usados, desde, size_t(n) * sizeof(T));
            usados += n;
        }
        Bloque &operator+=(T c)
        {
            crecer(1);
            datos[usados++] = c;
            return *this;
        }
    };

    // Each record's strings, each ended by a NUL: a query without one never
    // runs from one into the next.
    Bloque<char> plegado;
    Bloque<Ficha> fichas;
    bool entera = true;
    // The photos' folder and a slash, as QFile::encodeName() gives it and as
    // a QString: a record's path is matched as its bytes stand where it has
    // no escapes, decoded where it has.
    QByteArray carpetaEnBytes;
    QString carpetaConBarra;
    // A form cargar() gave: both blocks lie in this mapping of its file.
    const void *mapa = nullptr;
    size_t largoMapa = 0;
};
