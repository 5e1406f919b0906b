// The photo index as the search reads it, a piece at a time from its file:
// its records are those of Qt's parse of each, or none.
#include "Fichero.h"

#include "backupdata/search/FichasEnBytes.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    QFile f(comoFichero(datos, largo));
    if (!f.open(QIODevice::ReadOnly))
        __builtin_trap();
    QList<FichaFoto> leidas;
    QList<std::pair<qint64, qint64>> donde;
    const bool sano = FichasEnBytes::recorrer(
        f,
        [&](const FichasEnBytes::Vista &v) {
            leidas << v.ficha();
            donde << std::pair(v.desde(), v.hasta());
            return true;
        },
        [&] {
            leidas.clear();
            donde.clear();
        });
    const QList<FichaFoto> deQt =
        FichasEnBytes::leerConQt(QByteArrayView(reinterpret_cast<const char *>(datos), qsizetype(largo)));
    if (sano ? leidas != deQt : !deQt.isEmpty())
        __builtin_trap();
    // Each record read again from where it lies is the same.
    for (qsizetype i = 0; sano && i < donde.size(); ++i) {
        if (donde[i].first < 0)
            continue;
        FichaFoto otra;
        if (!FichasEnBytes::leerEn(f.handle(), donde[i].first, donde[i].second,
                                   [&otra](const FichasEnBytes::Vista &v) { otra = v.ficha(); })
            || otra != leidas[i])
            __builtin_trap();
    }
    return 0;
}
