/*
 * Answers HTTP requests through the missing handler alone, as no route is registered: it logs the
 * request first, so a path without an answer is kept too, and then looks the path up in the table
 * that responder() fills.
 */
#include "ServidorPrueba.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

ServidorPrueba::ServidorPrueba()
{
    http.setMissingHandler([this](const QHttpServerRequest &p, QHttpServerResponder &&r) {
        const QByteArray metodo = p.method() == QHttpServerRequest::Method::Post ? "POST" : "GET";
        lista.append({p.url().path(), metodo, p.value("Content-Type"), p.body()});
        const auto it = respuestas.constFind(p.url().path());
        if (it == respuestas.cend()) {
            r.write("{}", "application/json", QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        r.write(it->cuerpo, it->tipo, QHttpServerResponder::StatusCode(it->estado));
    });
    // Without a port number the system picks a free one; url() builds its addresses from it.
    puerto = http.listen(QHostAddress::LocalHost);
}

void ServidorPrueba::responder(const QString &ruta, const Respuesta &respuesta)
{
    respuestas.insert(ruta, respuesta);
}

QString ServidorPrueba::url(const QString &ruta) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(puerto) + ruta;
}
