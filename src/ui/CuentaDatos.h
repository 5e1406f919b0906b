#pragma once

#include "ui/ResumenDatos.h"

#include <QString>

// The count behind the statistics page: photos and videos in the photo
// folder, chats, messages, notes, contacts (people, as the contacts page
// counts them) and events in the data folder, and
// the bytes of everything in the iPhone's folder. It reads the file system
// only, writes nothing and reports nothing: whatever cannot be read counts
// as nothing. It blocks until every folder is read, so it never runs on the
// GUI thread. Counts share only what they learnt of each chat file
// (RegistroDeChats::comun(), kept in the application's cache from one start
// to the next), so that a later one reads only the chats written or changed
// since.
namespace CuentaDatos {

ResumenDatos contar(const QString &datos, const QString &fotos, const QString &base);

// Records of the table `nombre` in the data folder (Texto::registrosCSV)
// less the header; 0 when it cannot be read as UTF-8.
int filas(const QString &datos, const QString &nombre);

inline constexpr int kCompanerosGuardados = 6;

}
