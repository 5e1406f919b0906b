#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <cmath>
#include <limits>
#include <optional>

// Reads of members nested in the engine's notices and files, with the same
// rules everywhere: a value of another JSON type is as good as missing.
namespace LecturaJson {

// A JSON number as an integer, truncated toward zero; numbers beyond the
// 64-bit range stop at its ends. Booleans and numeric texts are not numbers.
std::optional<qint64> entero(const QJsonValue &valor);

// A JSON number as a T, its fraction dropped; a number that does not fit
// is no number (none), never a wrapped or clamped value.
template<typename T>
std::optional<T> numero(const QJsonValue &valor)
{
    if (!valor.isDouble())
        return std::nullopt;
    const double d = std::trunc(valor.toDouble());
    // min is -2^n exactly; -min is one past max, so the comparison is exact.
    if (!(d >= double(std::numeric_limits<T>::min()) && d < -double(std::numeric_limits<T>::min())))
        return std::nullopt;
    return T(d);
}

// An array whose every element is a text; one element of another type spoils
// the whole array.
std::optional<QStringList> textos(const QJsonValue &valor);

// An array whose every element is an object; as strict as textos().
std::optional<QList<QJsonObject>> objetos(const QJsonValue &valor);

}
