/*
 * Turns a self-test notice into a list of check records, where a bad list gives no result but a
 * bad member inside a point only falls back to a default.
 */
#include "tasks/PuntoLocalizador.h"

#include "core/LecturaJson.h"

#include <utility>

// The id is drawn per construction and copies keep it, so reading one notice twice gives points
// with different ids.
PuntoLocalizador::PuntoLocalizador(QString titulo, bool bien, QString texto, QString arreglo)
    : titulo(std::move(titulo))
    , bien(bien)
    , texto(std::move(texto))
    , arreglo(std::move(arreglo))
    , identidad(QUuid::createUuid())
{
}

std::optional<QList<PuntoLocalizador>> PuntoLocalizador::listaDesde(const Motor::Aviso &aviso)
{
    const auto objetos = LecturaJson::objetos(aviso.datos.value(QStringLiteral("puntos")));
    if (!objetos)
        return std::nullopt;
    const auto texto = [](const QJsonObject &o, const QString &clave) {
        const QJsonValue v = o.value(clave);
        return v.isString() ? v.toString() : QString();
    };
    QList<PuntoLocalizador> puntos;
    puntos.reserve(objetos->size());
    for (const QJsonObject &o : *objetos) {
        // Only JSON true passes: 1 or "true" counts as failed.
        const QJsonValue bien = o.value(QStringLiteral("bien"));
        puntos.append(PuntoLocalizador(texto(o, QStringLiteral("titulo")), bien.isBool() && bien.toBool(),
                                       texto(o, QStringLiteral("texto")), texto(o, QStringLiteral("arreglo"))));
    }
    return puntos;
}
