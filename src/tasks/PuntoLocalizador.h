#pragma once

#include "core/Motor.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One check of the locator self-test: what it looked at, whether it passed,
// what it found and what to do about it. Each record made has an id of its own.
class PuntoLocalizador
{
public:
    PuntoLocalizador(QString titulo = {}, bool bien = false, QString texto = {}, QString arreglo = {});

    QUuid id() const { return identidad; }

    QString titulo;
    bool bien;
    QString texto;
    QString arreglo;

    // The points of a "test_localizador" notice, in order, none left out;
    // none at all when "puntos" is missing or not an array of objects.
    static std::optional<QList<PuntoLocalizador>> listaDesde(const Motor::Aviso &aviso);

private:
    QUuid identidad;
};

Q_DECLARE_METATYPE(PuntoLocalizador)
