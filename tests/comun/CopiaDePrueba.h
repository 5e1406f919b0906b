#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Small real SQLite databases with the tables the backup readers read, built
// by each test inside an unpacked-backup folder of its own.
namespace CopiaDePrueba {

// The tables each reader queries, as iOS lays them out (only the columns read).
extern const QStringList kMensajes;      // sms.db
extern const QStringList kWhatsApp;      // ChatStorage.sqlite
extern const QStringList kContactos;     // AddressBook.sqlitedb
extern const QStringList kAgenda;        // AddressBook.sqlitedb, with the note
extern const QStringList kFotosAgenda;   // AddressBookImages.sqlitedb
extern const QStringList kLlamadas;      // CallHistory.storedata
extern const QStringList kNotas;         // NoteStore.sqlite
extern const QStringList kCalendario;    // Calendar.sqlitedb
extern const QStringList kRecordatorios;  // Data-<id>.sqlite of the Reminders app (iOS 14 and later)
extern const QStringList kHistorial;     // History.db
extern const QStringList kMarcadores;    // Bookmarks.db
extern const QStringList kSalud;         // healthdb_secure.sqlite
extern const QStringList kBuzon;         // voicemail.db

// Creates the database at `ruta` (and its folder) with the statements run in
// order. Fails the calling test when a statement fails.
bool crear(const QString &ruta, const QStringList &sentencias);

// As crear, in write-ahead-log mode, with `enElWal` left only in the "-wal"
// file: the main file holds only what `sentencias` wrote.
bool crearConWal(const QString &ruta, const QStringList &sentencias, const QStringList &enElWal);

// The rows of a query on the file as it is, for checks; values as text.
QList<QStringList> leer(const QString &ruta, const QString &consulta);

// Extracted dates are written in the local time zone: the tests fix it to
// Madrid's, where 726000000 is 03/01/2024 19:40 and 741600000 is 02/07/2024 10:00.
void horaDeMadrid();

// A file with the given bytes, its folder created.
bool fichero(const QString &ruta, const QByteArray &bytes = QByteArrayLiteral("x"));

// The Status.plist an iPhone writes into its backup folder (XML form), with
// this SnapshotState ("finished" once a backup is whole) and Date (none for an
// invalid date).
QByteArray estado(const QString &instantanea, const QDateTime &fecha);

// A backup folder of `ficheros` files of `bytes` each, kept as iOS keeps them
// (a folder per first two characters of a 40-character name), with a
// catalogue "Manifest.db" of `catalogo` bytes and its "Info.plist".
bool copiaDeMuchos(const QString &carpeta, int ficheros, qsizetype bytes, qsizetype catalogo);

// Writes the backup into `destino` as decrypting it does: every folder and
// file anew, each file written whole (a sparse one too), and two more copies
// of the catalogue in the tools' temporary folder "<destino>/.tmp". False
// when a write fails (a full disk).
bool escribirComoAlDescifrar(const QString &copia, const QString &destino);

// What the tree below `carpeta`, itself included, takes on its disk (du).
qint64 ocupado(const QString &carpeta);

// A file that reads as a gigabyte larger than the room left where backups are
// unpacked, taking none itself (all hole): a backup too large to open.
bool mayorQueElSitioLibre(const QString &ruta);

}
