#pragma once

#include "backupdata/CarpetaRelevada.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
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

// The chat files of one reading, each written whole in place of its earlier
// file, under a name unique within the reading that nothing of the person's
// bears; every other file of the folder stays as it was. Each file written
// is known from then on to the chats' record (RegistroDeChats::comun()),
// which the reading keeps when it ends.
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
    // One chat's file under the name made from its chat name; nothing for a
    // chat without messages.
    void escribir(const QByteArray &claveEnBytes, const QByteArray &texto, qint64 mensajes);
    // Says in the log which chats could not be written, and which kept
    // their earlier file for want of a whole reading.
    void terminar();

    qint64 escritos = 0;
    qint64 chats = 0;

private:
    QString libre(const QString &nombre);
    void registrar(const struct stat &comoQuedo, const QString &fichero, const QByteArray &texto);

    CarpetaRelevada carpeta;
    QString destino;
    QSet<QString> usados;
    QStringList sinPoner;
    QStringList noGuardadas;
    QString porqueNoGuardadas;
    bool incompleta = false;
};

}
