/*
 * Turns what pymobiledevice3 leaves on standard error into text a person can read. One shared
 * pattern recognises a log record and splits it into level and message. `sinPrefijo` joins those
 * two again for a single line, while `fallo` goes through the whole output, takes the first record
 * that is an error and words it through a table of known messages. Where no such record exists, it
 * falls back to the end of a Python traceback.
 */
#include "core/AvisosPymobiledevice.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// coloredlogs' format: "%(asctime)s %(hostname)s %(name)s[%(process)d] %(levelname)s %(message)s".
const QRegularExpression &prefijo()
{
    // Built once, on the first call, and shared by both public functions. Capture 1 is the level
    // and capture 2 the message; the fraction of a second after the comma may be missing.
    static const QRegularExpression p(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}(?:,\\d+)? \\S+ \\S+\\[\\d+\\] "
                       "(DEBUG|INFO|WARNING|ERROR|CRITICAL) (.*)$"));
    return p;
}

// The messages of pymobiledevice3's own handler for the errors it expects.
QString enCastellano(const QString &mensaje)
{
    struct Traduccion
    {
        const char *dice;
        bool alPrincipio;   // the message goes on with a detail (a UDID)
        const char *decimos;
    };
    // The keys are compared as Latin-1 and the Spanish texts are decoded as UTF-8, so accents
    // belong only in the latter.
    static const Traduccion tabla[] = {
        {"Device is password protected. Please unlock and retry", false,
         "El iPhone está bloqueado. Desbloquéalo y vuelve a intentarlo."},
        {"Device is not connected", false, "El iPhone no está conectado. Comprueba el cable."},
        {"Device not found: ", true, "No encuentro el iPhone. Comprueba el cable."},
        {"Device is not paired", false,
         "El iPhone todavía no confía en este ordenador. Desbloquéalo y toca «Confiar» cuando lo pregunte."},
        {"User refused to trust this computer", false,
         "En el iPhone se eligió no confiar en este ordenador. Desconéctalo y vuelve a conectarlo para que lo "
         "pregunte otra vez, y toca «Confiar»."},
        {"Waiting for user dialog approval", false,
         "El iPhone está preguntando si confía en este ordenador: toca «Confiar» en él y vuelve a intentarlo."},
        {"Failed to connect to usbmuxd socket. Make sure it's running.", false,
         "El servicio usbmuxd del ordenador no está en marcha, y sin él no se llega al iPhone."},
        {"Connection was terminated abruptly", false, "Se cortó la conexión con el iPhone. Comprueba el cable."},
        {"Not enough disk space", false, "No hay espacio suficiente para terminar."},
    };
    for (const Traduccion &t : tabla) {
        const QLatin1String dice(t.dice);
        // "Device not found: 0000" matches by its beginning; every other entry must be the whole
        // message, so one extra full stop sends it to the quoted form below.
        if (t.alPrincipio ? mensaje.startsWith(dice) : mensaje == dice)
            return QString::fromUtf8(t.decimos);
    }
    return QStringLiteral("pymobiledevice3 dijo: «") + mensaje + QStringLiteral("»");
}

} // namespace

QString AvisosPymobiledevice::sinPrefijo(const QString &linea)
{
    const QRegularExpressionMatch m = prefijo().match(linea);
    if (!m.hasMatch())
        return linea;
    return m.captured(1) + QLatin1Char(' ') + m.captured(2);
}

std::optional<QString> AvisosPymobiledevice::fallo(const QString &salidaDeErrores)
{
    const QStringList lineas = salidaDeErrores.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &linea : lineas) {
        // Trimmed first, so an indented record is recognised here. Records of lower levels are
        // passed over, and errors after the first are ignored.
        const QRegularExpressionMatch m = prefijo().match(linea.trimmed());
        if (m.hasMatch() && (m.captured(1) == QLatin1String("ERROR") || m.captured(1) == QLatin1String("CRITICAL")))
            return enCastellano(m.captured(2).trimmed());
    }
    // An error it did not expect: Python's traceback, whose last line names
    // the exception and its message.
    if (!salidaDeErrores.contains(QLatin1String("Traceback")))
        return std::nullopt;
    // Splitting dropped only empty lines; one made of spaces is still in the list and is skipped
    // here. Output ending in "ValueError: x" and a blank line gives "pymobiledevice3 falló:
    // ValueError: x".
    for (auto it = lineas.crbegin(); it != lineas.crend(); ++it) {
        const QString ultima = it->trimmed();
        if (!ultima.isEmpty())
            return QStringLiteral("pymobiledevice3 falló: ") + ultima;
    }
    return std::nullopt;
}
