/*
 * Turns the engine's JSON into AppDormida values and words their idle time for people. A day count
 * that cannot be read stays an empty optional, which dormida and cuantoHace check before reading
 * it.
 */
#include "insight/AppDormida.h"

#include "core/Formato.h"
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
        // One decimal, without a ",0" that says nothing: "1 año", "1,1 años".
        QString anos = Formato::conDecimales(double(d) / 365.0, 1);
        if (anos.endsWith(QStringLiteral(",0")))
            anos.chop(2);
        return anos + (anos == QLatin1String("1") ? QStringLiteral(" año") : QStringLiteral(" años"));
    }
    // Months are blocks of 30 days rounded down: 59 days give 1, and 364 days give 12 because
    // years start at 365.
    if (d >= 30)
        return Formato::concuerda(d / 30, QStringLiteral("%n mes"), QStringLiteral("%n meses"));
    return Formato::concuerda(d, QStringLiteral("%n día"), QStringLiteral("%n días"));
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
        // A missing size becomes 0, but a missing day count is kept as none, since 0 would read as
        // used today.
        apps.append(AppDormida{id.toString(), nombre.toString(),
                               LecturaJson::entero(o.value(QStringLiteral("bytes"))).value_or(0),
                               LecturaJson::entero(o.value(QStringLiteral("dias")))});
    }
    return apps;
}
