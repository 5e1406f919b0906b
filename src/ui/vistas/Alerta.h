#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// The one alert of the application: titled "Brezal", the message as plain
// text, one button "Vale", window-modal to `padre`'s window.
namespace Alerta {

// The box, not yet shown.
QMessageBox *crear(QWidget *padre, const QString &texto);
// The box opened without blocking; it deletes itself when it goes, and
// `finished` tells when, however it was closed.
QMessageBox *abrir(QWidget *padre, const QString &texto);

}
