#pragma once

#include "backupdata/BaseDeDatos.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

class RegistroDeEscritos;

// Reading an unpacked backup: finding its files by name, opening its SQLite
// databases without changing them, reading rows as texts, the dates it stores
// and writing the extracted files. Stateless; safe on any thread.
namespace Extraccion {

using Fila = QStringList;

// Every path below `dentro` (files and folders, hidden ones included) whose
// last component is exactly `nombre`, in the order the walk meets them.
// Links are neither returned nor followed: the backup's data cannot lead out
// of its folder.
QStringList buscar(const QString &nombre, const QString &dentro);
std::optional<QString> buscarPublico(const QString &nombre, const QString &dentro);
// The database `nombre` an app keeps: at the first of `dondeIOS` (paths below
// `dentro` where iOS keeps that app's store) that is a regular file lying
// inside `dentro` once links are resolved; else the first one found by name,
// in the order of their paths, so that the choice never depends on the order
// in which the file system lists folders.
std::optional<QString> buscarBase(const QString &nombre, const QString &dentro, const QStringList &dondeIOS);
// The folder `relativa` below `dentro`, when it is one and lies inside
// `dentro` once every link on the way is resolved.
std::optional<QString> carpetaDentro(const QString &dentro, const QString &relativa);

// What the run that reads wants to know while its readers work, and what they
// could not do. A thread that reads for a run sets one up with `ConVigia`;
// without one the readers run to their end and say nothing.
struct Vigia
{
    std::shared_ptr<std::atomic<bool>> seguir = std::make_shared<std::atomic<bool>>(true);
    QStringList avisos;          // for the task's log
    int basesSinCambios = 0;     // databases read without their write-ahead log
};
class ConVigia
{
public:
    explicit ConVigia(Vigia &vigia);
    ~ConVigia();
    ConVigia(const ConVigia &) = delete;
    ConVigia &operator=(const ConVigia &) = delete;

private:
    Vigia *anterior;
};
// False once the run this thread reads for has been cancelled: readers,
// queries and copies stop at their next step.
bool seguir();
// A line for the task's log from the reader at work.
void avisar(const QString &linea);
// While it lives, a cancel of the run this thread reads for interrupts the
// statement stepping on `base`.
class Interrumpible
{
public:
    explicit Interrumpible(const BaseDeDatos &base);
    ~Interrumpible();
    Interrumpible(const Interrumpible &) = delete;
    Interrumpible &operator=(const Interrumpible &) = delete;

private:
    const BaseDeDatos &base;
};

// Where the private copies of the databases live while they are read: each
// opening holds a work folder of its own below it.
QString carpetaDeCopias();

// What unpacking or decrypting the backup kept in `copia` takes on a disk
// of blocks of `bloque` bytes: every file and folder of it written anew, in
// whole blocks, and the copies of its catalogue that the tools make on the
// way. Takes as long as the backup is large.
qint64 sitioParaAbrir(const QString &copia, qint64 bloque);
// Whether the disk that backups are unpacked on has room for that, measured
// once what killed runs left there has gone: none when it fits or the system
// does not say, else the sentence that says how much is needed. Worker
// thread only, and before the unpacking starts.
std::optional<QString> faltaSitioParaAbrir(const QString &copia);
// What mvt's check of the backup kept in `copia` takes on that disk for its
// copies of the backup's databases: each one with a write-ahead log beside
// it ("-wal") is copied whole, with the log and its index ("-shm"), into a
// folder of its own in the tool's temporary folder, as it is read. Takes as
// long as the backup is large.
qint64 sitioParaRevisar(const QString &copia, qint64 bloque);
// The same as faltaSitioParaAbrir() for mvt's check of the backup: the
// copies of its databases, and the decrypted backup first `descifrando`.
std::optional<QString> faltaSitioParaRevisar(const QString &copia, bool descifrando);

// Opens a private copy of the database with its "-wal" and "-shm", so that
// rows still in the write-ahead log are read and nothing is written beside
// the unpacked file. When no copy can be made or opened, opens the file in
// place, read-only and immutable. Not open when neither works. A database
// whose write-ahead log could not be read with it is told to the run's
// watcher, since rows that live only there are then missing.
BaseDeDatos abrirPublico(const QString &ruta);
BaseDeDatos abrirDirecto(const QString &ruta);

// Steps the query and hands each row to `fila` (values as text: NULL is the
// empty text, numbers as SQLite writes them, bytes that are not UTF-8 become
// U+FFFD). `parametros` are bound as texts to ?1, ?2…; anything that comes from
// outside goes there, never into the query's text. A query that cannot be
// prepared gives no row; one that fails half-way ends where it failed. `fila`
// returns false to stop early. Gives the number of rows handed over.
// `fallo`, when given, receives why a query gave nothing at all (empty when it
// ran), in the words of porQueNoSeLee.
qint64 recorrerFilas(const BaseDeDatos &base, const QString &consulta, const QStringList &parametros,
                     const std::function<bool(const Fila &)> &fila, QString *fallo = nullptr);
QList<Fila> filasPublicas(const BaseDeDatos &base, const QString &consulta, const QStringList &parametros = {});

// Whether the database has the table, or the table that column. A column
// that older or newer iOS versions lack is read through columnaOpcional:
// `alias.columna` when it is there, else NULL, which every reader takes as
// empty, so that one missing column never costs the whole database.
bool hayTabla(const BaseDeDatos &base, const char *tabla);
bool hayColumna(const BaseDeDatos &base, const char *tabla, const char *columna);
QByteArray columnaOpcional(const BaseDeDatos &base, const char *tabla, const char *alias, const char *columna);
// Why the last statement on the database failed, in the person's words.
QString porQueNoSeLee(const BaseDeDatos &base);
// Tells the run that a database was found but could not be read, so that its
// absence from the summary has a reason: "No pude leer sms.db: …".
void noPudeLeer(const QString &ruta, const QString &porque);

// Names as the log gives them: each in «», joined by commas; past the
// first ten, how many more ("… y 3 más"). enumerados() the same without «».
QString nombrados(const QStringList &nombres);
QString enumerados(const QStringList &dichos);
// What a reader could not save, and why (the first reason met), told to the
// run in one line, as the chats say it: "No pude guardar la conversación
// «Ana»: …." for one item, "No pude guardar 3 conversaciones (…): «Ana»,
// «Bea», «Eva»." for more. `uno` names one item with its article ("la
// conversación"), `varios` the plural ("conversaciones"). Nothing when the
// run was cancelled, which says so itself.
struct NoGuardados
{
    QStringList nombres;
    QString porque;
    void anotar(const QString &nombre, const QString &motivo);
    void decir(const QString &uno, const QString &varios) const;
};

// A date as iOS stores it (seconds, or nanoseconds above 1e12, since
// 1 January 2001 UTC) as "dd/MM/yyyy HH:mm" in the local time zone. Empty for a
// text that is not a plain decimal number, for 0 and below, for infinities
// and NaN, and for instants outside the years 1 to 9999.
QString fechaApplePublica(QStringView texto);
// The day of an all-day date, "dd/MM/yyyy": iOS keeps such a date floating,
// at 00:00 UTC of its day, so the day is read in UTC and is the same in every
// time zone. Empty where fechaApplePublica is.
QString diaApplePublico(QStringView texto);

// Writes the text as UTF-8 (no byte-order mark) atomically in place of the
// file, creating its folder; the file is the person's alone (0600). False when
// it was not written; the old file, if any, then stays whole.
bool escribirPublico(const QString &texto, const QString &fichero);
// The same for bytes as they are; `porque`, when given, receives the reason
// of a failure as the system words it, and `comoQuedo` what
// EscritorPublico::comoQuedo() tells of the file written.
// `marca`, when given, is kept with the file where its file system keeps
// such marks (marcaDe() reads it back).
bool escribirBytes(const QByteArray &bytes, const QString &fichero, QString *porque = nullptr,
                   std::optional<struct stat> *comoQuedo = nullptr, QByteArrayView marca = {});
// What a file's name, its mark and the disk it is on tell of it:
// NombresEnDisco.h.


// Whether a file name is that of a file the writers above keep beside its
// target while they write it: what a run killed half-way leaves.
bool esAMedias(QStringView nombre);
// Such a name: this, then six letters or digits (mkstemp's); or five and
// kRehusadoPorFat, the form comoNombra tries.
inline constexpr char kPrefijoAMedias[] = ".zurano-";
inline constexpr qsizetype kLargoAMedias = 8 + 6;
inline constexpr char kRehusadoPorFat = ':';

// Writes a file as escribirPublico does, a piece at a time, so that a file of
// hundreds of megabytes is never whole in memory: the pieces go into a new
// file beside the target, which takes the target's place only when
// `terminar` succeeds; a writer dropped before that leaves nothing behind.
class EscritorPublico
{
public:
    explicit EscritorPublico(const QString &fichero);
    ~EscritorPublico();
    EscritorPublico(const EscritorPublico &) = delete;
    EscritorPublico &operator=(const EscritorPublico &) = delete;

    // Text, written as UTF-8 as escribirPublico writes it: a character split
    // between two calls is whole in the file.
    void escribir(QStringView texto);
    void escribir(QByteArrayView bytes);
    // Keeps `marca` with the file, where its file system keeps such marks.
    void marcar(QByteArrayView marca);
    // False when anything failed; `porque`, when given, then says why.
    bool terminar(QString *porque = nullptr);
    // After a terminar() that succeeded, the file as it stands under its
    // name, when that is provably the file written: the same inode, as long
    // as what was written, and unchanged since the last write of ours. None
    // otherwise.
    std::optional<struct stat> comoQuedo() const;

private:
    struct Datos;
    std::unique_ptr<Datos> d;
};

// Copies a regular file of the backup over `a`, which it replaces whole in
// one step; the copy is the person's alone (0600). False when `desde` is a
// link or not a file, the copy failed (the earlier file at `a`, if any, then
// stays as it was) or the run was cancelled; `porque`, when given, receives
// the reason of a failure.
bool copiarEncima(const QString &desde, const QString &a, QString *porque = nullptr);
// Copies the file `desde`, the item `clave` of the backup, over `a`, known
// to `registro` (the record of the folder it goes into) as `enRegistro`,
// unless `a` holds those very bytes already as that item's. False when it
// could not (copiarEncima), with the reason in `porque` when given.
bool copiarDeUnItem(RegistroDeEscritos &registro, const QString &desde, const QString &a, const QString &enRegistro,
                    QByteArrayView clave, QString *porque = nullptr);
// Copies the tree below `desde` into `a`, folders (0700) and names as
// NombresEn::paraCopia gives them (unchanged where the disk takes them);
// links are left out. Gives the number of files copied; each file not
// copied goes into `noGuardados`, when given, by its path below `desde`.
// `registro`: the record of `a` when the caller read it already.
qint64 copiarCarpeta(const QString &desde, const QString &a, NoGuardados *noGuardados = nullptr,
                     RegistroDeEscritos *registro = nullptr);
// Every file of the tree below `desde` into `noGuardados`, by its path below
// it after `relativa`, for `porque`: a copy of it that could not start.
void anotarCarpeta(const QString &desde, const QString &porque, NoGuardados &noGuardados,
                   const QString &relativa = {});
// Creates the folder and the folders above it that are missing, each the
// person's alone (0700): the names below it are phone numbers and addresses.
// `porque`, when given, receives the reason of a failure.
bool crearCarpeta(const QString &carpeta, QString *porque = nullptr);

// The text of a message kept only as an archived attributed string (the
// "attributedBody" column of iOS 16 and later): the NSString's UTF-8 bytes.
// Empty when the bytes hold no such string.
QByteArray textoArchivado(const QByteArray &archivo);

// The extracted date text of a stored date written at `destino` (16
// characters); false, and nothing written, where fechaApplePublica gives the
// empty text.
bool fechaAppleEn(double valor, char *destino);

}
