#pragma once

#include "core/Motor.h"

#include <QMetaType>
#include <QString>

// Whether the iPhone can be handed over: erased now, would it stay locked to
// its owner? A record that nobody filled in reads as locked.
struct EstadoParaVender
{
    bool bloqueado = true;         // «Buscar mi iPhone» is still on
    QString cuenta;
    QString nombre;
    QString modelo;
    QString sistema;
    QString serie;
    bool conCodigo = false;        // a passcode is set

    bool operator==(const EstadoParaVender &otro) const = default;

    // The answer carried by an "estado_venta" notice. Only JSON booleans and
    // texts count: anything else is as good as missing, so a malformed lock
    // flag reads as locked.
    static EstadoParaVender desdeAviso(const Motor::Aviso &aviso);
};

Q_DECLARE_METATYPE(EstadoParaVender)
