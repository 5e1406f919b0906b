#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

// One password the iPhone keeps in its keychain, as the engine read it out
// of an encrypted backup. `id` is made afresh for each record, so that two
// records of the same place are still told apart.
struct ClaveGuardada
{
    ClaveGuardada() = default;
    ClaveGuardada(QString tipo, QString donde, QString usuario, QString clave, QUuid id = QUuid::createUuid())
        : id(id), tipo(std::move(tipo)), donde(std::move(donde)), usuario(std::move(usuario)), clave(std::move(clave))
    {
    }

    // "wifi" and "internet" as the engine writes them; anything else is an app.
    bool esWifi() const { return tipo == QLatin1String("wifi"); }
    bool esWeb() const { return tipo == QLatin1String("internet"); }
    bool esApp() const { return !esWifi() && !esWeb(); }

    // The symbol and the label of its kind.
    QString icono() const;
    QString comoSeLlama() const;

    // The records of a "lista" as the engine sends it, in its order. A list
    // that is not an array of objects gives none; an element without a text
    // "donde" is left out; a missing "tipo" is "app".
    static QList<ClaveGuardada> deLista(const QJsonValue &lista);

    bool operator==(const ClaveGuardada &) const = default;

    QUuid id;
    QString tipo;
    QString donde;
    QString usuario;
    QString clave;
};
