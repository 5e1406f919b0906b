/*
 * Builds the network facts from one engine notice, each member read on its own.
 */
#include "tasks/InfoRed.h"

InfoRed InfoRed::desdeAviso(const Motor::Aviso &aviso)
{
    const auto texto = [&aviso](const char *clave) { return aviso.texto(QString::fromLatin1(clave)).value_or(QString()); };
    const auto marca = [&aviso](const char *clave) {
        const QJsonValue v = aviso.datos.value(QString::fromLatin1(clave));
        return v.isBool() && v.toBool();
    };
    // Values go by position, so their order must match the struct's members.
    return InfoRed{texto("operador"), texto("telefono"), texto("sim_estado"), marca("wifi_on"), marca("avion")};
}
