#pragma once

#include "photoanalysis/FichaFoto.h"

#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class BusquedaEnBytes;
class FotosPlegadas;
namespace Texto {
class Busqueda;
}

// The records of a photo index gone through as its bytes are read, a piece
// at a time, without building a QJsonObject or a FichaFoto for each: only a
// record a search finds is decoded, and nothing is kept. Tens of thousands
// of records made into objects cost a first search far more than reading
// them, most of it in memory the process touches for the first time.
//
// The index is outside input. A record in the plain form the analysis
// writes is read here, every byte checked (strict UTF-8, the escapes JSON
// has); any other (an escape or a character this reading leaves to Qt, a key
// unknown or repeated, a number that is not a plain integer) is parsed by Qt
// on its own, as JsonPorPartes would, and a file that is not plainly an array
// of objects is read the old way whole. The records, and the refusal of all
// of them for one damaged record, are always those of FichaFoto::desdeJson
// over JsonPorPartes::elementos.
namespace FichasEnBytes {

// A string of the text: its bytes between the quotes, and whether it has
// escapes (without, those bytes are its UTF-8 as they are).
struct Cadena
{
    const char *desde = nullptr;
    qsizetype largo = 0;
    bool escapada = false;
};

struct Registro
{
    Cadena ruta;
    Cadena texto;
    qint64 caras = 0;
    bool esDocumento = false;
};

// One record as it is read; valid only while it is being looked at.
class Vista
{
public:
    // The query is in the recognised text or in one of the labels.
    bool coincide(const Texto::Busqueda &b, const BusquedaEnBytes &enBytes) const;
    QString ruta() const;
    QStringList etiquetas() const;
    // The record whole, without its face print, which is never searched.
    FichaFoto ficha() const;
    // Where in the file its bytes lie, [desde, hasta): none (-1) for a
    // record of a file that had to be read whole.
    qint64 desde() const { return enFichero; }
    qint64 hasta() const { return finEnFichero; }

private:
    friend bool recorrer(QFile &, const std::function<bool(const Vista &)> &, const std::function<void()> &);
    friend bool leerEn(int, qint64, qint64, const std::function<void(const Vista &)> &);
    friend class ::FotosPlegadas;
    static QString decodificar(const Cadena &c);
    static bool esta(const Cadena &c, const Texto::Busqueda &b, const BusquedaEnBytes &enBytes);

    const FichaFoto *deQt = nullptr;   // a record parsed by Qt
    Registro registro;
    const std::vector<Cadena> *etiquetasLeidas = nullptr;
    qint64 enFichero = -1;
    qint64 finEnFichero = -1;
};

// Gives `cadaUna` each record of the index open as `f` (a regular file, read
// from its start), in order, until it answers false; the rest is still read
// through, as one damaged record anywhere makes none of them count. False
// then, and for a file that is no JSON array, larger than any index
// (FichaFoto::kTopeIndice) or that could not be read: what `cadaUna` was
// given is to be dropped. `deNuevo` is called when
// the records are to come again from the first (the file is read the old
// way after all): what was given until then is to be dropped too.
bool recorrer(QFile &f, const std::function<bool(const Vista &)> &cadaUna, const std::function<void()> &deNuevo);

// The one record that lies at [desde, hasta) of the index open as `fd`,
// read as recorrer() read it there, given to `cadaUna`. False when those
// bytes are no sound record (the file is not as it was read).
bool leerEn(int fd, qint64 desde, qint64 hasta, const std::function<void(const Vista &)> &cadaUna);

// The records of a whole index text through QJsonDocument, each on its own:
// none at all when one is damaged or the text is no JSON array.
QList<FichaFoto> leerConQt(QByteArrayView bytes);

}
