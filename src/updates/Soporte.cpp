/*
 * Checks a support request, builds its JSON body, posts it through Red and turns the reply into
 * one yes or no for the caller. enviar takes the target from direccion and hands the reply's bytes
 * to aceptado, while listo is left to the caller and is not run again here. The one piece of
 * shared state is the time bound, kept in an atomic.
 */
#include "updates/Soporte.h"

#include "core/Red.h"
#include "core/Texto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace {

const QString kClaveDireccion = QStringLiteral("direccionSoporte");
const QString kDireccionPorDefecto = QStringLiteral("https://brezal.app/api");
constexpr int kPlazoMs = 15000;
// 0 or less means no override, so plazoMs falls back to kPlazoMs; 200 stored here gives 200.
std::atomic<int> plazoFijado{0};

} // namespace

int Soporte::plazoMs()
{
    const int p = plazoFijado.load();
    return p > 0 ? p : kPlazoMs;
}

void Soporte::ponerPlazoMs(int ms)
{
    plazoFijado.store(ms);
}

bool Soporte::listo(const QString &nombre, const QString &correo, const QString &mensaje)
{
    bool conNombre = false;
    for (const QChar c : nombre) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            conNombre = true;
            break;
        }
    }
    return conNombre && correo.contains(QLatin1Char('@')) && Texto::caracteres(mensaje) >= 6;
}

std::optional<QUrl> Soporte::direccion()
{
    // Read anew on each call, so a changed setting counts from the next request.
    const QString base = QSettings().value(kClaveDireccion, kDireccionPorDefecto).toString();
    const QUrl url(base + QStringLiteral("/contacto"), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !Red::direccionSegura(url))
        return std::nullopt;
    return url;
}

bool Soporte::aceptado(const QByteArray &respuesta)
{
    const QJsonDocument doc = QJsonDocument::fromJson(respuesta);
    const QJsonValue ok = doc.object().value(QStringLiteral("ok"));
    // Broken JSON or an array yields an empty object, hence false. The type is checked too:
    // {"ok":1} and {"ok":"true"} are both refused.
    return doc.isObject() && ok.isBool() && ok.toBool();
}

void Soporte::enviar(const QString &tipo, const QString &nombre, const QString &correo, const QString &mensaje,
                     std::function<void(bool)> alTerminar)
{
    const auto url = direccion();
    if (!url) {
        // Answered as a reply would be, after the caller has returned.
        QTimer::singleShot(0, [alTerminar] { alTerminar(false); });
        return;
    }
    Red::Peticion peticion;
    peticion.direccion = *url;
    peticion.post = true;
    peticion.tipo = "application/json";
    peticion.plazoMs = plazoMs();
    const QJsonObject cuerpo{{QStringLiteral("tipo"), tipo},
                             {QStringLiteral("nombre"), nombre},
                             {QStringLiteral("correo"), correo},
                             {QStringLiteral("mensaje"), mensaje}};
    peticion.cuerpo = QJsonDocument(cuerpo).toJson(QJsonDocument::Compact);
    RespuestaDeRed *respuesta = Red::enviar(peticion);
    // The transfer time-out only notices silence; a server that sends a byte
    // now and then would keep the form waiting for ever.
    QTimer::singleShot(plazoMs(), respuesta, [r = QPointer<RespuestaDeRed>(respuesta)] {
        // The reply is the timer's context, so the timer falls away once the reply is destroyed; a
        // reply that has ended but still awaits deletion is left alone.
        if (r && r->enCurso())
            r->abortar();
    });
    QObject::connect(respuesta, &RespuestaDeRed::terminada, respuesta, [respuesta, alTerminar] {
        respuesta->deleteLater();
        // The status is not looked at: the body says whether it was taken.
        alTerminar(respuesta->error() != QNetworkReply::NoError && !respuesta->codigoHttp()
                       ? false
                       : aceptado(respuesta->leerTodo()));
    });
}
