/*
 * Converts a photo record to a JSON object and back. Reading checks the types of the fixed keys
 * before it fills a record, so the caller gets a complete record or nothing; the index reader
 * skips a refused one and keeps the rest.
 */
#include "photoanalysis/FichaFoto.h"

#include "core/LecturaJson.h"

#include <QJsonArray>

QJsonObject FichaFoto::json() const
{
    QJsonObject o{
        {QStringLiteral("ruta"), ruta},
        {QStringLiteral("etiquetas"), QJsonArray::fromStringList(etiquetas)},
        {QStringLiteral("texto"), texto},
        {QStringLiteral("caras"), caras},
        {QStringLiteral("esDocumento"), esDocumento},
    };
    if (caraHuella)
        o.insert(QStringLiteral("caraHuella"), *caraHuella);
    return o;
}

std::optional<FichaFoto> FichaFoto::desdeJson(const QJsonValue &valor)
{
    if (!valor.isObject())
        return std::nullopt;
    const QJsonObject o = valor.toObject();
    // A missing key comes back as undefined, so the type checks below catch it too.
    const QJsonValue ruta = o.value(QLatin1String("ruta"));
    const QJsonValue etiquetas = o.value(QLatin1String("etiquetas"));
    const QJsonValue texto = o.value(QLatin1String("texto"));
    const QJsonValue caras = o.value(QLatin1String("caras"));
    const QJsonValue doc = o.value(QLatin1String("esDocumento"));
    const QJsonValue huella = o.value(QLatin1String("caraHuella"));
    if (!ruta.isString() || !etiquetas.isArray() || !texto.isString() || !doc.isBool() || !caras.isDouble())
        return std::nullopt;
    // An integer, not any number: 2.5 faces is a damaged record, and so is
    // one past the 64-bit range, which no conversion may be asked to hold.
    const std::optional<qint64> n = LecturaJson::numero<qint64>(caras);
    if (!n || double(*n) != caras.toDouble())
        return std::nullopt;
    // Absent and null both mean no print, though json() writes only the former; a number or an
    // object here refuses the record.
    if (!huella.isUndefined() && !huella.isNull() && !huella.isString())
        return std::nullopt;
    FichaFoto f;
    f.ruta = ruta.toString();
    for (const QJsonValue &e : etiquetas.toArray()) {
        // One label that is not a string refuses the whole record; an empty array passes.
        if (!e.isString())
            return std::nullopt;
        f.etiquetas << e.toString();
    }
    f.texto = texto.toString();
    f.caras = *n;
    f.esDocumento = doc.toBool();
    if (huella.isString())
        f.caraHuella = huella.toString();
    return f;
}
