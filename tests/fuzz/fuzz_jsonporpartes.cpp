// A JSON array of objects parsed one element at a time: the same answer as
// Qt's parse of the whole, save for a zero byte, which it refuses.
#include "core/JsonPorPartes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(datos), qsizetype(largo));
    QJsonArray partes;
    const bool lista = JsonPorPartes::elementos(bytes, [&partes](const QJsonValue &v) { partes.append(v); });
    const QJsonDocument entero = QJsonDocument::fromJson(QByteArray(bytes.data(), bytes.size()));
    if (lista && (!entero.isArray() || entero.array() != partes))
        __builtin_trap();
    if (!lista && entero.isArray() && !bytes.contains('\0'))
        __builtin_trap();
    return 0;
}
