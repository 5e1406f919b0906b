#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Hands one phone number or e-mail address of a contact to the program of the
// desktop that handles its kind of address: a call, a text message, a
// WhatsApp chat or a new e-mail. Nothing is dialled or sent here. GUI thread.
namespace Contactar {

enum class Salida {
    abierta,        // the desktop took it
    sinPrograma,    // no program handles it: the caller sounds the beep
    nada,           // the value makes no address: nothing happens
};

// The numeric characters and every "+" of a number, in order.
QString limpiarNumero(const QString &numero);

// The addresses, built field by field so that no value can add a part of its
// own (a query, a second recipient); none when the value makes no address.
std::optional<QUrl> direccionLlamar(const QString &numero);
std::optional<QUrl> direccionMensaje(const QString &numero);
std::optional<QUrl> direccionWhatsApp(const QString &numero);
std::optional<QUrl> direccionWhatsAppWeb(const QString &numero);
// Exactly one address and nothing else: a value with blanks, a second "@",
// separators or a query in it gives none.
std::optional<QUrl> direccionCorreo(const QString &correo);

Salida llamar(const QString &numero);
Salida mensaje(const QString &numero);
// The app's own address when a program handles it, else WhatsApp's web chat.
Salida whatsapp(const QString &numero);
Salida correo(const QString &correo);

}
