#pragma once

#include "core/Llavero.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// One short message to the person through their Telegram bot. Nothing is
// kept: the bot's token and the chat are looked up at every use, first in the
// secret store, then in a few ".env" files of the home folder. Neither the
// token nor the address that carries it ever appears in a text this hands out.
namespace Telegram {

struct Config
{
    QString token;
    QString chat;

    bool operator==(const Config &otra) const = default;
};

// Only a well-formed token and chat count. These and `guardar` wait for the
// secret store: worker threads only.
std::optional<Config> configuracion();
// The same, and when none was found, the first settings file (as "~/…") that
// was there and could not be read: what it says is not known, which is not
// "no bot". Likewise `sinLlavero` when none was found and the secret store,
// where the sheet keeps the bot, did not answer as it should (or in time).
struct Lectura
{
    std::optional<Config> config;
    QString ilegible;
    bool sinLlavero = false;
};
Lectura leer();
// What is said while `sinLlavero` holds: whether a bot is set up is not known.
inline QString textoSinLlavero()
{
    return QStringLiteral("No he podido preguntar al llavero del sistema por los datos de tu bot.");
}
bool configurado();
// Stores token + "|" + chat as they are.
Llavero::Guardado guardar(const QString &token, const QString &chat);

// The same for the GUI thread: asked on the secret store's pool, answered on
// the GUI thread while `dueno` lives (none / false when the store does not
// answer in time, with `Llavero::porQueNo` telling why a store failed).
void configuracionLuego(QObject *dueno, std::function<void(std::optional<Config>)> luego);
void lecturaLuego(QObject *dueno, std::function<void(const Lectura &)> luego);
void guardarLuego(QObject *dueno, const QString &token, const QString &chat,
                  std::function<void(Llavero::Guardado)> luego = {});

using Completado = std::function<void(const std::optional<QString> &error)>;
// Sends `texto`. `completado` hears nothing on success or a Spanish sentence
// on failure: at once when there is nothing to send with, else on the GUI
// thread when the reply comes.
void enviar(const QString &texto, Completado completado);

bool tokenValido(const QString &token);
bool chatValido(const QString &chat);
// The method address for these settings, or none when the token, the chat or
// the base address (the setting "direccionTelegram") is not fit to use.
std::optional<QUrl> direccion(const Config &config);

// How long a request may take before it is given up (tests only).
void ponerPlazo(int milisegundos);

}
