#include "core/AppIPhone.h"

#include "core/LecturaJson.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <limits>

AppIPhone AppIPhone::desdePropiedades(const QString &id, const QJsonObject &propiedades)
{
    AppIPhone app{id, id, QString(), std::nullopt};
    const QJsonValue visible = propiedades.value(QStringLiteral("CFBundleDisplayName"));
    const QJsonValue nombre = propiedades.value(QStringLiteral("CFBundleName"));
    if (visible.isString())
        app.nombre = visible.toString();
    else if (nombre.isString())
        app.nombre = nombre.toString();
    const QJsonValue version = propiedades.value(QStringLiteral("CFBundleShortVersionString"));
    if (version.isString())
        app.version = version.toString();

    const auto estatico = LecturaJson::entero(propiedades.value(QStringLiteral("StaticDiskUsage")));
    const auto dinamico = LecturaJson::entero(propiedades.value(QStringLiteral("DynamicDiskUsage")));
    if (estatico || dinamico) {
        qint64 suma = 0;
        if (qAddOverflow(estatico.value_or(0), dinamico.value_or(0), &suma))
            suma = estatico.value_or(0) < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        app.bytes = suma;
    }
    return app;
}

QList<AppIPhone> AppIPhone::ordenar(QList<AppIPhone> apps)
{
    // "Larger first when both sizes are known, else by name" is no order when
    // only some apps carry a size: with a of 100 bytes named "a", c of 200
    // named "c" and b without size named "b", it asks for c < a < b < c. So the
    // apps with a size are ordered among themselves (larger first, equal sizes
    // by name), those without by name, and the two runs are merged by name.
    // Every pair of the result follows the rule whenever the whole list allows
    // it, and each step compares with a strict weak order, so the sort is safe.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto porNombre = [&collator](const AppIPhone &a, const AppIPhone &b) {
        return collator.compare(a.nombre, b.nombre) < 0;
    };
    const auto porTamano = [&porNombre](const AppIPhone &a, const AppIPhone &b) {
        if (*a.bytes != *b.bytes)
            return *a.bytes > *b.bytes;
        return porNombre(a, b);
    };

    QList<AppIPhone> conTamano, sinTamano;
    for (AppIPhone &app : apps)
        (app.bytes ? conTamano : sinTamano).append(std::move(app));
    std::stable_sort(conTamano.begin(), conTamano.end(), porTamano);
    std::stable_sort(sinTamano.begin(), sinTamano.end(), porNombre);

    // A merge of our own: std::merge asks both runs to be in name order, and
    // the run with sizes is not.
    QList<AppIPhone> ordenadas;
    ordenadas.reserve(conTamano.size() + sinTamano.size());
    qsizetype i = 0, j = 0;
    while (i < conTamano.size() && j < sinTamano.size()) {
        if (porNombre(sinTamano[j], conTamano[i]))
            ordenadas.append(std::move(sinTamano[j++]));
        else
            ordenadas.append(std::move(conTamano[i++]));
    }
    while (i < conTamano.size())
        ordenadas.append(std::move(conTamano[i++]));
    while (j < sinTamano.size())
        ordenadas.append(std::move(sinTamano[j++]));
    return ordenadas;
}
