#pragma once

#include "ui/TopContacto.h"

#include <QList>
#include <QtGlobal>

// What of one iPhone is already kept on the computer, as counted from the
// files themselves. The default record counts nothing.
struct ResumenDatos
{
    ResumenDatos() = default;
    ResumenDatos(int fotos, int videos, int chats, int mensajes, int notas, int contactos, int citas,
                 qint64 bytesTotales, QList<TopContacto> top)
        : fotos(fotos), videos(videos), chats(chats), mensajes(mensajes), notas(notas), contactos(contactos),
          citas(citas), bytesTotales(bytesTotales), top(std::move(top))
    {
    }

    int fotos = 0;
    int videos = 0;
    int chats = 0;
    int mensajes = 0;
    int notas = 0;
    int contactos = 0;
    int citas = 0;
    qint64 bytesTotales = 0;
    // At most six partners, most messages first.
    QList<TopContacto> top;
};
