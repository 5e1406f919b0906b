#pragma once

#include "core/Motor.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// One detailed reading of the iPhone's battery, as the engine reports it, with
// the judgements the battery sheet makes of it. Nothing derived is stored.
struct DatosBateria
{
    // (date as the engine wrote it, health percent), in the file's order.
    using Historial = QList<std::pair<QString, qint64>>;

    qint64 ciclos = 0;
    qint64 maxima = 0;             // mAh the battery holds today
    qint64 disenio = 0;            // mAh it held when new
    qint64 nominal = 0;
    qint64 actual = 0;             // charge, percent
    double temperatura = 0;        // hundredths of a degree Celsius, as sent
    double voltaje = 0;            // millivolts, as sent
    bool cargando = false;
    bool enchufado = false;
    bool llena = false;
    qint64 minutosRestantes = 0;   // 0 when the engine has no estimate
    qint64 desconexiones = 0;
    bool critica = false;

    bool operator==(const DatosBateria &otros) const = default;

    // Today's capacity as a rounded percentage of the design capacity; 0 when
    // either is unknown. Not capped: a battery may hold more than when new.
    qint64 salud() const;
    // mAh lost since new; 0 unless both capacities are known.
    qint64 perdido() const;
    bool tocaCambiarla() const;
    QString veredicto() const;
    QColor color() const;
    // The share of a 1,000-cycle life already used, at most 1.
    double vidaGastada() const;

    // The reading carried by a "bateria" notice; missing or mistyped members
    // read as 0 or false.
    static DatosBateria desdeAviso(const Motor::Aviso &aviso);

    // The health history file the engine keeps: an array of objects of which
    // those with a text "fecha" and a numeric "salud" count. No file gives an
    // empty history; one that cannot be read, is not such an array or is
    // larger than kMaximoHistorial bytes gives none: its points are not known.
    static std::optional<Historial> leerHistorial(const QString &fichero);
    static constexpr qint64 kMaximoHistorial = 4 * 1024 * 1024;
};

Q_DECLARE_METATYPE(DatosBateria)
