#pragma once

#include "photoanalysis/FichaFoto.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class Vision;

// One group of photos whose largest faces look alike. It names nobody: the
// grouping is made afresh each time from the index records.
struct PersonaAgrupada
{
    PersonaAgrupada(QString representante, QStringList rutas, std::optional<QRectF> caja = std::nullopt);

    QUuid id;
    QString representante;
    QStringList rutas;
    std::optional<QRectF> caja;
};

// Greedy grouping by face-print distance: each photo joins the nearest group
// whose first photo lies within the threshold, else starts its own; groups
// come back largest first, equal sizes in the order they were made.
namespace AgrupadorCaras {

QList<PersonaAgrupada> agrupar(const QList<FichaFoto> &fichas, float umbral, Vision &vision);

// The slider's value as a distance: the face model's "same person" line of
// 0.6 sits at 18.
inline float umbralDeDeslizador(double valor) { return float(valor / 30.0); }

}
