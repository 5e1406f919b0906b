#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One media file on the computer: what the browser lists and the large
// viewer shows. Exactly one kind is set when the browser's scan makes it.
struct MedioArchivo
{
    QUrl ruta;
    bool esImagen = false;
    bool esVideo = false;
    bool esAudio = false;
    qint64 bytes = 0;

    // The file's path: it names the file in the grid, the marks and the preview.
    QString id() const { return ruta.toLocalFile(); }

    bool operator==(const MedioArchivo &otro) const = default;

    // The kind by the name's extension, whatever its case; none for a name
    // that is no image, video or audio.
    static std::optional<MedioArchivo> porNombre(const QString &ruta, qint64 bytes = 0);
};
