#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// One app of the permissions report: what it may ask for and whom it tells.
struct AppConPermisos
{
    QString id;                    // bundle identifier
    QString nombre;
    QStringList permisos;          // labels, in the engine's order
    QStringList delicados;         // the engine's own pick among them
    bool rastrea = false;
    qint64 dominios = 0;           // advertising servers it sends data to
    QStringList listaDominios;

    bool operator==(const AppConPermisos &otra) const = default;

    // One entry of the engine's list; none when it lacks a text "id" or
    // "nombre". Other members of another type read as empty, false or 0.
    static std::optional<AppConPermisos> desdeObjeto(const QJsonObject &objeto);
};

Q_DECLARE_METATYPE(AppConPermisos)
