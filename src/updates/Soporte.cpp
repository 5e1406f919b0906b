#include "updates/Soporte.h"

#include "core/Red.h"
#include "core/Texto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace {

const QString kClaveDireccion = QStringLiteral("direccionSoporte");
const QString kDireccionPorDefecto = QStringLiteral("https://brezal.app/api");
constexpr int kPlazoMs = 15000;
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
    QNetworkRequest peticion(*url);
    peticion.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    peticion.setTransferTimeout(plazoMs());
    const QJsonObject cuerpo{{QStringLiteral("tipo"), tipo},
                             {QStringLiteral("nombre"), nombre},
                             {QStringLiteral("correo"), correo},
                             {QStringLiteral("mensaje"), mensaje}};
    QNetworkReply *respuesta = Red::gestor().post(peticion, QJsonDocument(cuerpo).toJson(QJsonDocument::Compact));
    // The transfer time-out only notices silence; a server that sends a byte
    // now and then would keep the form waiting for ever.
    QTimer::singleShot(plazoMs(), respuesta, [r = QPointer<QNetworkReply>(respuesta)] {
        if (r && r->isRunning())
            r->abort();
    });
    QObject::connect(respuesta, &QNetworkReply::finished, respuesta, [respuesta, alTerminar] {
        respuesta->deleteLater();
        // The status is not looked at: the body says whether it was taken.
        alTerminar(respuesta->error() != QNetworkReply::NoError && !respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                       ? false
                       : aceptado(respuesta->readAll()));
    });
}
