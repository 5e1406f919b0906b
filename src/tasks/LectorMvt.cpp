#include "tasks/LectorMvt.h"

#include "core/RutaSegura.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <utility>

namespace LectorMvt {

namespace {

// The width rich wraps at when its output is no terminal.
constexpr int kAncho = 80;

// An alert is a few hundred bytes: this is hundreds of thousands of them.
constexpr qint64 kTopeAlertas = 64 * 1024 * 1024;

const QRegularExpression &comienzo()
{
    static const QRegularExpression r(QStringLiteral(
        "^(FATAL|ERROR|WARNING|(?:INFO|LOW|MEDIUM|HIGH|CRITICAL) ALERT)? *\\[(mvt(?:\\.[A-Za-z0-9_]+)*)\\](?: (.*))?$"));
    return r;
}

// The summary panels, drawn in box characters (or ASCII where the output
// cannot take them).
bool esDePanel(const QString &l)
{
    static const QRegularExpression ascii(QStringLiteral("^(\\+[-+]|\\| )"));
    const QChar c = l.at(0);
    return c == QChar(0x256D) || c == QChar(0x2502) || c == QChar(0x2570) || ascii.match(l).hasMatch();
}

// A word too long for a line is folded at the width, on a line of its own;
// every other break falls between words.
bool esPliegue(const QString &l)
{
    return l.size() == kAncho && !l.contains(QLatin1Char(' '));
}

std::optional<QList<Hallazgo>> leerAlertas(const QString &fichero)
{
    // mvt's own files, in a folder of the run's: but whatever lies there is
    // read as a regular file of a sane size or not at all.
    const auto bytes = RutaSegura::leerRegular(fichero, kTopeAlertas);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<Hallazgo> hallazgos;
    for (const QJsonValue &v : doc.array()) {
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject o = v.toObject();
        Hallazgo h;
        // Before mvt graded its alerts, a module's file held the records that
        // matched an indicator, without level or module: each is a finding
        // all the same, of no stated severity, from the module that wrote the file.
        const QJsonValue nivel = o.value(QStringLiteral("level"));
        if (!nivel.isUndefined()) {
            h.gravedad = nivel.toString();
            if (!gravedades().contains(h.gravedad))
                return std::nullopt;
        }
        const QString nombre = QFileInfo(fichero).fileName();
        const QLatin1String sufijo("_detected.json");
        h.modulo = o.contains(QStringLiteral("module")) ? o.value(QStringLiteral("module")).toString()
                   : nombre.endsWith(sufijo)            ? nombre.chopped(sufijo.size())
                                                        : QString();
        h.mensaje = o.value(QStringLiteral("message")).toString();
        const QJsonObject indicador = o.value(QStringLiteral("matched_indicator")).toObject();
        h.indicador = indicador.value(QStringLiteral("value")).toString();
        h.coleccion = indicador.value(QStringLiteral("name")).toString();
        hallazgos << h;
    }
    return hallazgos;
}

} // namespace

QString Registro::gravedad() const
{
    if (!esAlerta())
        return {};
    const QString g = nivel.chopped(6);
    return g == QLatin1String("INFO") ? QStringLiteral("INFORMATIONAL") : g;
}

std::optional<Registro> Juntador::linea(const QString &l)
{
    if (l.isEmpty())
        return std::nullopt;
    std::optional<Registro> cerrado;
    const QRegularExpressionMatch m = comienzo().match(l);
    if (m.hasMatch()) {
        cerrado = std::exchange(abierto, Registro{m.captured(1), m.captured(2), m.captured(3)});
    } else if (esDePanel(l)) {
        cerrado = std::exchange(abierto, std::nullopt);
    } else if (abierto) {
        // The logo comes before any record; anything else is the open one going on.
        if (!esPliegue(anterior))
            abierto->texto += QLatin1Char(' ');
        abierto->texto += l;
    }
    anterior = l;
    return cerrado;
}

std::optional<Registro> Juntador::fin()
{
    anterior.clear();
    return std::exchange(abierto, std::nullopt);
}

const QStringList &gravedades()
{
    static const QStringList g = {QStringLiteral("CRITICAL"), QStringLiteral("HIGH"), QStringLiteral("MEDIUM"),
                                  QStringLiteral("LOW"), QStringLiteral("INFORMATIONAL")};
    return g;
}

QString gravedadEnPalabras(const QString &gravedad)
{
    if (gravedad == QLatin1String("CRITICAL"))
        return QStringLiteral("crítica");
    if (gravedad == QLatin1String("HIGH"))
        return QStringLiteral("alta");
    if (gravedad == QLatin1String("MEDIUM"))
        return QStringLiteral("media");
    if (gravedad == QLatin1String("LOW"))
        return QStringLiteral("baja");
    if (gravedad.isEmpty())
        return QStringLiteral("sin indicar");
    return QStringLiteral("informativa");
}

std::optional<Resultado> leerResultado(const QString &carpeta)
{
    if (!QFileInfo(carpeta + QStringLiteral("/info.json")).isFile())
        return std::nullopt;
    Resultado r;
    // alerts.json holds every module's alerts, and is written only when there
    // is one; each module's own file holds its part.
    QStringList ficheros;
    if (QFileInfo::exists(carpeta + QStringLiteral("/alerts.json")))
        ficheros << carpeta + QStringLiteral("/alerts.json");
    else
        for (const QString &n : QDir(carpeta).entryList({QStringLiteral("*_detected.json")}, QDir::Files, QDir::Name))
            ficheros << carpeta + QLatin1Char('/') + n;
    for (const QString &f : ficheros) {
        const auto hallazgos = leerAlertas(f);
        if (!hallazgos) {
            r.problema = QFileInfo(f).fileName();
            continue;
        }
        r.hallazgos += *hallazgos;
    }
    return r;
}

} // namespace LectorMvt
