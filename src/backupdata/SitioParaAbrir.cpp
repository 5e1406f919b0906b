#include "backupdata/Extraccion.h"

#include "core/Formato.h"
#include "platform/Entorno.h"
#include "platform/TrabajoEnDisco.h"

#include <QFile>
#include <QFileInfo>

#include <ftw.h>
#include <functional>
#include <cstring>
#include <string>
#include <string_view>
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

// Goes through the tree of the backup kept in `copia`, `cada` called with
// each entry below it (path, state, nftw's type and place). The backup's
// folder may be a link to another disk; what is below it is not followed,
// as the tools that copy it do not.
void recorrer(const QString &copia, const std::function<void(const char *, const struct stat &, int, const FTW &)> &cada)
{
    // nftw hands no context to its callback.
    static thread_local const std::function<void(const char *, const struct stat &, int, const FTW &)> *actual = nullptr;
    const QString raiz = QFileInfo(copia).canonicalFilePath();
    if (raiz.isEmpty())
        return;
    actual = &cada;
    ::nftw(QFile::encodeName(raiz).constData(),
           [](const char *ruta, const struct stat *st, int tipo, struct FTW *donde) {
               if (donde->level > 0 && tipo != FTW_NS)
                   (*actual)(ruta, *st, tipo, *donde);
               return 0;
           },
           32, FTW_PHYS);
    actual = nullptr;
}

} // namespace

qint64 sitioParaAbrir(const QString &copia, qint64 bloque)
{
    bloque = qMax<qint64>(bloque, 512);
    // The folders the copy goes into: the run's own, and its tools' temporary one.
    qint64 total = 2 * bloque;
    recorrer(copia, [&](const char *ruta, const struct stat &st, int, const FTW &donde) {
        // Links, devices and pipes are not copied.
        if (!(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            return;
        const qint64 ocupa = ocupara(st, bloque);
        total += ocupa;
        if (donde.level == 1 && S_ISREG(st.st_mode) && qstrcmp(ruta + donde.base, kCatalogo) == 0)
            total += kCopiasDelCatalogo * ocupa;
    });
    return total;
}

qint64 sitioParaRevisar(const QString &copia, qint64 bloque)
{
    bloque = qMax<qint64>(bloque, 512);
    qint64 total = 0;
    recorrer(copia, [&](const char *ruta, const struct stat &st, int tipo, const FTW &donde) {
        const std::string_view nombre(ruta + donde.base);
        if (tipo != FTW_F || !S_ISREG(st.st_mode) || nombre.size() <= 4 || !nombre.ends_with("-wal"))
            return;
        // The database the log goes with, as mvt opens it (links followed):
        // a folder of its own, the database, the log and its index when
        // there is one.
        const std::string base(ruta, std::strlen(ruta) - 4);
        struct stat bd {};
        if (::stat(base.c_str(), &bd) != 0 || !S_ISREG(bd.st_mode))
            return;
        total += bloque + ocupara(bd, bloque) + ocupara(st, bloque);
        struct stat indice {};
        if (::stat((base + "-shm").c_str(), &indice) == 0 && S_ISREG(indice.st_mode))
            total += ocupara(indice, bloque);
    });
    return total;
}

namespace {

// Whether the disk that backups are unpacked on has `necesario(bloque)`
// free, measured once what killed runs left there has gone; `que` names
// what it is for in the sentence that says how much is needed.
template<typename Necesario>
std::optional<QString> faltaSitio(Necesario &&necesario, const char *que)
{
    // Leftovers first, so that the room they take counts as free.
    CarpetaDeTrabajo::limpiarRestos();
    const auto disco = CarpetaDeTrabajo::disco();
    if (!disco)
        return std::nullopt;
    const qint64 hace = necesario(disco->bloque);
    if (disco->libre >= hace)
        return std::nullopt;
    return QStringLiteral("No hay sitio en el disco para %1 la copia: hacen falta %2 libres en %3 y solo quedan "
                          "%4. Haz sitio y vuelve a empezar.")
        .arg(QLatin1String(que), Formato::tamano(hace), Formato::rutaCorta(Entorno::temporalEnDisco()),
             Formato::tamano(disco->libre));
}

} // namespace

std::optional<QString> faltaSitioParaAbrir(const QString &copia)
{
    return faltaSitio([&copia](qint64 bloque) { return sitioParaAbrir(copia, bloque); }, "abrir");
}

std::optional<QString> faltaSitioParaRevisar(const QString &copia, bool descifrando)
{
    return faltaSitio(
        [&copia, descifrando](qint64 bloque) {
            // Without decrypting, the run's folder and its tools' temporary one.
            const qint64 antes = descifrando ? sitioParaAbrir(copia, bloque) : 2 * qMax<qint64>(bloque, 512);
            return antes + sitioParaRevisar(copia, bloque);
        },
        descifrando ? "abrir" : "revisar");
}

} // namespace Extraccion
