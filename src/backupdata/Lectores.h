#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class BaseDeDatos;

// The readers of an extraction. Each takes the unpacked backup (`desde`) and
// the "Mis datos" folder (`a`), writes its files there and gives one summary
// line for the task's log, or none when it found nothing (its older files then
// stay as they were). A file that could not be written is not counted.
namespace Extraccion {

using Lector = std::optional<QString> (*)(const QString &desde, const QString &a);

// Messages and WhatsApp chats, one text file per chat key.
std::optional<QString> mensajes(const QString &desde, const QString &a);
// Chats, and a copy of WhatsApp's media; one or two lines in one text.
std::optional<QString> whatsapp(const QString &desde, const QString &a);

std::optional<QString> contactos(const QString &desde, const QString &a);
std::optional<QString> llamadas(const QString &desde, const QString &a);
std::optional<QString> notas(const QString &desde, const QString &a);
std::optional<QString> calendario(const QString &desde, const QString &a);
std::optional<QString> recordatorios(const QString &desde, const QString &a);
// The reminders of the stores iOS 13 and later keep apart from the calendar,
// every store's rows in the reminders file's order: title, done ("1" or "0"),
// due date as stored, notes. None when the backup has no such store or none
// could be read.
std::optional<QList<QStringList>> recordatoriosDeIOS13(const QString &desde);
std::optional<QString> safari(const QString &desde, const QString &a);
std::optional<QString> salud(const QString &desde, const QString &a);

std::optional<QString> notasDeVoz(const QString &desde, const QString &a);
std::optional<QString> buzonDeVoz(const QString &desde, const QString &a);

// "Mis conversaciones.html" from the chat files already in the data folder.
std::optional<QString> chatsEnPagina(const QString &datos);

// The eleven readers in the order an extraction runs them; the conversations
// page goes after them, since it reads what the first two wrote.
QList<Lector> lectores();
// Tests that must hold the reading stage at a known point put their own
// readers in place of the eleven; none puts them back.
void ponerLectores(const std::optional<QList<Lector>> &otros);

// A Health sample type's name by its stored code.
QString nombreDeMedicion(const QString &codigo);

}
