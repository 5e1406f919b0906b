#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// One request to the outside, as the program sees it. The program never
// links Qt Network (nor the Kerberos and proxy libraries it brings): the
// network module does the sending, loaded on the first request, and answers
// through this object. Only QNetworkReply's error codes are taken from its
// header. GUI thread only.
class RespuestaDeRed : public QObject
{
    Q_OBJECT
public:
    ~RespuestaDeRed() override;

    // What has arrived and not been read yet.
    QByteArray leerTodo();
    // The server's HTTP status; none when no answer came.
    std::optional<int> codigoHttp() const { return codigo; }
    QNetworkReply::NetworkError error() const { return fallo; }
    bool enCurso() const { return !terminadaYa; }
    // Stops it: it ends at once (terminada) with OperationCanceledError.
    void abortar();

Q_SIGNALS:
    void datos();
    void progreso(qint64 recibido, qint64 total);
    void terminada();

private:
    friend struct EnlaceDeRespuesta;
    RespuestaDeRed() = default;

    QByteArray pendiente;
    std::optional<int> codigo;
    QNetworkReply::NetworkError fallo = QNetworkReply::NoError;
    bool terminadaYa = false;
    std::function<void()> parar;
    std::shared_ptr<RespuestaDeRed *> yo;
};

namespace Red {

struct Peticion
{
    QUrl direccion;
    QByteArray cuerpo;        // sent with POST when `post`
    QByteArray tipo;          // its Content-Type
    bool post = false;
    int plazoMs = 0;          // the transfer's time-out: silence longer than this ends it
    bool sinCache = false;    // always from the network, never from a cache
};

// Sends it; the answer arrives on the returned object, which the caller
// deletes (deleteLater from `terminada`). Deleting it before then stops the
// request. The first request of a run is sent once a worker has loaded the
// network module. Without the network module it ends (queued) with
// ProtocolUnknownError and no status: only http and https are ever sent, so
// that code means nothing else.
RespuestaDeRed *enviar(const Peticion &peticion);

// How many times the last request in flight ended and the pages of the
// network module's libraries were sent off to be let go.
int paginasSoltadas();

// An address we may send to: https, or plain http to this machine alone (the
// tests' own servers). No user info, so no password rides in the address.
bool direccionSegura(const QUrl &direccion);

// What the network module offers, as plain functions: it needs nothing from
// the program that loads it. `enviar` calls the three back on the GUI thread
// and returns what stops the request.
struct Funciones
{
    std::function<void()> (*enviar)(const Peticion &, std::function<void(QByteArray)> alRecibir,
                                    std::function<void(qint64, qint64)> alProgresar,
                                    std::function<void(std::optional<int>, int, QByteArray)> alTerminar);
    bool (*esDeEstaMaquina)(const QString &host);
    // Readies what the first request would set up where it is sent (the TLS
    // library): for a worker, before it.
    void (*preparar)();
};

}
