#pragma once

#include <QUrl>

// One media file on the computer, as the large viewer shows it.
struct MedioArchivo
{
    QUrl ruta;
    bool esImagen = false;
    bool esVideo = false;
    bool esAudio = false;
    qint64 bytes = 0;
};
