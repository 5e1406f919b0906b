// A record of the photo index, and an index of many.
#include "photoanalysis/FichaFoto.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(datos), qsizetype(largo)));
    if (doc.isObject())
        FichaFoto::desdeJson(doc.object());
    for (const QJsonValue &v : doc.array()) {
        // What is read is written back as it was read.
        if (const auto ficha = FichaFoto::desdeJson(v); ficha && FichaFoto::desdeJson(ficha->json())->caras != ficha->caras)
            __builtin_trap();
    }
    return 0;
}
