#pragma once

#include "backupdata/RegistroDeEscritos.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// A folder's record of what a reading wrote there as the version before
// wrote it, which kept no times: such records stand in people's folders.
QByteArray registroAnterior(const QString &lugar, const QHash<QString, RegistroDeEscritos::Escrito> &escritos);
