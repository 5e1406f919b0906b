#pragma once

#include "core/Motor.h"

#include <QMetaType>
#include <QString>

// The network facts of an iPhone: carrier, number, SIM, Wi-Fi, airplane mode.
struct InfoRed
{
    QString operador;
    QString telefono;
    QString simEstado;             // as the engine words it
    bool wifiOn = false;
    bool avion = false;

    bool operator==(const InfoRed &otra) const = default;

    // The facts carried by a "red" notice; texts missing read as empty, flags
    // missing or not booleans as false.
    static InfoRed desdeAviso(const Motor::Aviso &aviso);
};

Q_DECLARE_METATYPE(InfoRed)
