/*
 * Turns one battery notice from the engine into a reading and judges it from two capacities,
 * today's and the design one. desdeAviso fills the fields; the verdict, the colour and the advice
 * to replace the battery are worked out again at each call from salud(), so they cannot drift from
 * the figures. Reading the history file is separate and touches no reading.
 */
#include "insight/DatosBateria.h"

#include "core/Color.h"
#include "core/LecturaJson.h"
#include "core/RutaSegura.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A zero or negative capacity counts as unknown; this also keeps salud() from dividing by zero.
bool sinDatos(const DatosBateria &d) { return d.disenio <= 0 || d.maxima <= 0; }

} // namespace

qint64 DatosBateria::salud() const
{
    if (sinDatos(*this))
        return 0;
    // Rounded, not cut: 2650 of 3000 mAh is 88.33 and gives 88, while 2390 of 3000 is 79.67 and
    // gives 80, which moves it up a band.
    const double porcentaje = std::round(double(maxima) / double(disenio) * 100.0);
    // Readings that absurd cannot come from a battery; stop at the end of the range.
    if (porcentaje >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    return qint64(porcentaje);
}

qint64 DatosBateria::perdido() const
{
    // Without both capacities nothing is known to be lost: a missing today's
    // figure must not read as the whole battery gone.
    if (sinDatos(*this))
        return 0;
    // A battery holding more than its design figure, say 3050 of 3000, has lost 0, not -50.
    return std::max<qint64>(disenio - maxima, 0);
}

bool DatosBateria::tocaCambiarla() const
{
    if (sinDatos(*this))
        return false;
    const qint64 s = salud();
    // A known but tiny capacity can round to 0; that is treated as no data, as in veredicto().
    return s >= 1 && s <= 79;
}

QString DatosBateria::veredicto() const
{
    const qint64 s = salud();
    if (sinDatos(*this) || s == 0)
        return QStringLiteral("Sin datos");
    if (s > 89)
        return QStringLiteral("Como nueva");
    if (s > 84)
        return QStringLiteral("Muy bien");
    if (s > 79)
        return QStringLiteral("Bien, con uso");
    if (s >= 70)
        return QStringLiteral("Gastada");
    return QStringLiteral("Para cambiar");
}

QColor DatosBateria::color() const
{
    constexpr quint32 rojo = 0xE34948, verde = 0x1BAF7A, ambar = 0xEDA100;
    // Unknown capacities share the red of a worn battery; green starts at "Muy bien" and amber is
    // "Bien, con uso".
    if (sinDatos(*this))
        return Color::hex(rojo);
    const qint64 s = salud();
    if (s >= 85)
        return Color::hex(verde);
    if (s >= 80)
        return Color::hex(ambar);
    return Color::hex(rojo);
}

double DatosBateria::vidaGastada() const
{
    return std::min(double(ciclos) / 1000.0, 1.0);
}

DatosBateria DatosBateria::desdeAviso(const Motor::Aviso &aviso)
{
    const auto entero = [&aviso](const char *clave) { return aviso.entero(QString::fromLatin1(clave)).value_or(0); };
    const auto marca = [&aviso](const char *clave) {
        const QJsonValue v = aviso.datos.value(QString::fromLatin1(clave));
        return v.isBool() && v.toBool();
    };
    DatosBateria d;
    d.ciclos = entero("ciclos");
    d.maxima = entero("maxima");
    d.disenio = entero("disenio");
    d.nominal = entero("nominal");
    d.actual = entero("actual");
    d.temperatura = double(entero("temperatura"));
    d.voltaje = double(entero("voltaje"));
    d.cargando = marca("cargando");
    d.enchufado = marca("enchufado");
    d.llena = marca("llena");
    d.minutosRestantes = entero("minutos_restantes");
    d.desconexiones = entero("desconexiones");
    d.critica = marca("critica");
    return d;
}

std::optional<DatosBateria::Historial> DatosBateria::leerHistorial(const QString &fichero)
{
    // Only a regular file: a pipe or a device of that name would never end.
    // One small object per measurement: a file this large is not the engine's.
    RutaSegura::Fallo fallo{};
    const auto bytes = RutaSegura::leerRegular(fichero, kMaximoHistorial, &fallo);
    if (!bytes)
        return fallo == RutaSegura::Fallo::noEsta ? std::optional(Historial()) : std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    // Bytes that do not parse give a document that is no array, so they end like valid JSON of
    // another shape: no history.
    const auto objetos = LecturaJson::objetos(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue());
    if (!objetos)
        return std::nullopt;
    Historial historial;
    for (const QJsonObject &o : *objetos) {
        const QJsonValue fecha = o.value(QStringLiteral("fecha"));
        const auto salud = LecturaJson::entero(o.value(QStringLiteral("salud")));
        // An incomplete entry is skipped alone; the rest of the history still counts.
        if (fecha.isString() && salud)
            historial.append({fecha.toString(), *salud});
    }
    return historial;
}
