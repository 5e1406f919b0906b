#include "insight/AppDormida.h"

#include "core/LecturaJson.h"

#include <QJsonObject>

bool AppDormida::dormida() const
{
    return dias && *dias >= 181;
}

QString AppDormida::cuantoHace() const
{
    if (!dias)
        return QStringLiteral("sin datos");
    const qint64 d = *dias;
    if (d >= 365) {
        // asprintf ignores the locale, so the decimal separator stays a point.
        return QString::asprintf("%.1f años", double(d) / 365.0).remove(QStringLiteral(".0"));
    }
    if (d >= 30)
        return QString::number(d / 30) + QStringLiteral(" meses");
    return QString::number(d) + QStringLiteral(" días");
}

QList<AppDormida> AppDormida::listaDesde(const QJsonValue &lista)
{
    QList<AppDormida> apps;
    const auto objetos = LecturaJson::objetos(lista);
    for (const QJsonObject &o : objetos.value_or(QList<QJsonObject>())) {
        const QJsonValue id = o.value(QStringLiteral("id"));
        const QJsonValue nombre = o.value(QStringLiteral("nombre"));
        if (!id.isString() || !nombre.isString())
            continue;
        apps.append(AppDormida{id.toString(), nombre.toString(),
                               LecturaJson::entero(o.value(QStringLiteral("bytes"))).value_or(0),
                               LecturaJson::entero(o.value(QStringLiteral("dias")))});
    }
    return apps;
}
