/*
 * Finds out whether a newer version is on offer. A check fetches the manifest from the configured
 * address, parses it, compares its version with the one built in, and stores the outcome as the
 * current state. State changes go through ponerEstado(), whose signal tells listeners to read the
 * state again. That state is also the lock against a second request, so each way out of a check
 * must leave comprobando.
 */
#include "updates/Actualizador.h"

#include "core/Red.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <limits>

namespace {

const QString kClaveDireccion = QStringLiteral("direccionActualizaciones");
const QString kDireccionPorDefecto = QStringLiteral("https://brezal.app/latest.json");
const QString kNoPudeLeer = QStringLiteral("No pude leer la información de actualización");
constexpr int kPlazoManifiestoMs = 12000;

// A piece that is not a number counts as 0 and keeps its place, while empty pieces vanish:
// "1.4b.2" gives 1, 0, 2, but "1..2" gives 1, 2.
QList<qint64> componentes(const QString &version)
{
    QList<qint64> numeros;
    for (const QString &parte : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool bien = false;
        const qint64 n = parte.toLongLong(&bien);
        numeros.append(bien ? n : 0);
    }
    return numeros;
}

// The flag is only ever lowered, so several calls can share one that starts true. A value of the
// wrong type still returns an empty string, so the caller must check the flag before using the
// results.
std::optional<QString> textoOpcional(const QJsonObject &o, const QString &clave, bool &valido)
{
    const QJsonValue v = o.value(clave);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        valido = false;
    return v.toString();
}

} // namespace

bool operator==(const Actualizador::Estado &a, const Actualizador::Estado &b)
{
    if (a.caso != b.caso)
        return false;
    switch (a.caso) {
    case Actualizador::Estado::disponible:
        return a.manifiesto.version == b.manifiesto.version;
    case Actualizador::Estado::error:
        return a.mensaje == b.mensaje;
    // The other cases carry no data, so the same case is enough.
    default:
        return true;
    }
}

std::optional<Actualizador::Manifiesto> Actualizador::Manifiesto::desdeJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Manifiesto m;
    for (auto [clave, campo] : {std::pair{"version", &Manifiesto::version}, std::pair{"url", &Manifiesto::url},
                                std::pair{"notas", &Manifiesto::notas}, std::pair{"sha256", &Manifiesto::sha256}}) {
        const QJsonValue v = o.value(QLatin1String(clave));
        // Only the type is checked here: an empty "sha256" gets through, and is refused once the
        // download ends.
        if (!v.isString())
            return std::nullopt;
        m.*campo = v.toString();
    }
    bool valido = true;
    m.minMac = textoOpcional(o, QStringLiteral("minMac"), valido);
    m.fecha = textoOpcional(o, QStringLiteral("fecha"), valido);
    if (!valido)
        return std::nullopt;
    return m;
}

// Each string is escaped by serialising a one-element array and cutting off its brackets, so ["a"]
// yields "a" with its quotes.
QByteArray Actualizador::Manifiesto::aJson() const
{
    // Written by hand so the keys keep their order.
    auto texto = [](const QString &t) { return QJsonDocument(QJsonArray{t}).toJson(QJsonDocument::Compact).mid(1).chopped(1); };
    QByteArray j = "{\"version\":" + texto(version) + ",\"url\":" + texto(url) + ",\"notas\":" + texto(notas)
                   + ",\"sha256\":" + texto(sha256);
    if (minMac)
        j += ",\"minMac\":" + texto(*minMac);
    if (fecha)
        j += ",\"fecha\":" + texto(*fecha);
    return j + '}';
}

Actualizador &Actualizador::compartido()
{
    // The application object owns it and deletes it, so the first call must come after that object
    // exists.
    static Actualizador *unico = new Actualizador(QCoreApplication::instance());
    return *unico;
}


QString Actualizador::urlManifiesto()
{
    if (qEnvironmentVariableIsSet("BZ_MANIFEST_URL"))
        return qEnvironmentVariable("BZ_MANIFEST_URL");
    return QSettings().value(kClaveDireccion, kDireccionPorDefecto).toString();
}

QString Actualizador::versionActual()
{
#ifdef BREZAL_VERSION
    // The macro must expand to a quoted literal, since QStringLiteral works at compile time.
    return QStringLiteral(BREZAL_VERSION);
#else
    return QStringLiteral("1.0");
#endif
}

// The first differing number decides, with missing ones read as 0: 1.10 is newer than 1.9, while
// 1.2 and 1.2.0 tie, which returns false.
bool Actualizador::esMasNueva(const QString &a, const QString &que)
{
    const QList<qint64> x = componentes(a);
    const QList<qint64> y = componentes(que);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 p = i < x.size() ? x.at(i) : 0;
        const qint64 q = i < y.size() ? y.at(i) : 0;
        if (p != q)
            return p > q;
    }
    return false;
}

// The launcher and the quit function are called without an emptiness test, so both must hold a
// target; only the permission may be empty.
void Actualizador::ponerLanzador(Lanzador lanzar)
{
    lanzador = std::move(lanzar);
}

void Actualizador::ponerAlSalir(std::function<void()> salir)
{
    alSalir = std::move(salir);
}

void Actualizador::ponerPermisoParaSalir(PermisoParaSalir permiso)
{
    permisoParaSalir = std::move(permiso);
}

void Actualizador::ponerEstado(Estado e)
{
    campos.estado = std::move(e);
    Q_EMIT cambiado();
}

void Actualizador::comprobar()
{
    // One question at a time: whoever asks while one is on its way (the
    // window at its first paint, the Actualizar page as it shows) gets that
    // one's answer. It always ends, at the latest at its transfer timeout.
    if (campos.estado.caso == Estado::comprobando)
        return;
    // Set before the request goes out, so a listener that calls comprobar() from this signal
    // returns at the guard above.
    ponerEstado(Estado::de(Estado::comprobando));
    const QUrl direccion(urlManifiesto(), QUrl::StrictMode);
    if (!direccion.isValid() || direccion.isRelative() || direccion.host().isEmpty()) {
        ponerEstado(Estado::conError(QStringLiteral("URL no válida")));
        return;
    }
    // What we install is decided by this answer: never read it in the clear.
    if (!Red::direccionSegura(direccion)) {
        ponerEstado(Estado::conError(QStringLiteral("URL no válida")));
        return;
    }
    Red::Peticion peticion;
    peticion.direccion = direccion;
    peticion.sinCache = true;
    peticion.plazoMs = kPlazoManifiestoMs;
    RespuestaDeRed *respuesta = Red::enviar(peticion);
    connect(respuesta, &RespuestaDeRed::terminada, this, [this, respuesta] {
        // Deletion waits for the event loop, so the answer can still be read below.
        respuesta->deleteLater();
        const std::optional<int> codigo = respuesta->codigoHttp();
        // An absent status also differs from 200, so it ends here too.
        if (respuesta->error() != QNetworkReply::NoError || codigo != 200) {
            // No answer at all, or an answer that is not the manifest.
            ponerEstado(Estado::de(Estado::sinConexion));
            return;
        }
        const auto m = Manifiesto::desdeJson(respuesta->leerTodo());
        if (!m) {
            ponerEstado(Estado::conError(kNoPudeLeer));
            return;
        }
        // An equal or older version in the manifest counts as up to date, so a downgrade is never
        // offered.
        ponerEstado(esMasNueva(m->version, versionActual()) ? Estado::conOferta(*m) : Estado::de(Estado::alDia));
    });
}
