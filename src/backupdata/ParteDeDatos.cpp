/*
 * Turns the phone engine's output into the inventory of a data folder, and picks a symbol for each
 * of its parts by name. `leer` goes through the engine's notices, has `desdeJson` read each part,
 * and keeps those whose path `RutaSegura` places in the folder. The result starts as a failure and
 * loses it once a well-formed inventory turns up, so an empty list without a failure is an answer,
 * not a silence.
 */
#include "backupdata/ParteDeDatos.h"

#include "core/LecturaJson.h"
#include "core/LecturaMotor.h"
#include "core/RutaSegura.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {

using LecturaJson::numero;

// True for an empty array too, so an inventory with no parts is accepted.
bool todoObjetos(const QJsonArray &a)
{
    for (const QJsonValue &v : a) {
        if (!v.isObject())
            return false;
    }
    return true;
}

} // namespace

QString ParteDeDatos::icono() const
{
    const auto tiene = [this](const char *t) { return nombre.contains(QLatin1String(t)); };
    // Must come before the test for "WhatsApp" alone, which would also match these names.
    if (tiene("WhatsApp") && tiene("Foto"))
        return QStringLiteral("photo.stack");
    if (tiene("WhatsApp"))
        return QStringLiteral("message.fill");
    static const QList<std::pair<QString, QString>> exactos{
        {QStringLiteral("Mensajes"), QStringLiteral("bubble.left.and.bubble.right.fill")},
        {QStringLiteral("Grabaciones de voz"), QStringLiteral("waveform")},
        {QStringLiteral("Buzón de voz"), QStringLiteral("recordingtape")},
        {QStringLiteral("Contactos"), QStringLiteral("person.crop.circle.fill")},
        {QStringLiteral("Calendario"), QStringLiteral("calendar")},
        {QStringLiteral("Recordatorios"), QStringLiteral("checklist")},
        {QStringLiteral("Notas"), QStringLiteral("note.text")},
        {QStringLiteral("Llamadas"), QStringLiteral("phone.fill")},
        {QStringLiteral("Salud"), QStringLiteral("heart.fill")},
    };
    // The whole name must match, letter case included: "Notas" gets its symbol, while "Notas
    // viejas" falls through to the general one.
    for (const auto &[n, simbolo] : exactos) {
        if (nombre == n)
            return simbolo;
    }
    if (tiene("Safari"))
        return QStringLiteral("safari.fill");
    return QStringLiteral("doc.richtext");
}

std::optional<ParteDeDatos> ParteDeDatos::desdeJson(const QJsonObject &o)
{
    const QJsonValue ruta = o.value(QLatin1String("ruta"));
    const QJsonValue nombre = o.value(QLatin1String("nombre"));
    if (!ruta.isString() || !nombre.isString())
        return std::nullopt;
    ParteDeDatos p;
    p.ruta = ruta.toString();
    p.nombre = nombre.toString();
    p.explicacion = o.value(QLatin1String("explicacion")).toString();
    // Only the path and the name are required; a missing or unusable number counts as 0.
    p.bytes = numero<qint64>(o.value(QLatin1String("bytes"))).value_or(0);
    p.ficheros = numero<int>(o.value(QLatin1String("ficheros"))).value_or(0);
    p.cuantos = numero<int>(o.value(QLatin1String("cuantos"))).value_or(0);
    p.unidad = o.value(QLatin1String("unidad")).toString();
    p.esCarpeta = o.value(QLatin1String("es_carpeta")).toBool(false);
    return p;
}

const QString InventarioDatos::kSinRespuesta =
    QStringLiteral("El motor del iPhone no ha dicho qué hay en Mis datos, así que no sé si está vacía.");

InventarioDatos InventarioDatos::leer(const QString &salida, const QString &carpeta)
{
    InventarioDatos r;
    // Nothing said is no word that the folder is empty.
    r.fallo = kSinRespuesta;
    for (const Motor::Aviso &aviso : LecturaMotor::avisos(salida)) {
        if (aviso.tipo != QLatin1String("inventario_datos"))
            continue;
        const QJsonValue partes = aviso.datos.value(QLatin1String("partes"));
        if (!partes.isArray() || !todoObjetos(partes.toArray()))
            continue;
        r.fallo.reset();
        r.total = aviso.entero(QStringLiteral("bytes_total")).value_or(0);
        // A later inventory in the same output replaces the earlier one instead of adding to it.
        r.partes.clear();
        for (const QJsonValue &v : partes.toArray()) {
            auto p = ParteDeDatos::desdeJson(v.toObject());
            // A part that fails here or below is dropped alone; `total` stays the engine's own
            // figure.
            if (!p)
                continue;
            const auto real = RutaSegura::dentroDe(p->ruta, carpeta);
            if (!real)
                continue;
            // The path that `RutaSegura` gave back replaces the engine's, so later uses take the
            // one that was checked.
            p->ruta = *real;
            r.partes.append(std::move(*p));
        }
    }
    return r;
}
