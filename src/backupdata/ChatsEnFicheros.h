#pragma once

#include "backupdata/CarpetaRelevada.h"

#include <QByteArray>
#include <QSet>
#include <QString>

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

// The chat files of one reading, written into a fresh folder that takes the
// old one's place when the reading ends well: names made unique within the
// folder (and apart from what the person keeps there), and what was written.
class Escritor
{
public:
    explicit Escritor(const QString &carpeta);

    // False when the new folder could not be made; `porque` says why.
    bool listo(QString *porque) const;
    // One chat's file under the name made from its chat name; nothing for a
    // chat without messages.
    void escribir(const QByteArray &claveEnBytes, const QByteArray &texto, qint64 mensajes);
    // Puts the chats written in place of the earlier ones, when there are
    // some and every one was written: a reading that could not write them
    // all leaves the earlier chats as they were, not half of each.
    bool terminar();

    qint64 escritos = 0;
    qint64 chats = 0;

private:
    QString libre(const QString &nombre);

    CarpetaRelevada relevo;
    QSet<QString> usados;
    qint64 fallidos = 0;
};

}
