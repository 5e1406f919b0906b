/*
 * Turns an engine notice into a ChequeoSeguridad without ever failing: what is missing or of the
 * wrong type gets a default. desdeAviso reads the plain values first and then walks the lists of
 * points and profiles, using the two helpers for flags and texts. pasados counts afterwards from
 * the stored points.
 */
#include "security/ChequeoSeguridad.h"

#include "core/LecturaJson.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// The engine writes these flags as booleans or as the numbers 0 and 1.
bool siONo(const QJsonValue &v, bool siFalta)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble()) {
        // Any other number, such as 2 or 0.5, says neither yes nor no and falls through to
        // `siFalta`.
        if (v.toDouble() == 0.0)
            return false;
        if (v.toDouble() == 1.0)
            return true;
    }
    return siFalta;
}

QString textoDe(const QJsonObject &o, const char *clave, const QString &siFalta = {})
{
    const QJsonValue v = o.value(QLatin1String(clave));
    return v.isString() ? v.toString() : siFalta;
}

} // namespace

ChequeoSeguridad ChequeoSeguridad::desdeAviso(const Motor::Aviso &aviso)
{
    ChequeoSeguridad c;
    c.nota = aviso.entero(QStringLiteral("nota")).value_or(0);
    c.avisos = LecturaJson::textos(aviso.datos.value(QStringLiteral("avisos"))).value_or(QStringList());
    const QJsonValue rastreadoras = aviso.datos.value(QStringLiteral("rastreadoras"));
    // Only the length is kept; the elements themselves are not looked at.
    if (rastreadoras.isArray())
        c.rastreadoras = rastreadoras.toArray().size();

    for (const QJsonObject &o : LecturaJson::objetos(aviso.datos.value(QStringLiteral("puntos"))).value_or(QList<QJsonObject>())) {
        const QJsonValue clave = o.value(QStringLiteral("clave"));
        const QJsonValue titulo = o.value(QStringLiteral("titulo"));
        if (!clave.isString() || !titulo.isString())
            continue;
        // The values follow the member order of PuntoSeguridad. An unreadable `bien` counts as not
        // passed, so a malformed point never raises pasados.
        c.puntos.append({clave.toString(), titulo.toString(), siONo(o.value(QStringLiteral("bien")), false),
                         textoDe(o, "texto"), LecturaJson::entero(o.value(QStringLiteral("peso"))).value_or(0)});
    }

    // Unlike a point, a profile is never skipped for lacking a name: it shows as "?". Without a
    // readable flag it counts as removable.
    for (const QJsonObject &o : LecturaJson::objetos(aviso.datos.value(QStringLiteral("perfiles"))).value_or(QList<QJsonObject>()))
        c.perfiles.append(RevisionSeguridad::Perfil(textoDe(o, "nombre", QStringLiteral("?")), textoDe(o, "organizacion"),
                                                    siONo(o.value(QStringLiteral("se_puede_quitar")), true)));
    return c;
}

qsizetype ChequeoSeguridad::pasados() const
{
    return std::count_if(puntos.cbegin(), puntos.cend(), [](const PuntoSeguridad &p) { return p.bien; });
}
