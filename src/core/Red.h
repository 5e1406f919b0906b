#pragma once

#include <QUrl>

class QNetworkAccessManager;

// What every request to the outside shares: one request sender on the GUI
// thread, and the rule that nothing leaves the machine in the clear.
namespace Red {

// The application's one request sender. GUI thread only.
QNetworkAccessManager &gestor();

// An address we may send to: https, or plain http to this machine alone (the
// tests' own servers). No user info, so no password rides in the address.
bool direccionSegura(const QUrl &direccion);

}
