#include "backupdata/Extraccion.h"

#include "core/Formato.h"
#include "platform/Entorno.h"
#include "platform/TrabajoEnDisco.h"

#include <QFile>
#include <QFileInfo>

#include <ftw.h>
#include <sys/stat.h>

namespace Extraccion {

namespace {

// The backup's file catalogue. Decrypting it leaves two copies of it in the
// tool's temporary folder (the backup library decrypts it once when it opens
// the backup and again when asked for it, and keeps both until it ends), and
// a third beside the decrypted files.
const char *const kCatalogo = "Manifest.db";
constexpr int kCopiasDelCatalogo = 2;

qint64 redondear(qint64 bytes, qint64 bloque)
{
    return (bytes + bloque - 1) / bloque * bloque;
}

// What a file or folder written anew takes: whole blocks of the disk it goes
// to, and never less than the original takes where it is (a folder of many
// entries, or a disk of larger blocks). A sparse original is written whole.
qint64 ocupara(const struct stat &st, qint64 bloque)
{
    const qint64 enUso = qint64(st.st_blocks) * 512;
    if (S_ISDIR(st.st_mode))
        return redondear(qMax(enUso, bloque), bloque);
    return redondear(qMax(qint64(st.st_size), enUso), bloque);
}

} // namespace

qint64 sitioParaAbrir(const QString &copia, qint64 bloque)
{
    struct Cuenta
    {
        qint64 bloque;
        qint64 total;
    };
    // nftw hands no context to its callback.
    static thread_local Cuenta *cuenta = nullptr;
    Cuenta esta{qMax<qint64>(bloque, 512), 0};
    cuenta = &esta;
    // The folders the copy goes into: the run's own, and its tools' temporary one.
    esta.total = 2 * esta.bloque;
    // The backup's folder may be a link to another disk; what is below it
    // is not followed, as the tools that copy it do not.
    const QString raiz = QFileInfo(copia).canonicalFilePath();
    if (raiz.isEmpty())
        return esta.total;
    ::nftw(QFile::encodeName(raiz).constData(),
           [](const char *ruta, const struct stat *st, int tipo, struct FTW *donde) {
               // Links, devices and pipes are not copied.
               if (donde->level == 0 || tipo == FTW_NS || !(S_ISREG(st->st_mode) || S_ISDIR(st->st_mode)))
                   return 0;
               const qint64 ocupa = ocupara(*st, cuenta->bloque);
               cuenta->total += ocupa;
               if (donde->level == 1 && S_ISREG(st->st_mode) && qstrcmp(ruta + donde->base, kCatalogo) == 0)
                   cuenta->total += kCopiasDelCatalogo * ocupa;
               return 0;
           },
           32, FTW_PHYS);
    cuenta = nullptr;
    return esta.total;
}

std::optional<QString> faltaSitioParaAbrir(const QString &copia)
{
    // Leftovers first, so that the room they take counts as free.
    CarpetaDeTrabajo::limpiarRestos();
    const auto disco = CarpetaDeTrabajo::disco();
    if (!disco)
        return std::nullopt;
    const qint64 necesario = sitioParaAbrir(copia, disco->bloque);
    if (disco->libre >= necesario)
        return std::nullopt;
    return QStringLiteral("No hay sitio en el disco para abrir la copia: hacen falta %1 libres en %2 y solo quedan "
                          "%3. Haz sitio y vuelve a empezar.")
        .arg(Formato::tamano(necesario), Formato::rutaCorta(Entorno::temporalEnDisco()), Formato::tamano(disco->libre));
}

} // namespace Extraccion
