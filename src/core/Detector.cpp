/*
 * Runs the command-line tools with a time limit each and turns their text into optional values.
 * `conectados` lists the devices; `leer` and `cifraLasCopias` then question one of them, holding
 * the process-wide turn for their whole series of runs. The helpers in the unnamed namespace do
 * not take the turn themselves, so they can be called freely from inside it. A tool that is not
 * found or a run that fails ends as an absent value or an empty list, not as an error.
 */
#include "core/Detector.h"

#include "core/Ejecutor.h"
#include "core/Herramientas.h"
#include "core/SegundoPlano.h"

#include <QHash>

#include <limits>

namespace {

// These limits apply to one run each. `leer` makes up to five runs under a single turn, three for
// keys and two for domains, so its limits add up to 3 × 8 + 2 × 10 = 44.
constexpr double kPlazoClave = 8;
constexpr double kPlazoDominio = 10;
constexpr double kPlazoLista = 8;

const QString kDesconocido = QStringLiteral("desconocido");
const QString kSinVersion = QStringLiteral("—");

QString sinEspaciosNiTabuladores(const QString &texto)
{
    // Two positions close in on the text from both ends; one made only of blanks gives an empty
    // string. Unlike `trimmed`, this leaves other white space, such as a carriage return, in
    // place.
    qsizetype desde = 0;
    qsizetype hasta = texto.size();
    auto blanco = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (desde < hasta && blanco(texto.at(desde)))
        ++desde;
    while (hasta > desde && blanco(texto.at(hasta - 1)))
        --hasta;
    return texto.mid(desde, hasta - desde);
}

// A decimal whole number: an optional sign, then ASCII digits only. "57%",
// " 57" or "5.7" are not one.
std::optional<qint64> enteroDecimal(const QString &texto)
{
    // The characters are checked by hand because `toLongLong` would accept surrounding white
    // space. "+57" passes, while an empty text or a lone sign stops at the next test.
    qsizetype i = 0;
    if (i < texto.size() && (texto.at(i) == QLatin1Char('+') || texto.at(i) == QLatin1Char('-')))
        ++i;
    if (i == texto.size())
        return std::nullopt;
    for (; i < texto.size(); ++i) {
        if (texto.at(i) < QLatin1Char('0') || texto.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool bien = false;
    const qint64 n = texto.toLongLong(&bien, 10);
    // Digits alone do not guarantee a result: 9223372036854775808 is one too many for 64 bits and
    // gives none.
    return bien ? std::optional(n) : std::nullopt;
}

std::optional<qint64> enteroDe(const QHash<QString, QString> &mapa, const QString &clave)
{
    const auto it = mapa.constFind(clave);
    if (it == mapa.cend())
        return std::nullopt;
    return enteroDecimal(*it);
}

// What a tool printed, when it ended well. ideviceinfo says "ERROR: Device
// <udid> not found!" on standard output with status 255 when the iPhone left
// between the list and the reading; that is no name, model or version.
std::optional<QString> leido(const QString &herramienta, const QStringList &args, double plazo)
{
    // The output counts only once the run is known to have ended well, so an error message cannot
    // pass for a value.
    const ResultadoProceso r = Ejecutor::correr(herramienta, args, plazo);
    if (!r.bien())
        return std::nullopt;
    return r.salida;
}

std::optional<QString> valor(const QString &udid, const QString &clave)
{
    const auto herramienta = Herramientas::ideviceInfo();
    if (!herramienta)
        return std::nullopt;
    // Trimming removes the line break after the value. A failed run and an empty answer both
    // become none.
    const QString salida = leido(*herramienta, {QStringLiteral("-u"), udid, QStringLiteral("-k"), clave}, kPlazoClave)
                               .value_or(QString())
                               .trimmed();
    if (salida.isEmpty())
        return std::nullopt;
    return salida;
}

QHash<QString, QString> dominio(const QString &udid, const QString &nombre)
{
    QHash<QString, QString> mapa;
    const auto herramienta = Herramientas::ideviceInfo();
    if (!herramienta)
        return mapa;
    const QString salida = leido(*herramienta, {QStringLiteral("-u"), udid, QStringLiteral("-q"), nombre}, kPlazoDominio)
                               .value_or(QString());
    const QStringList lineas = salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &linea : lineas) {
        // Only the first colon separates: values such as times hold more.
        const qsizetype dosPuntos = linea.indexOf(QLatin1Char(':'));
        if (dosPuntos < 0)
            continue;
        const QString clave = linea.left(dosPuntos);
        const QString resto = linea.mid(dosPuntos + 1);
        // Checked before trimming: "Clave:" is dropped, but "Clave: " is stored with an empty
        // value, so the key still counts as present.
        if (clave.isEmpty() || resto.isEmpty())
            continue;
        // A key that appears twice keeps its last value. "BatteryCurrentCapacity: 57" is stored as
        // that key with "57".
        mapa.insert(sinEspaciosNiTabuladores(clave), sinEspaciosNiTabuladores(resto));
    }
    return mapa;
}

} // namespace

QStringList Detector::conectados()
{
    const auto herramienta = Herramientas::ideviceID();
    if (!herramienta)
        return {};
    // A failed listing gives the same empty list as no iPhone connected.
    const QString salida = leido(*herramienta, {QStringLiteral("-l")}, kPlazoLista).value_or(QString());
    QStringList udids;
    for (const QString &trozo : salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString udid = sinEspaciosNiTabuladores(trozo);
        // Shorter lines are the tool's messages, never a UDID.
        if (udid.size() > 10)
            udids << udid;
    }
    return udids;
}

std::optional<Dispositivo> Detector::leer(const QString &udid)
{
    // The turn is held from the first run to the last, so no other reading comes in between.
    // Capturing `udid` by reference is fine because the work runs before `enTurno` returns.
    return enTurno([&udid]() -> std::optional<Dispositivo> {
        // Read first because it decides the rest: without a name no further tool is run. The facts
        // below may each be missing without losing the device.
        const auto nombre = valor(udid, QStringLiteral("DeviceName"));
        if (!nombre)
            return std::nullopt;
        const auto bateria = dominio(udid, QStringLiteral("com.apple.mobile.battery"));
        const auto disco = dominio(udid, QStringLiteral("com.apple.disk_usage"));

        Dispositivo d;
        d.id = udid;
        d.nombre = *nombre;
        d.modeloCrudo = valor(udid, QStringLiteral("ProductType")).value_or(kDesconocido);
        d.sistema = valor(udid, QStringLiteral("ProductVersion")).value_or(kSinVersion);

        const auto carga = enteroDe(bateria, QStringLiteral("BatteryCurrentCapacity"));
        // The text was read as 64 bits, so the range is checked before narrowing; a number that
        // does not fit leaves the field as it was.
        if (carga && *carga >= std::numeric_limits<int>::min() && *carga <= std::numeric_limits<int>::max())
            d.bateria = int(*carga);
        // A missing key gives an empty string here, which counts as not charging.
        d.cargando = bateria.value(QStringLiteral("BatteryIsCharging")) == QLatin1String("true");

        d.libresBytes = enteroDe(disco, QStringLiteral("AmountDataAvailable"));
        // A capacity that is present but unreadable is not replaced by the other key.
        const QString total = QStringLiteral("TotalDiskCapacity");
        d.totalBytes = disco.contains(total) ? enteroDe(disco, total)
                                             : enteroDe(disco, QStringLiteral("TotalDataCapacity"));
        return d;
    });
}

std::optional<bool> Detector::cifraLasCopias(const QString &udid)
{
    return enTurno([&udid]() -> std::optional<bool> {
        const auto herramienta = Herramientas::ideviceInfo();
        if (!herramienta)
            return std::nullopt;
        const QString salida = leido(*herramienta,
                                     {QStringLiteral("-u"), udid, QStringLiteral("-q"), QStringLiteral("com.apple.mobile.backup"),
                                      QStringLiteral("-k"), QStringLiteral("WillEncrypt")},
                                     kPlazoClave)
                                   .value_or(QString())
                                   .trimmed();
        // Only these two exact words are an answer. Anything else, a failed run included, stays
        // unknown and must not be taken for false.
        if (salida == QLatin1String("true"))
            return true;
        if (salida == QLatin1String("false"))
            return false;
        return std::nullopt;
    });
}

QThreadPool &Detector::hilos()
{
    // The reference is set on the first call, so `grupoPropio` is asked once and every caller
    // shares the same pool.
    static QThreadPool &pool = SegundoPlano::grupoPropio(2);
    return pool;
}

QSemaphore &Detector::turno()
{
    // One permit, free at the start. A thread that asks again while holding it waits forever,
    // since a semaphore does not know its holder.
    static QSemaphore semaforo(1);
    return semaforo;
}
