#include "core/JsonPorPartes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool blanco(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Qt's parser refuses a text nested deeper than this; an element parsed on
// its own is one level less deep than in the array, so deep ones are left to
// the whole parse.
constexpr int kHondura = 256;

}

qsizetype JsonPorPartes::finDeObjeto(QByteArrayView b, qsizetype i)
{
    int hondura = 0;
    bool enCadena = false;
    for (; i < b.size(); ++i) {
        const char c = b[i];
        if (c == '\0')
            return JsonPorPartes::kConCero;
        if (enCadena) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                enCadena = false;
            continue;
        }
        switch (c) {
        case '"':
            enCadena = true;
            break;
        case '{':
        case '[':
            if (++hondura > kHondura)
                return -1;
            break;
        case '}':
        case ']':
            if (--hondura == 0)
                return i + 1;
            if (hondura < 0)
                return -1;
            break;
        default:
            break;
        }
    }
    return -1;
}

namespace {

bool entero(QByteArrayView bytes, const std::function<void(const QJsonValue &)> &cadaUno)
{
    // Parsed where the bytes lie: a copy would hold the file twice.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), bytes.size()));
    if (!doc.isArray())
        return false;
    const QJsonArray a = doc.array();
    for (const QJsonValue &v : a)
        cadaUno(v);
    return true;
}

}

bool JsonPorPartes::elementos(QByteArrayView b, const std::function<void(const QJsonValue &)> &cadaUno)
{
    qsizetype i = 0;
    auto saltar = [&] {
        while (i < b.size() && blanco(b[i]))
            ++i;
    };
    saltar();
    if (i >= b.size() || b[i] != '[')
        return entero(b, cadaUno);
    ++i;
    saltar();
    // What is seen here must be exactly an array of objects: anything else
    // (a number for an element, a comma too many, bytes after the end) is
    // left to the whole parse, which answers for it.
    QList<QByteArrayView> partes;
    if (i < b.size() && b[i] == ']') {
        ++i;
    } else {
        for (;;) {
            if (i >= b.size() || b[i] != '{')
                return entero(b, cadaUno);
            const qsizetype fin = finDeObjeto(b, i);
            if (fin == kConCero)
                return false;
            if (fin < 0)
                return entero(b, cadaUno);
            partes.append(b.sliced(i, fin - i));
            i = fin;
            saltar();
            if (i < b.size() && b[i] == ',') {
                ++i;
                saltar();
                continue;
            }
            if (i < b.size() && b[i] == ']') {
                ++i;
                break;
            }
            return entero(b, cadaUno);
        }
    }
    saltar();
    if (i != b.size())
        return entero(b, cadaUno);
    // Every object apart: one that does not parse alone makes the whole text
    // no JSON (its bounds were found plainly), as the whole parse would say.
    // Each is dropped before the next is parsed, so the memory of one is
    // used again for the next.
    for (const QByteArrayView p : std::as_const(partes)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(p.data(), p.size()), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return false;
        cadaUno(doc.object());
    }
    return true;
}
