#pragma once

#include <QList>
#include <QString>

#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The pieces that the viewers of "Mis datos" share: their buttons, their
// search row, their dividers and the one way to save a copy of a file.
namespace PiezasVisor {

// A flat button in the body font, with a symbol when one is named.
QPushButton *boton(const QString &texto, const QString &simbolo = {});
// The search row: a magnifying glass and a borderless field; padded
// `izquierda`/`derecha` at the sides, `abajo` below.
QHBoxLayout *filaBusqueda(const QString &indicacion, QLineEdit *&campo, int lados, int arriba, int abajo);
QFrame *divisor(Qt::Orientation o = Qt::Horizontal);
// The sheet's title ("titulo" to tests).
QLabel *titulo(const QString &texto);
// The header row: `izquierda` (a title, or a block of them), the buttons,
// and "Cerrar" last, which calls `alCerrar`; padded 22 at the sides, 20
// above and 12 below.
QHBoxLayout *cabecera(QWidget *izquierda, const QList<QPushButton *> &botones, std::function<void()> alCerrar);

// Asks where to save a copy of `fichero` (its name proposed), copies it off
// the GUI thread without ever removing what the destination held before the
// copy is whole, and then shows the copy in the file manager; a failure is
// told in an alert over `padre`. `alTerminar` hears whether a copy was made.
void guardarCopia(QWidget *padre, const QString &fichero, std::function<void(bool)> alTerminar = {});

}
