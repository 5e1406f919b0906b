#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One run of the task as the activity log keeps it.
struct Actividad
{
    enum class Estado { enMarcha, bien, mal, cancelada };

    QUuid id;
    QString titulo;
    QString detalle;
    Estado estado = Estado::enMarcha;
    QDateTime empezo;
    std::optional<QDateTime> termino;
    std::optional<QString> carpeta;     // a plain path

    bool operator==(const Actividad &) const = default;

    QString icono() const;
    QString cuandoEnPalabras() const;
    std::optional<QString> duracion() const;

    static QString textoDe(Estado estado);
    static std::optional<Estado> estadoDe(const QString &texto);

    // The entry as it is stored in the activity file, and back. Reading is
    // strict: a missing or mistyped required key gives nothing.
    QJsonObject aJson() const;
    static std::optional<Actividad> desdeJson(const QJsonValue &valor);
};
