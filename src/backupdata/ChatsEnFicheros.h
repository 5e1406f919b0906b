#pragma once

#include "backupdata/CarpetaRelevada.h"
#include "backupdata/Extraccion.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>

#include <optional>

struct sqlite3_stmt;

// The pieces every chat reader builds its files from: the lines' texts as
// the person will read them, and the writing of one reading's files.
namespace ChatsEnFicheros {

// Appends a stored text as the person will read it: bytes that are not UTF-8
// become U+FFFD, as everywhere else, and NUL bytes, which no text file or
// page should carry, are left out.
void anadirTexto(QByteArray &a, const char *bytes, qsizetype n);
// Appends a message's text with each attachment placeholder read as
// "(adjunto)", set apart from the words around it by a blank.
void anadirCuerpo(QByteArray &a, const char *bytes, qsizetype n);
// Appends the extracted date text of a stored date in `columna` (nothing
// for a missing or unusable one).
void anadirFecha(QByteArray &a, sqlite3_stmt *s, int columna);

// The chat files of one reading, each written whole in place of its earlier
// file, under a name unique within the reading, as the folder's file system
// takes names, that nothing of the person's or of another chat bears; every
// other file of the folder stays as it was. Each file written, or found
// already holding its text, is known from then on to the chats' record
// (RegistroDeChats::comun()), which the reading keeps when it ends, and to
// the folder's record of what was written (RegistroDeEscritos), which tells
// a search with no such record of files whose bytes were all UTF-8.
class Escritor
{
public:
    explicit Escritor(const QString &carpeta);

    // False when the folder cannot take chat files; `porque` says why.
    bool listo(QString *porque) const;
    // The rows were not read to the end (a damaged database): from here on a
    // chat's earlier file is replaced only by a text that holds it whole, for
    // the messages missing from this one may be in it.
    void aMedias() { incompleta = true; }
    // The chat names of every chat this reading will write: a name that
    // two of them make (two groups "Familia") is proven whose it is only by
    // what was written there, never by its lines.
    void conocer(const QList<QByteArray> &nombres);
    // One chat's file under the name made from its chat name; nothing for a
    // chat without messages. `marca` tells the chat from every other of the
    // folder in every reading (its key in the database); none: its name
    // does. A name an earlier reading wrote for another chat is never taken:
    // the chat keeps the name that is its own, or takes a new one.
    void escribir(const QByteArray &nombre, const QByteArray &texto, qint64 mensajes, QByteArrayView marca = {});
    // Says in the log which chats could not be written, and which kept
    // their earlier file for want of a whole reading; and leaves the folder's
    // record of what was written (RegistroDeEscritos).
    void terminar();

    qint64 escritos = 0;
    qint64 chats = 0;

private:
    QString libre(const QString &chat, QByteArrayView marca, const QByteArray &texto);
    bool compartido(const QString &chat, const QString &fichero);
    static std::optional<int> lineasSiUtf8(const QByteArray &texto);
    void registrar(const struct stat &comoQuedo, const QString &fichero, std::optional<int> lineas);

    CarpetaRelevada carpeta;
    QString destino;
    QStringList sinPoner;
    Extraccion::NoGuardados noGuardadas;
    QStringList apartadas;
    bool incompleta = false;
    // How many chats of the reading make each name (as the folder compares
    // names), with any number after it.
    QHash<QString, int> quienesHacen;
    QList<QByteArray> todos;
};

}
