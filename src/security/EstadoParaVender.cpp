/*
 * Reads an engine notice into an EstadoParaVender, giving each member its own fallback; missing
 * texts become empty strings.
 */
#include "security/EstadoParaVender.h"

EstadoParaVender EstadoParaVender::desdeAviso(const Motor::Aviso &aviso)
{
    const auto texto = [&aviso](const char *clave) { return aviso.texto(QString::fromLatin1(clave)).value_or(QString()); };
    const QJsonValue bloqueado = aviso.datos.value(QStringLiteral("bloqueado"));
    const QJsonValue codigo = aviso.datos.value(QStringLiteral("codigo"));
    EstadoParaVender estado;
    estado.bloqueado = bloqueado.isBool() ? bloqueado.toBool() : true;
    estado.cuenta = texto("cuenta");
    estado.nombre = texto("nombre");
    estado.modelo = texto("modelo");
    estado.sistema = texto("sistema");
    estado.serie = texto("serie");
    // Falls back the other way from the lock flag: an unreadable value reads as no passcode set.
    estado.conCodigo = codigo.isBool() && codigo.toBool();
    return estado;
}
