// A record put in its folder, apart from the rest of it: what reads
// records (the search does, for each folder of chats) links none of the
// readings' writers this takes.
#include "backupdata/RegistroDeEscritos.h"

#include "backupdata/Extraccion.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

bool RegistroDeEscritos::guardar()
{
    // What a killed reading's journal says of a file that still holds those
    // bytes, and this reading did not write again, is kept.
    for (auto p = prometidos.cbegin(); p != prometidos.cend(); ++p) {
        const Escrito *hay = escritos.contains(p.key()) ? &escritos[p.key()] : nullptr;
        if (hay && hay->clave == p->clave && hay->tamano == p->tamano && hay->suma == p->suma)
            continue;
        const auto suma = sumaEn(p.key());
        if (suma && suma->first == p->tamano && suma->second == p->suma) {
            escritos.insert(p.key(), *p);
            cambiado = true;
        }
    }
    // A record of another folder, or a damaged one, is written anew whole:
    // what it said was never taken.
    if (!cambiado && !conDiario && (fiable || escritos.isEmpty()))
        return true;
    // A file gone from the folder (the person deleted it) is no more ours.
    escritos.removeIf([this](const auto &e) {
        struct stat info {};
        return ::lstat(QFile::encodeName(carpeta + QLatin1Char('/') + e.key()).constData(), &info) != 0 && errno == ENOENT;
    });
    QString porque;
    if (!Extraccion::escribirBytes(formar(lugar, escritos), carpeta + QLatin1Char('/') + kNombre, &porque))
        return false;
    if (diario >= 0)
        ::close(diario);
    diario = -1;
    ::unlink(QFile::encodeName(carpeta + QLatin1Char('/') + kDiario).constData());
    prometidos.clear();
    conDiario = false;
    cambiado = false;
    fiable = true;
    return true;
}
