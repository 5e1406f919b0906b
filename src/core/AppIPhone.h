#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <optional>

// One app the user installed on the iPhone.
struct AppIPhone
{
    QString id;                    // bundle identifier
    QString nombre;
    QString version;               // empty when not given
    std::optional<qint64> bytes;   // app and its data; none when not asked for or not given

    bool operator==(const AppIPhone &otra) const = default;

    // One app from the properties the app listing gives for its bundle
    // identifier: the display name, else the bundle name, else the identifier;
    // the size is what the static and dynamic usage that are numbers add up to.
    static AppIPhone desdePropiedades(const QString &id, const QJsonObject &propiedades);

    // Largest first where both sizes are known, otherwise by name, without
    // regard to case, in the user's language. See the definition for lists
    // where only some apps carry a size.
    static QList<AppIPhone> ordenar(QList<AppIPhone> apps);
};

Q_DECLARE_METATYPE(AppIPhone)
