#pragma once

#include "core/Motor.h"
#include "insight/AppConPermisos.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <optional>

// The permissions report of the iPhone's apps. The counts are the engine's
// own and are never worked out again from the apps: they need not agree. A
// count the engine does not send is the apps' own.
struct InformePermisos
{
    QList<AppConPermisos> apps;            // in the engine's order
    qint64 rastreadoras = 0;               // apps that want to track the user
    qint64 conPermisos = 0;                // apps asking for at least one permission
    QMap<QString, qint64> reparto;         // label → apps asking for it
    std::optional<QString> fichero;        // the plain-text report the engine was told to write

    bool operator==(const InformePermisos &otro) const = default;

    // The report carried by a "permisos" notice; fichero is the output path the
    // engine was given, not something the notice says. Entries of the list
    // without an id or a name are left out. A count or the breakdown missing
    // (or of another type) is counted from the listed apps; anything else
    // missing or of another type reads as empty or 0.
    static InformePermisos desdeAviso(const Motor::Aviso &aviso, const std::optional<QString> &fichero);

    // The apps worth listing, in the report's order: those that ask for
    // something or track, narrowed by the switch, the chosen label (an exact
    // entry of their permissions) and the search text, which is matched as
    // typed against the name alone, without regard to case.
    QList<AppConPermisos> visibles(const QString &busqueda, const std::optional<QString> &filtro,
                                   bool soloRastreo) const;

    // The labels of `reparto` with their counts, the sensitive ones first and
    // each group from the most asked for down; ties keep the map's order.
    QList<QPair<QString, qint64>> ordenDeEtiquetas() const;

    // How many apps ask for the label; 0 when the report does not name it.
    qint64 cuantasPiden(const QString &etiqueta) const { return reparto.value(etiqueta, 0); }
};

Q_DECLARE_METATYPE(InformePermisos)
