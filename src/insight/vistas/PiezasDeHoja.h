#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class LineaRecortada;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

// The pieces the device sheets are built from, alike in every sheet.
namespace PiezasDeHoja {

// Text that may come from outside (names of apps, files, dates the engine
// wrote): always plain, never markup.
QLabel *etiqueta(const QString &texto, const QFont &fuente, const QColor &color, QWidget *padre = nullptr);
// The same on one line that ends in "…" where its column is narrower: for
// values that come from outside and may be of any length (a count, a date).
LineaRecortada *recortada(const QString &texto, const QFont &fuente, const QColor &color, QWidget *padre = nullptr);

// The round close cross of a sheet's heading, announced as "Cerrar".
QToolButton *cruz(QWidget *padre, std::function<void()> alCerrar);

// A text button of the sheet's scale that never takes Return for itself.
QPushButton *boton(const QString &texto, const QFont &fuente, QWidget *padre = nullptr);
// A sheet over `padre` holding what `contenido` builds; the function it is
// handed closes the sheet.
QDialog *hoja(QWidget *padre, const std::function<QWidget *(std::function<void()> cerrar)> &contenido);

// A divider: a full-width line, or a short upright one `alto` high.
QFrame *linea(QWidget *padre, int alto = 0);

}
