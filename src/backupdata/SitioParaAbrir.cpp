#include "backupdata/Extraccion.h"

#include "core/Formato.h"
#include "platform/Entorno.h"
#include "platform/TrabajoEnDisco.h"

#include <QDir>
#include <QDirIterator>

namespace Extraccion {

namespace {

qint64 tamanoDe(const QString &carpeta)
{
    qint64 total = 0;
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

std::optional<QString> faltaSitioParaAbrir(const QString &copia)
{
    // Leftovers first, so that the room they take counts as free.
    CarpetaDeTrabajo::limpiarRestos();
    const auto libre = CarpetaDeTrabajo::libre();
    if (!libre)
        return std::nullopt;
    const qint64 necesario = tamanoDe(copia);
    if (*libre >= necesario)
        return std::nullopt;
    return QStringLiteral("No hay sitio en el disco para abrir la copia: hacen falta %1 libres en %2 y solo quedan "
                          "%3. Haz sitio y vuelve a empezar.")
        .arg(Formato::tamano(necesario), Formato::rutaCorta(Entorno::temporalEnDisco()), Formato::tamano(*libre));
}

} // namespace Extraccion
