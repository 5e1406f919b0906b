/*
 * Builds a permissions report from an engine notice, then filters its apps and orders its labels
 * for display. The apps are read first, because a missing count or breakdown is worked out from
 * that list. The filtering and the ordering leave the report as it is and return new lists.
 */
#include "insight/InformePermisos.h"

#include "core/LecturaJson.h"
#include "insight/Permisos.h"

#include <QSet>

#include <algorithm>

InformePermisos InformePermisos::desdeAviso(const Motor::Aviso &aviso, const std::optional<QString> &fichero)
{
    InformePermisos informe;
    informe.fichero = fichero;
    const auto lista = LecturaJson::objetos(aviso.datos.value(QStringLiteral("lista")));
    for (const QJsonObject &o : lista.value_or(QList<QJsonObject>())) {
        if (auto app = AppConPermisos::desdeObjeto(o))
            informe.apps.append(std::move(*app));
    }

    // The engine's own counts stand as sent; one it leaves out is counted
    // from the apps it lists, so that no card says 0 above the rows that
    // show otherwise.
    const auto rastreadoras = aviso.entero(QStringLiteral("rastreadoras"));
    const auto conPermisos = aviso.entero(QStringLiteral("con_permisos"));
    informe.rastreadoras = rastreadoras.value_or(std::count_if(informe.apps.cbegin(), informe.apps.cend(),
                                                               [](const AppConPermisos &a) { return a.rastrea; }));
    informe.conPermisos = conPermisos.value_or(std::count_if(informe.apps.cbegin(), informe.apps.cend(),
                                                             [](const AppConPermisos &a) { return !a.permisos.isEmpty(); }));
    const QJsonValue reparto = aviso.datos.value(QStringLiteral("reparto"));
    // An empty object counts as sent: the breakdown then stays empty and nothing is counted from
    // the apps.
    if (reparto.isObject()) {
        const QJsonObject objeto = reparto.toObject();
        // A label whose value does not read as an integer is kept with 0 rather than left out.
        for (auto it = objeto.constBegin(); it != objeto.constEnd(); ++it)
            informe.reparto.insert(it.key(), LecturaJson::entero(it.value()).value_or(0));
    } else {
        for (const AppConPermisos &a : std::as_const(informe.apps)) {
            // An app that names a label twice asks for it once.
            const QSet<QString> suyas(a.permisos.cbegin(), a.permisos.cend());
            // One app with "A", "A" and "B" and another with "A" give A 2 and B 1; the map starts
            // a new label at 0.
            for (const QString &etiqueta : suyas)
                ++informe.reparto[etiqueta];
        }
    }
    return informe;
}

QList<AppConPermisos> InformePermisos::visibles(const QString &busqueda, const std::optional<QString> &filtro,
                                                bool soloRastreo) const
{
    QList<AppConPermisos> r;
    for (const AppConPermisos &a : apps) {
        // An app that asks for nothing still passes here if it tracks. The tests that follow can
        // only narrow the list, so an app left out here is not brought back by a search that
        // matches its name.
        if (a.permisos.isEmpty() && !a.rastrea)
            continue;
        if (soloRastreo && !a.rastrea)
            continue;
        if (filtro && !a.permisos.contains(*filtro))
            continue;
        if (!busqueda.isEmpty() && !a.nombre.contains(busqueda, Qt::CaseInsensitive))
            continue;
        r.append(a);
    }
    return r;
}

QList<QPair<QString, qint64>> InformePermisos::ordenDeEtiquetas() const
{
    QList<QPair<QString, qint64>> r;
    for (auto it = reparto.constBegin(); it != reparto.constEnd(); ++it)
        r.append({it.key(), it.value()});
    // Sensitivity outranks the count: a sensitive label with 3, a plain one with 9 and a sensitive
    // one with 5 come out as 5, 3, 9. The map is walked in key order, and the stable sort keeps
    // that order between equal counts.
    std::stable_sort(r.begin(), r.end(), [](const auto &a, const auto &b) {
        const bool da = Permisos::esDelicado(a.first);
        const bool db = Permisos::esDelicado(b.first);
        if (da != db)
            return da;
        // Has to stay a strict comparison: the sort needs equal labels to compare false both ways.
        return a.second > b.second;
    });
    return r;
}
