#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Reads of members nested in the engine's notices and files, with the same
// rules everywhere: a value of another JSON type is as good as missing.
namespace LecturaJson {

// A JSON number as an integer, truncated toward zero; numbers beyond the
// 64-bit range stop at its ends. Booleans and numeric texts are not numbers.
std::optional<qint64> entero(const QJsonValue &valor);

// An array whose every element is a text; one element of another type spoils
// the whole array.
std::optional<QStringList> textos(const QJsonValue &valor);

// An array whose every element is an object; as strict as textos().
std::optional<QList<QJsonObject>> objetos(const QJsonValue &valor);

}
