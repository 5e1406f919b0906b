/*
 * Reads the engine's JSON listing into file records and holds the rules for their names.
 * `desdeLista` checks the array and passes each object to `desdeJson`, which keeps a field's
 * default when its value is missing or of another type. Parsing does not check names:
 * `nombreSeguro` must be asked before one is used in a local path.
 */
#include "photos/FotoDelCarrete.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

QString FotoDelCarrete::icono() const
{
    if (tipo == QLatin1String("video"))
        return QStringLiteral("video");
    if (tipo == QLatin1String("retoque"))
        return QStringLiteral("slider.horizontal.below.rectangle");
    return QStringLiteral("photo");
}

qsizetype FotoDelCarrete::largoBase(QStringView nombre)
{
    // Only the last extension goes, and a leading dot is part of the name,
    // as the usual rule for file names has it (".oculto" has no extension).
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and a leading dot gives 0, and both keep the whole name; "A.B.JPG" gives 3,
    // the length of "A.B".
    return punto <= 0 ? nombre.size() : punto;
}

QString FotoDelCarrete::sinExtension(const QString &nombre)
{
    return nombre.left(largoBase(nombre));
}

bool FotoDelCarrete::componenteSegura(const QString &componente)
{
    if (componente.isEmpty() || componente == QLatin1String(".") || componente == QLatin1String(".."))
        return false;
    return !componente.contains(QLatin1Char('/')) && !componente.contains(QChar(u'\0'));
}

bool FotoDelCarrete::nombreSeguro() const
{
    // The base is checked as well because cutting the extension can expose a forbidden name:
    // "...jpg" passes whole, yet its base is "..".
    if (!componenteSegura(nombre) || !componenteSegura(base()))
        return false;
    return carpeta.isEmpty() || componenteSegura(carpeta);
}

std::optional<FotoDelCarrete> FotoDelCarrete::desdeJson(const QJsonValue &entrada)
{
    if (!entrada.isObject())
        return std::nullopt;
    const QJsonObject o = entrada.toObject();
    const QJsonValue ruta = o.value(QStringLiteral("ruta"));
    const QJsonValue nombre = o.value(QStringLiteral("nombre"));
    if (!ruta.isString() || !nombre.isString())
        return std::nullopt;

    FotoDelCarrete f;
    f.ruta = ruta.toString();
    f.nombre = nombre.toString();
    const QJsonValue carpeta = o.value(QStringLiteral("carpeta"));
    if (carpeta.isString())
        f.carpeta = carpeta.toString();
    const QJsonValue bytes = o.value(QStringLiteral("bytes"));
    if (bytes.isDouble()) {
        // Fractions are dropped, so 12.9 becomes 12. The upper bound is exclusive because 2^63 is
        // one more than the largest qint64.
        const double d = std::trunc(bytes.toDouble());
        // Beyond 64 bits the conversion is undefined; such a size is no size.
        if (d >= -0x1p63 && d < 0x1p63)
            f.bytes = qint64(d);
    }
    const QJsonValue tipo = o.value(QStringLiteral("tipo"));
    if (tipo.isString())
        f.tipo = tipo.toString();
    const QJsonValue copiado = o.value(QStringLiteral("copiado"));
    if (copiado.isBool())
        f.copiado = copiado.toBool();
    const QJsonValue estado = o.value(QStringLiteral("estado"));
    if (estado.isString())
        f.estado = estado.toString();
    return f;
}

std::optional<QList<FotoDelCarrete>> FotoDelCarrete::desdeLista(const QJsonValue &lista)
{
    if (!lista.isArray())
        return std::nullopt;
    const QJsonArray entradas = lista.toArray();
    QList<FotoDelCarrete> fotos;
    fotos.reserve(entradas.size());
    for (const QJsonValue &e : entradas) {
        if (!e.isObject())
            return std::nullopt;
        // An object without a text path or name is skipped, while a non-object entry rejects the
        // whole list. An empty array gives an empty list, not none.
        if (auto f = desdeJson(e))
            fotos.append(std::move(*f));
    }
    return fotos;
}
