/*
 * Finds the engine on disk and turns its output lines into notices. The location is looked up
 * once, under a mutex, and kept in one shared record until olvidar clears its flag. A line passes
 * through interpretarLinea, which parses it and hands back the payload file it names, then through
 * completar, which vets that file, puts its object in place of the line's and removes it.
 */
#include "core/Motor.h"

#include "core/RutaSegura.h"

#include "platform/Entorno.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <mutex>

namespace {

// A notice's data: lists of thousands of photos or apps, never near this.
constexpr qint64 kTopeDatos = 512 * 1024 * 1024;

struct Ubicacion
{
    std::mutex cerrojo;
    bool hecha = false;
    // With hecha set, an empty value means looked for and not found.
    std::optional<QString> binario, python, guion;
};

Ubicacion &ubicacion()
{
    static Ubicacion u;
    return u;
}

bool ejecutable(const QString &ruta)
{
    const QFileInfo info(ruta);
    return info.isFile() && info.isExecutable();
}

Ubicacion &hallada()
{
    auto &u = ubicacion();
    std::lock_guard bloqueo(u.cerrojo);
    if (!u.hecha) {
        const QString recursos = Entorno::recursos();
        const QString binario = recursos + QStringLiteral("/motor/motor");
        // A file without execute permission counts as absent, so lanzamiento falls back to the
        // script.
        u.binario = ejecutable(binario) ? std::optional(binario) : std::nullopt;
        const QString python = Entorno::pythonPipx();
        u.python = python.isEmpty() ? std::nullopt : std::optional(python);
        const QString guion = recursos + QStringLiteral("/motor.py");
        u.guion = QFileInfo(guion).isFile() ? std::optional(guion) : std::nullopt;
        u.hecha = true;
    }
    return u;
}

// Only carpeta is resolved here, so ruta must arrive canonical. The added slash keeps "/tmp/ab"
// from passing as inside "/tmp/a". A folder that does not exist resolves to empty and is refused,
// since its prefix would be "/" and match every absolute path.
bool dentroDe(const QString &ruta, const QString &carpeta)
{
    if (carpeta.isEmpty())
        return false;
    const QString base = QFileInfo(carpeta).canonicalFilePath();
    if (base.isEmpty())
        return false;
    return ruta.startsWith(base + QLatin1Char('/'));
}

} // namespace

// Fractions are cut towards zero: 3.9 gives 3 and -3.9 gives -3. A missing key or a text such as
// "3" gives nothing, not 0.
std::optional<qint64> Motor::Aviso::entero(const QString &clave) const
{
    const QJsonValue v = datos.value(clave);
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isDouble()) {
        const double d = std::trunc(v.toDouble());
        // Converting a double beyond 64 bits is undefined; such a value is no count.
        if (!(d >= -0x1p63 && d < 0x1p63))
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

std::optional<QString> Motor::Aviso::texto(const QString &clave) const
{
    const QJsonValue v = datos.value(clave);
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

std::optional<QString> Motor::binarioEmpaquetado() { return hallada().binario; }
std::optional<QString> Motor::python() { return hallada().python; }
std::optional<QString> Motor::guion() { return hallada().guion; }

std::optional<std::pair<QString, QStringList>> Motor::lanzamiento()
{
    const auto &u = hallada();
    if (u.binario)
        return std::pair{*u.binario, QStringList{}};
    // The script route needs both halves; an interpreter alone launches nothing.
    if (u.python && u.guion)
        return std::pair{*u.python, QStringList{*u.guion}};
    return std::nullopt;
}

bool Motor::ficheroDeDatosAdmisible(const QString &ruta)
{
    const QFileInfo info(ruta);
    // isFile follows links, so a link has to be refused by its own test.
    if (!info.isAbsolute() || info.isSymLink() || !info.isFile())
        return false;
    const QString canonica = info.canonicalFilePath();
    if (canonica.isEmpty())
        return false;
    return dentroDe(canonica, Entorno::temporalSistema()) || dentroDe(canonica, Entorno::temporalPrivado());
}

std::optional<Motor::Aviso> Motor::interpretar(const QString &linea)
{
    std::optional<QString> fichero;
    auto aviso = interpretarLinea(linea, fichero);
    // A failed completar is not an error here: the notice goes out with the line's own object.
    if (aviso && fichero)
        completar(*aviso, *fichero);
    return aviso;
}

std::optional<Motor::Aviso> Motor::interpretarLinea(const QString &linea, std::optional<QString> &fichero)
{
    // Cleared before any early return, so a reused variable never carries the previous line's
    // file.
    fichero.reset();
    if (!linea.startsWith(QLatin1Char('{')))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(linea.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject objeto = doc.object();
    const QJsonValue tipo = objeto.value(QStringLiteral("tipo"));
    if (!tipo.isString())
        return std::nullopt;

    const QJsonValue nombrado = objeto.value(QStringLiteral("fichero_datos"));
    if (nombrado.isString())
        fichero = nombrado.toString();
    return Aviso{tipo.toString(), objeto};
}

bool Motor::completar(Aviso &aviso, const QString &fichero)
{
    if (!ficheroDeDatosAdmisible(fichero))
        return false;
    // The engine's payload lies in a temporary folder others can write to:
    // checked again as it is opened, and read with a cap.
    const auto bytes = RutaSegura::leerRegular(fichero, kTopeDatos);
    if (!bytes)
        return false;
    QJsonParseError error{};
    const QJsonDocument datos = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !datos.isObject())
        return false;
    // The whole object is replaced while tipo stays: fields found only in the line are gone
    // afterwards.
    aviso.datos = datos.object();
    QFile::remove(fichero);
    return true;
}

void Motor::olvidar()
{
    auto &u = ubicacion();
    std::lock_guard bloqueo(u.cerrojo);
    u.hecha = false;
}
