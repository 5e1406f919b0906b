#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One message of a chat file, as read back from its line.
struct Mensaje
{
    QUuid id = QUuid::createUuid();
    bool mio = false;
    QString quien;
    QString cuando;
    QString texto;
};

// One chat file of a chat folder and, once read, its messages.
struct Conversacion
{
    QString nombre;   // the file name without its last extension
    QString fichero;  // the chat file's path
    QList<Mensaje> mensajes;
    bool cargada = false;

    const QString &id() const { return fichero; }

    // The ".txt" files directly inside `carpeta` (the extension's case
    // counts), ordered by name, none of them read yet. None when the folder
    // cannot be listed.
    static std::optional<QList<Conversacion>> listar(const QString &carpeta);

    // The messages of a chat file's text: a line that starts with "[" and
    // holds "]" starts a message, any other line continues the last one, and
    // empty lines and lines before the first message are dropped.
    static QList<Mensaje> leerMensajes(const QString &texto);
    // The file read as UTF-8 and split; none when it cannot be read or is not
    // UTF-8.
    static std::optional<QList<Mensaje>> leerFichero(const QString &fichero);

    // The chat as text for the clipboard: one "time sender: text" line per
    // message, "Yo" for the person's own.
    static QString comoTexto(const QList<Mensaje> &mensajes);
};
