#pragma once

#include <QString>
#include <QUuid>

// One chat partner of the statistics page's ranking: the chat file's name
// without its extension, and the message lines with that partner.
struct TopContacto
{
    TopContacto() = default;
    TopContacto(QString nombre, int mensajes)
        : id(QUuid::createUuid()), nombre(std::move(nombre)), mensajes(mensajes)
    {
    }

    QUuid id;
    QString nombre;
    int mensajes = 0;
};
