#pragma once

#include <QList>
#include <QString>

#include <optional>

// What mvt tells, read from what it prints and the files it writes.
//
// On a pipe mvt prints each log record as one text wrapped at 80 columns: a
// level column ("FATAL", "HIGH ALERT", … or blank for plain information), the
// logger's name in brackets and the message, whose later lines start at the
// first column. Its logo and summary panels come around the records.
namespace LectorMvt {

struct Registro
{
    QString nivel;    // "FATAL", "ERROR", "WARNING", "INFO ALERT" … "CRITICAL ALERT"; empty: information
    QString origen;   // the logger, such as "mvt.ios.modules.mixed.sms"
    QString texto;    // the message, its wrapped lines joined

    bool esAlerta() const { return nivel.endsWith(QLatin1String(" ALERT")); }
    // The alert's severity as mvt's result files spell it ("HIGH"); empty when no alert.
    QString gravedad() const;
    bool operator==(const Registro &otro) const = default;
};

// Joins the output lines (trimmed, without blank ones, as the runner gives
// them) back into records. A record is known to be whole when the next one
// starts, a panel starts, or the output ends.
class Juntador
{
public:
    // The record this line closes, if any.
    std::optional<Registro> linea(const QString &linea);
    std::optional<Registro> fin();

private:
    std::optional<Registro> abierto;
    QString anterior;
};

// One finding of mvt's result files.
struct Hallazgo
{
    QString gravedad;     // "CRITICAL", "HIGH", "MEDIUM", "LOW", "INFORMATIONAL"; empty: mvt gave none
    QString modulo;       // the module's slug, such as "sms"
    QString mensaje;
    QString indicador;    // the indicator matched; empty when the alert holds none
    QString coleccion;    // the indicator list it belongs to

    bool operator==(const Hallazgo &otro) const = default;
};

// What a completed check-backup left in its output folder. None when mvt did
// not get to the end (it writes info.json last, and only then).
struct Resultado
{
    QList<Hallazgo> hallazgos;
    QString problema;   // a result file that is there and cannot be read
};
std::optional<Resultado> leerResultado(const QString &carpeta);

// Severities from the gravest down, as mvt orders them.
const QStringList &gravedades();
// "crítica", "alta", …: how a severity is said.
QString gravedadEnPalabras(const QString &gravedad);

} // namespace LectorMvt
