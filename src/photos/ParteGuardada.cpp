#include "photos/ParteGuardada.h"

#include "core/LecturaJson.h"
#include "core/Motor.h"
#include "core/RutaSegura.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

std::optional<QList<ParteGuardada>> ParteGuardada::desdeLista(const QJsonValue &partes)
{
    if (!partes.isArray())
        return std::nullopt;
    const QJsonArray lista = partes.toArray();
    // One element that is no object makes the whole list unusable, so that a
    // half-read inventory never replaces a good one.
    for (const QJsonValue &v : lista) {
        if (!v.isObject())
            return std::nullopt;
    }
    QList<ParteGuardada> resultado;
    for (const QJsonValue &v : lista) {
        const QJsonObject o = v.toObject();
        const QJsonValue nombre = o.value(QStringLiteral("nombre"));
        const QJsonValue ruta = o.value(QStringLiteral("ruta"));
        if (!nombre.isString() || !ruta.isString())
            continue;
        const QJsonValue explicacion = o.value(QStringLiteral("explicacion"));
        const QJsonValue bytes = o.value(QStringLiteral("bytes"));
        const QJsonValue ficheros = o.value(QStringLiteral("ficheros"));
        ParteGuardada p;
        p.nombre = nombre.toString();
        p.explicacion = explicacion.isString() ? explicacion.toString() : QString();
        p.ruta = ruta.toString();
        // A size beyond 64 bits is no size: converting it would give any value
        // at all, shown and added into the totals.
        p.bytes = LecturaJson::numero<qint64>(bytes).value_or(0);
        p.ficheros = LecturaJson::numero<qint64>(ficheros).value_or(0);
        resultado.append(p);
    }
    return resultado;
}

const QString ParteGuardada::kSinRespuesta =
    QStringLiteral("El motor del iPhone no ha dicho qué hay guardado, así que no sé si hay algo.");

std::optional<QList<ParteGuardada>> ParteGuardada::desdeSalida(const QString &salida)
{
    std::optional<QList<ParteGuardada>> resultado;
    const QStringList lineas = salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &linea : lineas) {
        const auto aviso = Motor::interpretar(linea.trimmed());
        if (!aviso || aviso->tipo != QLatin1String("inventario_mac"))
            continue;
        if (auto partes = desdeLista(aviso->datos.value(QStringLiteral("partes"))))
            resultado = std::move(*partes);
    }
    return resultado;
}

std::optional<QString> ParteGuardada::rutaDentroDe(const QString &ruta, const QString &carpetaBase)
{
    // A trailing "/" would have the link followed before it is looked at.
    const QString limpia = QDir::cleanPath(ruta);
    // A path that cleaning changes otherwise stands for another folder than
    // the one it names ("…/Copias de seguridad/sub/.." is the backups): it is
    // refused, not mended, since the part's name and size describe what the
    // engine meant, whatever that was.
    QString sinBarra = ruta;
    while (sinBarra.size() > 1 && sinBarra.endsWith(QLatin1Char('/')))
        sinBarra.chop(1);
    if (limpia != sinBarra)
        return std::nullopt;
    const QStringList trozos = sinBarra.split(QLatin1Char('/'));
    if (trozos.contains(QStringLiteral(".")) || trozos.contains(QStringLiteral("..")))
        return std::nullopt;
    const QFileInfo info(limpia);
    // A relative path would be read from wherever the process happens to be.
    // A part that is itself a link would stand for its target, another
    // folder, and deleting it would delete that one: it is left out. Links
    // on the way to it only show the same folder by another road.
    if (!info.isAbsolute() || info.isSymLink())
        return std::nullopt;
    const auto real = RutaSegura::dentroDe(limpia, carpetaBase);
    if (!real || QFileInfo(*real).fileName() != info.fileName())
        return std::nullopt;
    return real;
}

QList<ParteGuardada> ParteGuardada::dentroDe(const QList<ParteGuardada> &partes, const QString &carpetaBase)
{
    QList<ParteGuardada> buenas;
    QSet<QString> vistas;
    for (ParteGuardada p : partes) {
        const auto real = rutaDentroDe(p.ruta, carpetaBase);
        if (!real || vistas.contains(*real))
            continue;
        vistas.insert(*real);
        p.ruta = *real;
        buenas.append(p);
    }
    return buenas;
}
