/*
 * Gathers a security review from one engine notice: the profiles, how many provisions there are,
 * and the warnings. Each part is read separately and has its own fallback, so a malformed one
 * leaves the others intact and the caller gets a review in every case.
 */
#include "tasks/RevisionSeguridad.h"

#include "core/LecturaJson.h"

#include <QJsonArray>

#include <utility>

RevisionSeguridad::Perfil::Perfil(QString nombre, QString organizacion, bool sePuedeQuitar)
    : identidad(QUuid::createUuid())
    , campoNombre(std::move(nombre))
    , campoOrganizacion(std::move(organizacion))
    , campoSePuedeQuitar(sePuedeQuitar)
{
}

RevisionSeguridad RevisionSeguridad::desdeAviso(const Motor::Aviso &aviso)
{
    RevisionSeguridad r;
    const auto perfiles = LecturaJson::objetos(aviso.datos.value(QStringLiteral("perfiles")));
    for (const QJsonObject &o : perfiles.value_or(QList<QJsonObject>())) {
        const QJsonValue nombre = o.value(QStringLiteral("nombre"));
        const QJsonValue organizacion = o.value(QStringLiteral("organizacion"));
        const QJsonValue quitable = o.value(QStringLiteral("se_puede_quitar"));
        // A profile with missing members is still listed: {} becomes "?", no organisation,
        // removable.
        r.perfiles.append(Perfil(nombre.isString() ? nombre.toString() : QStringLiteral("?"),
                                 organizacion.isString() ? organizacion.toString() : QString(),
                                 quitable.isBool() ? quitable.toBool() : true));
    }
    // Only the length is kept and elements are not checked, so [1, null] counts as 2.
    const QJsonValue provisiones = aviso.datos.value(QStringLiteral("provisiones"));
    if (provisiones.isArray())
        r.provisiones = provisiones.toArray().size();
    r.avisos = LecturaJson::textos(aviso.datos.value(QStringLiteral("avisos"))).value_or(QStringList());
    return r;
}
