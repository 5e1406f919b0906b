#pragma once

#include <QByteArrayView>
#include <QJsonValue>

#include <functional>

namespace JsonPorPartes {

// Goes over the elements of a JSON array of objects, the whole text of which
// is `bytes`, parsing each on its own: a file of tens of thousands of records
// parsed whole builds all of them at once, and the first time a process does
// that, most of its time goes in being given fresh memory. `cadaUno` gets
// every element in order. The answer is QJsonDocument::fromJson's: false when
// the bytes are not one JSON array (what `cadaUno` was given is then to be
// dropped), and the same elements; false too for a text whose array holds a
// zero byte before its end (see kConCero).
bool elementos(QByteArrayView bytes, const std::function<void(const QJsonValue &)> &cadaUno);

// The end of the object that starts at `i` in `bytes` as `elementos` bounds
// each element, or -1 when the bytes do not close it plainly (and
// `elementos` parses the whole text instead), or kConCero at a zero byte.
qsizetype finDeObjeto(QByteArrayView bytes, qsizetype i);

// A zero byte, which no JSON writer leaves unescaped: it is what is left of a
// file whose writing was cut short (or one made of holes), and the text is
// taken as no JSON there and then, without reading on for a quote that the
// zeros never close.
inline constexpr qsizetype kConCero = -2;

}
