/*
 * Finds a bot token and chat id, checks their form and posts one JSON message with them. `enviar`
 * runs `leer` on the secret store's pool with a deadline; the answer then reaches `mandar`, which
 * builds the address, starts the request and turns its outcome into nothing or a Spanish sentence.
 * `leer` tries the secret store before the settings files and stops at the first valid pair, so a
 * file matters only when the store gave none. The validators run both on reading and again in
 * `direccion`. The state shared between calls is the request deadline.
 */
#include "tasks/Telegram.h"

#include "core/Llavero.h"
#include "core/Red.h"
#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"
#include "core/Texto.h"
#include "platform/Entorno.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>

#include <atomic>

namespace {

const QString kCuenta = QStringLiteral("es.tordo.zurano.telegram");
const QString kClaveDireccion = QStringLiteral("direccionTelegram");
const QString kDireccionPorDefecto = QStringLiteral("https://api.telegram.org");
constexpr int kPlazoMs = 20000;

// Atomic because `ponerPlazo` may write it on one thread while `mandar` reads it on another.
std::atomic<int> plazoMs{kPlazoMs};

const char *const kFicheros[] = {
    "/.config/zurano/telegram.env",
    "/proyectos/.env",
    "/proyectos/scripts/.env",
    "/Desktop/SIRENA/.env",
    "/.telegram.env",
};

// Cuts characters found in `quitar` off both ends and leaves those inside alone. The second loop
// stops at `desde`, so a text made up wholly of such characters gives an empty string.
QString sinBordes(QString texto, const QString &quitar)
{
    qsizetype desde = 0;
    qsizetype hasta = texto.size();
    while (desde < hasta && quitar.contains(texto.at(desde)))
        ++desde;
    while (hasta > desde && quitar.contains(texto.at(hasta - 1)))
        --hasta;
    return texto.mid(desde, hasta - desde);
}

std::optional<Telegram::Config> delLlavero(bool &fallo)
{
    const auto valor = Llavero::leer(kCuenta, &fallo);
    if (!valor)
        return std::nullopt;
    // Leading bars are skipped, then the next bar separates the two: "|12:ab|-100" gives token
    // "12:ab" and chat "-100". A valid token holds no bar, so the first one after it is the
    // separator.
    qsizetype i = 0;
    while (i < valor->size() && valor->at(i) == QLatin1Char('|'))
        ++i;
    const qsizetype barra = valor->indexOf(QLatin1Char('|'), i);
    if (barra < 0)
        return std::nullopt;
    Telegram::Config c{valor->mid(i, barra - i), valor->mid(barra + 1)};
    if (!Telegram::tokenValido(c.token) || !Telegram::chatValido(c.chat))
        return std::nullopt;
    return c;
}

// `ilegible` set when something is at `ruta` and could not be read.
std::optional<Telegram::Config> delFichero(const QString &ruta, bool &ilegible)
{
    // Two lines of settings: anything larger is not the person's file.
    RutaSegura::Fallo fallo{};
    const auto bytes = RutaSegura::leerRegular(ruta, 64 * 1024, &fallo, RutaSegura::Enlace::seguir);
    // A missing file is the ordinary case and is not reported; any other failed read is.
    ilegible = !bytes && fallo != RutaSegura::Fallo::noEsta;
    if (!bytes)
        return std::nullopt;
    const auto texto = Texto::utf8Estricto(*bytes);
    if (!texto)
        return std::nullopt;
    Telegram::Config c;
    const QString kToken = QStringLiteral("TELEGRAM_BOT_TOKEN=");
    const QString kChat = QStringLiteral("TELEGRAM_CHAT_ID=");
    // Lines that start with neither key are passed over, and when a key is repeated the last line
    // wins.
    for (const QString &cruda : texto->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A carriage return left by a CRLF file is trimmed with the blanks.
        const QString linea = sinBordes(cruda, QStringLiteral(" \t\r"));
        auto valor = [&linea] {
            // Cuts at the first "=" and drops surrounding blanks and quotes:
            // TELEGRAM_CHAT_ID="-100" gives -100.
            return sinBordes(linea.mid(linea.indexOf(QLatin1Char('=')) + 1), QStringLiteral(" \"'"));
        };
        if (linea.startsWith(kToken))
            c.token = valor();
        else if (linea.startsWith(kChat))
            c.chat = valor();
    }
    // Both values must come from the same file. One left empty fails its pattern, so half a
    // configuration counts as none and the search goes on.
    if (!Telegram::tokenValido(c.token) || !Telegram::chatValido(c.chat))
        return std::nullopt;
    return c;
}

// Qt's own error strings name the request's address, token included: only our
// own sentences leave this file.
QString explicarFallo(QNetworkReply::NetworkError error)
{
    switch (error) {
    // Qt reports an aborted request as canceled, and its own transfer timeout aborts, so both
    // codes read as a late answer.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Telegram no ha contestado a tiempo.");
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("No llego a Telegram. Mira si tienes conexión a internet.");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Telegram ha cortado la conexión.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("La conexión segura con Telegram ha fallado.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("El proxy no deja llegar a Telegram.");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("No se ha podido enviar el mensaje a Telegram: falta el módulo de red de Brezal; "
                              "vuelve a instalar Brezal.");
    default:
        return QStringLiteral("No se ha podido enviar el mensaje a Telegram.");
    }
}

// Posts the message with settings already read.
void mandar(const Telegram::Config &config, const QString &texto, const Telegram::Completado &contestar)
{
    // The address is settled before any request exists, so unfit settings are answered straight
    // away from here.
    const auto url = Telegram::direccion(config);
    if (!url) {
        contestar(QStringLiteral("La configuración de Telegram no vale."));
        return;
    }

    // The JSON classes escape quotes and line breaks in the message. The chat goes as a string,
    // which suits a number and an @name alike.
    const QJsonObject cuerpo{{QStringLiteral("chat_id"), config.chat}, {QStringLiteral("text"), texto}};
    Red::Peticion peticion;
    peticion.direccion = *url;
    peticion.post = true;
    peticion.tipo = "application/json";
    peticion.cuerpo = QJsonDocument(cuerpo).toJson(QJsonDocument::Compact);
    // Read once per request: a later `ponerPlazo` does not change the limit handed over here.
    peticion.plazoMs = plazoMs.load();
    RespuestaDeRed *respuesta = Red::enviar(peticion);
    // Copied because `config` is a reference to the caller's settings, which may be gone when the
    // reply comes.
    const QString token = config.token;
    // The reply is also the connection's context, so the lambda cannot run after it is destroyed.
    // It is released with `deleteLater` because it is still emitting its signal at that point.
    QObject::connect(respuesta, &RespuestaDeRed::terminada, respuesta, [respuesta, contestar, token] {
        respuesta->deleteLater();
        // Without an HTTP status there was no answer to quote, so the network error is explained
        // instead. With one, the status alone decides, and anything but 200 is a failure.
        const std::optional<int> codigo = respuesta->codigoHttp();
        if (!codigo) {
            contestar(explicarFallo(respuesta->error()));
            return;
        }
        const int estado = *codigo;
        if (estado == 200) {
            contestar(std::nullopt);
            return;
        }
        // A body that is not valid UTF-8 becomes empty, and the sentence then carries just the
        // status.
        QString cuerpo = Texto::utf8Estricto(respuesta->leerTodo()).value_or(QString());
        // Whatever the server says back, the token is not shown, not even cut in two.
        cuerpo.replace(token, QStringLiteral("…"));
        // The cut to 120 characters comes after the replacement: cutting first could leave a piece
        // of the token that no longer matches the whole.
        contestar(QStringLiteral("Telegram devolvió ") + QString::number(estado) + QStringLiteral(". ") + cuerpo.left(120));
    });
}

} // namespace

Telegram::Lectura Telegram::leer()
{
    Lectura l;
    if ((l.config = delLlavero(l.sinLlavero)))
        return l;
    const QString home = Entorno::home();
    for (const char *fichero : kFicheros) {
        bool ilegible = false;
        // A valid file settles the question, so the doubts noted on the way, an unreadable file or
        // a silent store, are cleared.
        if ((l.config = delFichero(home + QLatin1String(fichero), ilegible))) {
            l.ilegible.clear();
            l.sinLlavero = false;
            return l;
        }
        // The first unreadable file is kept, not the last, and is written with "~" in place of the
        // home path.
        if (ilegible && l.ilegible.isEmpty())
            l.ilegible = QLatin1Char('~') + QLatin1String(fichero);
    }
    return l;
}

std::optional<Telegram::Config> Telegram::configuracion()
{
    return leer().config;
}

bool Telegram::configurado()
{
    return configuracion().has_value();
}

Llavero::Guardado Telegram::guardar(const QString &token, const QString &chat)
{
    // Joined with the bar that `delLlavero` splits on; the form of both parts is checked there
    // when they are read back.
    return Llavero::guardar(token + QLatin1Char('|') + chat, kCuenta);
}

void Telegram::configuracionLuego(QObject *dueno, std::function<void(std::optional<Config>)> luego)
{
    lecturaLuego(dueno, [luego = std::move(luego)](const Lectura &l) { luego(l.config); });
}

void Telegram::lecturaLuego(QObject *dueno, std::function<void(const Lectura &)> luego)
{
    // The ready-made `Lectura` stands in when the deadline passes. Its `sinLlavero` is true, so a
    // late store reads as "not known" and not as "no bot".
    SegundoPlano::correrConPlazo<Lectura>(&Llavero::hilos(), dueno, Llavero::plazo(), [] { return leer(); },
                                          Lectura{std::nullopt, {}, true}, std::move(luego));
}

void Telegram::guardarLuego(QObject *dueno, const QString &token, const QString &chat,
                            std::function<void(Llavero::Guardado)> luego)
{
    SegundoPlano::correrConPlazo<Llavero::Guardado>(&Llavero::hilos(), dueno, Llavero::plazo(),
                                                    [token, chat] { return guardar(token, chat); },
                                                    Llavero::Guardado{false, {}, true}, std::move(luego));
}

bool Telegram::tokenValido(const QString &token)
{
    // Anchored, so the whole text must match: "12:a_B-9" passes, while "12:" or a token with a
    // slash, blank or line break fails. `direccion` relies on this when it puts the token into a
    // path.
    static const QRegularExpression forma(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+:[A-Za-z0-9_-]+")));
    return forma.match(token).hasMatch();
}

// Numbers have 1 to 20 digits after an optional minus; names have 4 to 32 characters after the
// "@", the first a letter. "-100" and "@abcd" pass, "@abc" does not.
bool Telegram::chatValido(const QString &chat)
{
    // A numeric chat id (negative for groups) or a public channel's @name.
    static const QRegularExpression forma(QRegularExpression::anchoredPattern(QStringLiteral("(-?[0-9]{1,20}|@[A-Za-z][A-Za-z0-9_]{3,31})")));
    return forma.match(chat).hasMatch();
}

std::optional<QUrl> Telegram::direccion(const Config &config)
{
    if (!tokenValido(config.token) || !chatValido(config.chat))
        return std::nullopt;
    // The setting is read at each call, so a changed base address counts from the next message on.
    QUrl base(QSettings().value(kClaveDireccion, kDireccionPorDefecto).toString(), QUrl::StrictMode);
    // The token travels in the address: never in the clear beyond this machine.
    if (!Red::direccionSegura(base) || base.hasQuery() || base.hasFragment())
        return std::nullopt;
    QString camino = base.path();
    // Trailing slashes go so that the join has exactly one: a base path "/x//" ends as
    // "/x/bot12:ab/sendMessage", and "/" as "/bot12:ab/sendMessage".
    while (camino.endsWith(QLatin1Char('/')))
        camino.chop(1);
    base.setPath(camino + QStringLiteral("/bot") + config.token + QStringLiteral("/sendMessage"));
    return base;
}

void Telegram::enviar(const QString &texto, Completado completado)
{
    // Lets the caller pass an empty `completado`; calling an empty std::function would throw.
    auto contestar = [completado](const std::optional<QString> &error) {
        if (completado)
            completado(error);
    };
    // The application object is the owner, so closing the window that asked does not lose the
    // message or its answer.
    lecturaLuego(QCoreApplication::instance(), [texto, contestar](const Lectura &l) {
        if (!l.config) {
            contestar(l.sinLlavero ? Telegram::textoSinLlavero() : QStringLiteral("No hay Telegram configurado."));
            return;
        }
        mandar(*l.config, texto, contestar);
    });
}

void Telegram::ponerPlazo(int milisegundos)
{
    // Zero or a negative value restores the default of 20000 ms.
    plazoMs = milisegundos > 0 ? milisegundos : kPlazoMs;
}
