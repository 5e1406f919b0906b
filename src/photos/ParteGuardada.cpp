#include "photos/ParteGuardada.h"

#include "core/Motor.h"
#include "core/RutaSegura.h"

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
        p.bytes = bytes.isDouble() ? qint64(bytes.toDouble()) : 0;
        p.ficheros = ficheros.isDouble() ? qint64(ficheros.toDouble()) : 0;
        resultado.append(p);
    }
    return resultado;
}

QList<ParteGuardada> ParteGuardada::desdeSalida(const QString &salida)
{
    QList<ParteGuardada> resultado;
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
    // A relative path would be read from wherever the process happens to be.
    if (!QFileInfo(ruta).isAbsolute())
        return std::nullopt;
    return RutaSegura::dentroDe(ruta, carpetaBase);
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
