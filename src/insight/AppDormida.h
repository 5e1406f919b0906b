#pragma once

#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <optional>

// One user app of the iPhone with how long ago it last used the network.
struct AppDormida
{
    QString id;                     // bundle identifier
    QString nombre;
    qint64 bytes = 0;               // 0 when the analysis gave no size
    std::optional<qint64> dias;     // none when the iPhone keeps no record of it

    bool operator==(const AppDormida &otra) const = default;

    // Unused for 181 days or more; an app without a record never is.
    bool dormida() const;
    // "sin datos", "12 días", "4 meses", "1.1 años": always the plural words,
    // digits without grouping and a decimal point whatever the language.
    QString cuantoHace() const;

    // The engine's list of apps: each object with a text "id" and a text
    // "nombre" becomes one app, in order; objects lacking either are left out.
    // A value that is not an array of objects gives no apps.
    static QList<AppDormida> listaDesde(const QJsonValue &lista);
};

Q_DECLARE_METATYPE(AppDormida)
