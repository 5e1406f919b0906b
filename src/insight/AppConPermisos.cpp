/*
 * Builds an AppConPermisos out of one JSON object, giving up when its id or name is not text and
 * filling in empty values for the rest.
 */
#include "insight/AppConPermisos.h"

#include "core/LecturaJson.h"

std::optional<AppConPermisos> AppConPermisos::desdeObjeto(const QJsonObject &objeto)
{
    const QJsonValue id = objeto.value(QStringLiteral("id"));
    const QJsonValue nombre = objeto.value(QStringLiteral("nombre"));
    if (!id.isString() || !nombre.isString())
        return std::nullopt;
    const QJsonValue rastrea = objeto.value(QStringLiteral("rastrea"));
    // The values go in by position, so their order has to match the order in which the struct
    // declares its fields.
    return AppConPermisos{
        id.toString(),
        nombre.toString(),
        LecturaJson::textos(objeto.value(QStringLiteral("permisos"))).value_or(QStringList()),
        LecturaJson::textos(objeto.value(QStringLiteral("delicados"))).value_or(QStringList()),
        rastrea.isBool() && rastrea.toBool(),
        LecturaJson::entero(objeto.value(QStringLiteral("dominios"))).value_or(0),
        LecturaJson::textos(objeto.value(QStringLiteral("lista_dominios"))).value_or(QStringList()),
    };
}
