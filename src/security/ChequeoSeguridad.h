#pragma once

#include "core/Motor.h"
#include "tasks/RevisionSeguridad.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One point the security check looked at. `id` is the engine's key for it,
// which also says which fix the page can offer.
struct PuntoSeguridad
{
    QString id;
    QString titulo;
    bool bien = false;
    QString texto;
    qint64 peso = 0;

    bool operator==(const PuntoSeguridad &otro) const = default;
};

// The answer of one security check: the score, what was checked, the
// configuration profiles, how many tracking apps and the warnings.
struct ChequeoSeguridad
{
    qint64 nota = 0;     // as the engine gives it, not clamped to 0–100
    QList<PuntoSeguridad> puntos;
    QList<RevisionSeguridad::Perfil> perfiles;
    qint64 rastreadoras = 0;
    QStringList avisos;

    // The answer carried by a "chequeo_seguridad" notice. A member missing or
    // of another type takes its default; a point without a text key or title
    // is left out. A list holding one element of the wrong kind reads as empty.
    static ChequeoSeguridad desdeAviso(const Motor::Aviso &aviso);

    qsizetype pasados() const;
};

Q_DECLARE_METATYPE(ChequeoSeguridad)
