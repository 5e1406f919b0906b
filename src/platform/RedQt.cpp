// The network module: Qt Network, and with it Kerberos and the proxy
// library, are loaded with it, on the first request.

#include "core/Red.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslSocket>

namespace {

// The one request sender, on the GUI thread.
QNetworkAccessManager &gestor()
{
    static QPointer<QNetworkAccessManager> g;
    // The application owns the sender and deletes it at its end; the QPointer then reads null, so
    // a later call makes a new one.
    if (!g)
        g = new QNetworkAccessManager(QCoreApplication::instance());
    return *g;
}

std::function<void()> enviar(const Red::Peticion &p, std::function<void(QByteArray)> alRecibir,
                             std::function<void(qint64, qint64)> alProgresar,
                             std::function<void(std::optional<int>, int, QByteArray)> alTerminar)
{
    QNetworkRequest peticion(p.direccion);
    if (!p.tipo.isEmpty())
        peticion.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(p.tipo));
    // Qt counts this as time without a byte moving, so a slow but steady download is not cut off.
    if (p.plazoMs > 0)
        peticion.setTransferTimeout(p.plazoMs);
    if (p.sinCache) {
        peticion.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        peticion.setRawHeader("Cache-Control", "no-cache");
    }
    QNetworkReply *respuesta = p.post ? gestor().post(peticion, p.cuerpo) : gestor().get(peticion);
    // Each arrival drains the reply, so alTerminar gets only the bytes not yet handed to
    // alRecibir, not the whole body.
    QObject::connect(respuesta, &QNetworkReply::readyRead, respuesta,
                     [respuesta, alRecibir] { alRecibir(respuesta->readAll()); });
    QObject::connect(respuesta, &QNetworkReply::downloadProgress, respuesta, alProgresar);
    QObject::connect(respuesta, &QNetworkReply::finished, respuesta, [respuesta, alTerminar] {
        respuesta->deleteLater();
        const QVariant codigo = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No code means no HTTP answer came, as with an unknown host; a 404 gives both 404 and
        // Qt's error 203.
        alTerminar(codigo.isValid() ? std::optional<int>(codigo.toInt()) : std::nullopt, int(respuesta->error()),
                   respuesta->readAll());
    });
    // Aborting also emits finished, so alTerminar still runs after a cancel. Once the reply has
    // finished or been deleted, calling this does nothing.
    return [r = QPointer<QNetworkReply>(respuesta)] {
        if (r && r->isRunning())
            r->abort();
    };
}

void preparar()
{
    // Loads the TLS back-end and its library, and sets them up.
    QSslSocket::supportsSsl();
}

bool esDeEstaMaquina(const QString &host)
{
    const QHostAddress direccion(host);
    return !direccion.isNull() && direccion.isLoopback();
}

} // namespace

extern "C" Q_DECL_EXPORT const Red::Funciones *brezal_red()
{
    static const Red::Funciones f{&enviar, &esDeEstaMaquina, &preparar};
    return &f;
}
