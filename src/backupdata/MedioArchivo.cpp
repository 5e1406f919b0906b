/*
 * Decides by the last extension alone, in lower case, whether a path is an image, video or audio,
 * without opening the file.
 */
#include "backupdata/MedioArchivo.h"

#include <QFileInfo>
#include <QSet>

std::optional<MedioArchivo> MedioArchivo::porNombre(const QString &ruta, qint64 bytes)
{
    static const QSet<QString> imagenes{"jpg", "jpeg", "png", "heic", "gif", "webp"};
    static const QSet<QString> videos{"mov", "mp4", "m4v", "3gp"};
    static const QSet<QString> audios{"m4a", "opus", "wav", "mp3", "aac", "caf", "amr", "ogg"};
    const QString ext = QFileInfo(ruta).suffix().toLower();
    MedioArchivo m{QUrl::fromLocalFile(ruta), imagenes.contains(ext), videos.contains(ext), audios.contains(ext),
                   qMax<qint64>(0, bytes)};
    // The sets share no extension, so at most one flag is set.
    if (!m.esImagen && !m.esVideo && !m.esAudio)
        return std::nullopt;
    return m;
}
