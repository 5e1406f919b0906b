/*
 * Sorts photo records into groups of similar faces in one pass. Each stored print is decoded and
 * measured through Vision against the groups so far, and the finished groups are then ordered by
 * size.
 */
#include "photoanalysis/AgrupadorCaras.h"

#include "photoanalysis/AnalisisFotos.h"
#include "platform/Vision.h"

#include <algorithm>
#include <limits>

// Every construction draws a new id, so ids do not carry over from one grouping to the next.
PersonaAgrupada::PersonaAgrupada(QString repr, QStringList r, std::optional<QRectF> c)
    : id(QUuid::createUuid()), representante(std::move(repr)), rutas(std::move(r)), caja(c)
{
}

namespace AgrupadorCaras {

QList<PersonaAgrupada> agrupar(const QList<FichaFoto> &fichas, float umbral, Vision &vision)
{
    // The print stays that of the first photo and is not averaged, so the order of the input can
    // change the groups.
    struct Grupo
    {
        Huella representante;
        QStringList rutas;
    };
    QList<Grupo> grupos;
    for (const FichaFoto &f : fichas) {
        // Records with no print, or with one that does not decode, end up in no group.
        if (!f.caraHuella)
            continue;
        const auto huella = AnalisisFotos::leerHuella(*f.caraHuella);
        if (!huella)
            continue;
        qsizetype cercano = -1;
        float menor = std::numeric_limits<float>::max();
        for (qsizetype g = 0; g < grupos.size(); ++g) {
            const auto d = vision.distancia(*huella, grupos[g].representante);
            // A failed or not-a-number comparison never makes a group the nearest.
            if (d && *d < menor) {
                menor = *d;
                cercano = g;
            }
        }
        // The limit itself counts as a match. At 0.6, distances of 0.7 and 0.5 put the photo in
        // the second group.
        if (cercano >= 0 && menor <= umbral)
            grupos[cercano].rutas << f.ruta;
        else
            grupos << Grupo{*huella, {f.ruta}};
    }
    QList<PersonaAgrupada> r;
    r.reserve(grupos.size());
    // A group is created with one path already in it, so first() has something to return.
    for (const Grupo &g : std::as_const(grupos))
        r << PersonaAgrupada(g.rutas.first(), g.rutas);
    std::stable_sort(r.begin(), r.end(),
                     [](const PersonaAgrupada &a, const PersonaAgrupada &b) { return a.rutas.size() > b.rutas.size(); });
    return r;
}

}
