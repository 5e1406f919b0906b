#include "insight/InformePermisos.h"

#include "core/LecturaJson.h"

InformePermisos InformePermisos::desdeAviso(const Motor::Aviso &aviso, const std::optional<QString> &fichero)
{
    InformePermisos informe;
    informe.rastreadoras = aviso.entero(QStringLiteral("rastreadoras")).value_or(0);
    informe.conPermisos = aviso.entero(QStringLiteral("con_permisos")).value_or(0);
    informe.fichero = fichero;

    const QJsonValue reparto = aviso.datos.value(QStringLiteral("reparto"));
    if (reparto.isObject()) {
        const QJsonObject objeto = reparto.toObject();
        for (auto it = objeto.constBegin(); it != objeto.constEnd(); ++it)
            informe.reparto.insert(it.key(), LecturaJson::entero(it.value()).value_or(0));
    }

    const auto lista = LecturaJson::objetos(aviso.datos.value(QStringLiteral("lista")));
    for (const QJsonObject &o : lista.value_or(QList<QJsonObject>())) {
        if (auto app = AppConPermisos::desdeObjeto(o))
            informe.apps.append(std::move(*app));
    }
    return informe;
}
