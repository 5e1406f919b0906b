#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The support form's request: the four values as one JSON object, posted to
// the support server's "/contacto". Nothing is kept on this computer.
namespace Soporte {

// The form may be sent: a name that is more than blanks and tabs, an address
// holding "@", and a message of at least six characters as a person counts them.
bool listo(const QString &nombre, const QString &correo, const QString &mensaje);

// The setting "direccionSoporte" followed by "/contacto"; none when that is
// not an https address (or http to this machine, for tests).
std::optional<QUrl> direccion();

// Whether the server took it: the reply is a JSON object whose "ok" is true.
bool aceptado(const QByteArray &respuesta);

// Posts the request and answers on the GUI thread, once, with whether the
// server took it. Every failure answers false, and so does a request that has
// not ended within plazoMs() from its start, however slowly bytes still come.
void enviar(const QString &tipo, const QString &nombre, const QString &correo, const QString &mensaje,
            std::function<void(bool)> alTerminar);

int plazoMs();
// Tests shorten the bound; 0 puts the 15 s back.
void ponerPlazoMs(int ms);

}
