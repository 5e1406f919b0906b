#pragma once

#include "backupdata/contacts/Contacto.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// The contacts of an unpacked backup and their export. Stateless and
// synchronous: each call opens and closes its own database, so any thread
// may run them (never the GUI thread: they read the person's data).
namespace Extraccion {

// The contacts of the first "AddressBook.sqlitedb" found under `desde`,
// ordered by display name as the person's locale orders text, ignoring
// case (ties keep last name, then first name). Empty on any problem; where
// the address book is there but cannot be opened or read, `porQueNo` (when
// given) receives why, in the person's words.
QList<Contacto> leerContactos(const QString &desde, QString *porQueNo = nullptr);

// The photo of each contact id from the first "AddressBookImages.sqlitedb"
// under `desde`, as the stored bytes: the full-size image when there is
// one, else the thumbnail. Empty on any problem.
QMap<qint64, QByteArray> fotosDeContactos(const QString &desde);

// The exported files' whole text. The vCard is 3.0: every value escaped
// (backslash, ";", ",", line breaks), lines ended by CR LF and folded past
// 75 bytes. The CSV separates with ";", ends lines with LF and quotes a
// field holding ";", a quote or a line break.
QByteArray textoVCard(const QList<Contacto> &contactos);
QByteArray textoContactosCSV(const QList<Contacto> &contactos);

// Write the file atomically (its folder created, any older file replaced,
// readable by its owner alone). False when it was not written; no half file
// is then left behind.
bool guardarVCard(const QList<Contacto> &contactos, const QString &en);
bool guardarContactosCSV(const QList<Contacto> &contactos, const QString &en);

}
