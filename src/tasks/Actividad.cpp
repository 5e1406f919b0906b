/*
 * Gives a logged run its icon and Spanish wording for the screen, and converts it to and from the
 * JSON object it is stored as. aJson and desdeJson are two halves of one format: they share the
 * key names, the state spellings of textoDe and the dates counted from 2001, so changing any of
 * these makes older entries unreadable or misread.
 */
#include "tasks/Actividad.h"

#include "platform/Entorno.h"
#include "tasks/Tarea.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace {

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC, with fraction.
constexpr qint64 kEpoca2001Ms = 978307200000LL;

// Milliseconds survive as the fraction: 2001-01-01 00:00:01.500 UTC is 978307201500 ms since 1970,
// which less the offset is 1500, stored as 1.5.
double aSegundos2001(const QDateTime &fecha)
{
    return double(fecha.toMSecsSinceEpoch() - kEpoca2001Ms) / 1000.0;
}

std::optional<QDateTime> desdeSegundos2001(const QJsonValue &valor)
{
    if (!valor.isDouble())
        return std::nullopt;
    const double ms = valor.toDouble() * 1000.0;
    // Far beyond any date a run could have; keeps the conversion defined.
    if (!std::isfinite(ms) || std::fabs(ms) > 1e17)
        return std::nullopt;
    // Rounds rather than truncates, because a fraction such as 0.001 has no exact binary form and
    // could come back a millisecond short.
    return QDateTime::fromMSecsSinceEpoch(std::llround(ms) + kEpoca2001Ms);
}

// Abbreviated month names of Spanish (Spain), as they stand after the day.
const char *const kMeses[] = {"ene", "feb", "mar", "abr", "may", "jun",
                              "jul", "ago", "sept", "oct", "nov", "dic"};

const QString kId = QStringLiteral("id");
const QString kTitulo = QStringLiteral("titulo");
const QString kDetalle = QStringLiteral("detalle");
const QString kEstado = QStringLiteral("estado");
const QString kEmpezo = QStringLiteral("empezo");
const QString kTermino = QStringLiteral("termino");
const QString kCarpeta = QStringLiteral("carpeta");

} // namespace

QString Actividad::icono() const
{
    switch (estado) {
    case Estado::enMarcha: return QStringLiteral("arrow.triangle.2.circlepath");
    case Estado::bien: return QStringLiteral("checkmark.circle.fill");
    case Estado::mal: return QStringLiteral("exclamationmark.triangle.fill");
    case Estado::cancelada: return QStringLiteral("xmark.circle");
    }
    return {};
}

QString Actividad::cuandoEnPalabras() const
{
    // Both dates must be local before they are compared, or "hoy" would change at UTC midnight
    // instead of the user's.
    const QDateTime local = empezo.toLocalTime();
    const QString hora = local.time().toString(QStringLiteral("HH:mm"));
    if (local.date() == Entorno::ahora().toLocalTime().date())
        return QStringLiteral("hoy a las ") + hora;
    // month() counts from 1 and the table from 0; 3 September at 09:05 reads "3 sept, 09:05".
    return QStringLiteral("%1 %2, %3")
        .arg(local.date().day())
        .arg(QLatin1String(kMeses[local.date().month() - 1]), hora);
}

std::optional<QString> Actividad::duracion() const
{
    if (!termino)
        return std::nullopt;
    QString texto = Tarea::enPalabras(double(empezo.msecsTo(*termino)) / 1000.0);
    // Drops the approximating word, so a text like "unos 5 minutos" is left as "5 minutos".
    texto.remove(QStringLiteral("unos "));
    texto.remove(QStringLiteral("unas "));
    return texto;
}

QString Actividad::textoDe(Estado estado)
{
    switch (estado) {
    case Estado::enMarcha: return QStringLiteral("enMarcha");
    case Estado::bien: return QStringLiteral("bien");
    case Estado::mal: return QStringLiteral("mal");
    case Estado::cancelada: return QStringLiteral("cancelada");
    }
    return {};
}

std::optional<Actividad::Estado> Actividad::estadoDe(const QString &texto)
{
    // Compares against textoDe so that the spellings live in one place. A new state has to join
    // this list too, or its entries would be written but refused on reading.
    for (Estado e : {Estado::enMarcha, Estado::bien, Estado::mal, Estado::cancelada}) {
        if (texto == textoDe(e))
            return e;
    }
    return std::nullopt;
}

QJsonObject Actividad::aJson() const
{
    QJsonObject o{
        {kId, id.toString(QUuid::WithoutBraces).toUpper()},
        {kTitulo, titulo},
        {kDetalle, detalle},
        {kEstado, textoDe(estado)},
        {kEmpezo, aSegundos2001(empezo)},
    };
    if (termino)
        o.insert(kTermino, aSegundos2001(*termino));
    if (carpeta)
        o.insert(kCarpeta, *carpeta);
    return o;
}

std::optional<Actividad> Actividad::desdeJson(const QJsonValue &valor)
{
    if (!valor.isObject())
        return std::nullopt;
    const QJsonObject o = valor.toObject();

    // Only the canonical 36-character form, in either case.
    static const QRegularExpression canonico(QRegularExpression::anchoredPattern(QStringLiteral(
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    const QJsonValue id = o.value(kId);
    // QUuid::fromString gives a null id for bad text instead of failing, so the shape is checked
    // before the conversion.
    if (!id.isString() || !canonico.match(id.toString()).hasMatch())
        return std::nullopt;
    const QJsonValue titulo = o.value(kTitulo);
    const QJsonValue detalle = o.value(kDetalle);
    if (!titulo.isString() || !detalle.isString())
        return std::nullopt;
    const QJsonValue estado = o.value(kEstado);
    const auto e = estado.isString() ? estadoDe(estado.toString()) : std::nullopt;
    if (!e)
        return std::nullopt;
    const auto empezo = desdeSegundos2001(o.value(kEmpezo));
    if (!empezo)
        return std::nullopt;

    Actividad a;
    a.id = QUuid::fromString(id.toString());
    a.titulo = titulo.toString();
    a.detalle = detalle.toString();
    a.estado = *e;
    a.empezo = *empezo;

    // Absent and null both mean that the run has no end, but a value that is there and cannot be
    // read rejects the whole entry, rather than showing the run as unfinished.
    const QJsonValue termino = o.value(kTermino);
    if (!termino.isUndefined() && !termino.isNull()) {
        a.termino = desdeSegundos2001(termino);
        if (!a.termino)
            return std::nullopt;
    }
    const QJsonValue carpeta = o.value(kCarpeta);
    if (!carpeta.isUndefined() && !carpeta.isNull()) {
        if (!carpeta.isString())
            return std::nullopt;
        a.carpeta = carpeta.toString();
    }
    return a;
}
