/*
 * Strict readers of JSON values that give none for a value of the wrong type, so that callers
 * choose their own default with value_or.
 */
#include "core/LecturaJson.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

std::optional<qint64> LecturaJson::entero(const QJsonValue &valor)
{
    if (!valor.isDouble())
        return std::nullopt;
    const double d = std::trunc(valor.toDouble());
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(d))
        return std::nullopt;
    // 2^63 is exactly representable; anything at or above it would overflow.
    constexpr double tope = 9223372036854775808.0;
    if (d >= tope)
        return std::numeric_limits<qint64>::max();
    // The lowest value, -2^63, is itself a valid qint64, so only what lies below it is clamped.
    if (d < -tope)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

std::optional<QStringList> LecturaJson::textos(const QJsonValue &valor)
{
    if (!valor.isArray())
        return std::nullopt;
    QStringList lista;
    const QJsonArray array = valor.toArray();
    lista.reserve(array.size());
    for (const QJsonValue &v : array) {
        // Gives up the whole list, so a caller cannot mistake a partial one for complete.
        if (!v.isString())
            return std::nullopt;
        lista << v.toString();
    }
    return lista;
}

std::optional<QList<QJsonObject>> LecturaJson::objetos(const QJsonValue &valor)
{
    if (!valor.isArray())
        return std::nullopt;
    QList<QJsonObject> lista;
    const QJsonArray array = valor.toArray();
    lista.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            return std::nullopt;
        lista << v.toObject();
    }
    return lista;
}
