#pragma once

#include "core/Motor.h"

#include <QJsonValue>
#include <QString>
#include <QtGlobal>

// The reads every engine operation makes of its notices, with the defaults
// they all share: a missing or mistyped member never ends a run.
namespace LecturaAviso {

// A number (or boolean, as the engine client reads them) as a whole number; 0 otherwise.
inline qint64 entero(const Motor::Aviso &a, const char *clave)
{
    return a.entero(QString::fromLatin1(clave)).value_or(0);
}

inline QString texto(const Motor::Aviso &a, const char *clave, const QString &siFalta = {})
{
    return a.texto(QString::fromLatin1(clave)).value_or(siFalta);
}

// True only for the JSON value true.
inline bool cierto(const Motor::Aviso &a, const char *clave)
{
    const QJsonValue v = a.datos.value(QString::fromLatin1(clave));
    return v.isBool() && v.toBool();
}

// Counts in user texts: decimal digits, no grouping.
inline QString cifra(qint64 n)
{
    return QString::number(n);
}

}
