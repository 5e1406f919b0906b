#pragma once

#include "backupdata/BaseDeDatos.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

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

// Where the private copies of the databases live while they are read.
QString carpetaDeCopias();

// Opens a private copy of the database with its "-wal" and "-shm", so that
// rows still in the write-ahead log are read and nothing is written beside
// the unpacked file. When no copy can be made or opened, opens the file in
// place, read-only and immutable. Not open when neither works.
BaseDeDatos abrirPublico(const QString &ruta);
BaseDeDatos abrirDirecto(const QString &ruta);

// Steps the query and hands each row to `fila` (values as text: NULL is the
// empty text, numbers as SQLite writes them, bytes that are not UTF-8 become
// U+FFFD). `parametros` are bound as texts to ?1, ?2…; anything that comes from
// outside goes there, never into the query's text. A query that cannot be
// prepared gives no row; one that fails half-way ends where it failed. `fila`
// returns false to stop early. Gives the number of rows handed over.
qint64 recorrerFilas(const BaseDeDatos &base, const QString &consulta, const QStringList &parametros,
                     const std::function<bool(const Fila &)> &fila);
QList<Fila> filasPublicas(const BaseDeDatos &base, const QString &consulta, const QStringList &parametros = {});

// A date as iOS stores it (seconds, or nanoseconds above 1e12, since
// 1 January 2001 UTC) as "dd/MM/yyyy HH:mm" in the local time zone. Empty for a
// text that is not a plain decimal number, for 0 and below, for infinities
// and NaN, and for instants outside the years 1 to 9999.
QString fechaApplePublica(QStringView texto);

// Writes the text as UTF-8 (no byte-order mark) atomically in place of the
// file, creating its folder; the file is the person's alone (0600). False when
// it was not written; the old file, if any, then stays whole.
bool escribirPublico(const QString &texto, const QString &fichero);
// The same for bytes as they are; `porque`, when given, receives the reason
// of a failure as the system words it.
bool escribirBytes(const QByteArray &bytes, const QString &fichero, QString *porque = nullptr);

// Copies a regular file of the backup over `a` (which is deleted first).
// False when `desde` is a link or not a file, or the copy failed.
bool copiarEncima(const QString &desde, const QString &a);
// Copies the tree below `desde` into `a`, folders and names unchanged;
// links are left out. Gives the number of files copied.
qint64 copiarCarpeta(const QString &desde, const QString &a);

}
