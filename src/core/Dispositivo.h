#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

#include <optional>

// One connected iPhone as read on one refresh. A value: each refresh builds
// new records and the model merges them with the ones it holds.
struct Dispositivo
{
    QString id;                          // the UDID
    QString nombre;
    QString modeloCrudo;                 // the product type, or "desconocido"
    QString sistema;                     // the iOS version, or "—"
    std::optional<int> bateria;          // percent
    bool cargando = false;
    std::optional<qint64> libresBytes;
    std::optional<qint64> totalBytes;

    // The commercial name, or the product type itself when the table lacks it.
    QString modelo() const;

    static const QHash<QString, QString> &nombresComerciales();

    bool operator==(const Dispositivo &otro) const = default;
};

Q_DECLARE_METATYPE(Dispositivo)
