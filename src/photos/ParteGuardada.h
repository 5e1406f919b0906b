#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One part of what the application keeps on the computer for an iPhone (a
// folder under its device folder), as the engine's inventory describes it.
// The path identifies it and is what deleting it removes.
struct ParteGuardada
{
    QString nombre;
    QString explicacion;
    QString ruta;
    qint64 bytes = 0;
    qint64 ficheros = 0;

    QString id() const { return ruta; }
    bool operator==(const ParteGuardada &otra) const = default;

    // The parts of the last usable "inventario_mac" notice in a whole engine
    // output; none when none came, which says nothing of what is kept.
    static std::optional<QList<ParteGuardada>> desdeSalida(const QString &salida);
    // What is said in place of the list when the engine gave none.
    static const QString kSinRespuesta;
    // The parts of one notice's "partes"; none when it is not a list of
    // objects. Objects without a text name or path are left out.
    static std::optional<QList<ParteGuardada>> desdeLista(const QJsonValue &partes);

    // Only the parts whose path, with links resolved, lies strictly inside
    // `carpetaBase`, each with that resolved path, the first of any
    // two that resolve alike. An engine that names a path elsewhere gets
    // nothing removed or shown there. Looks at the disk: not on the GUI
    // thread for long lists.
    static QList<ParteGuardada> dentroDe(const QList<ParteGuardada> &partes, const QString &carpetaBase);
    // The resolved path of `ruta` when it still lies strictly inside
    // `carpetaBase`. A path with "." or ".." components, or one that cleaning
    // changes beyond a trailing "/", has none.
    static std::optional<QString> rutaDentroDe(const QString &ruta, const QString &carpetaBase);
};
