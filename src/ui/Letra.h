#pragma once

#include <QFont>

// The fixed font scale of every page and sheet. Sizes are logical pixels.
// Each font is built once, on first use, and shared for the life of the
// process; a QGuiApplication must exist by then.
namespace Letra {

const QFont &titulo();      // 28, bold
const QFont &seccion();     // 20, semibold
const QFont &normal();      // 17, regular
const QFont &boton();       // 17, semibold
const QFont &pequena();     // 14, regular
const QFont &registro();    // 13, regular, monospaced

// The system font at any other size and weight, for the few places that ask
// for one outside the scale.
QFont sistema(qreal tamano, QFont::Weight peso = QFont::Normal);

// Before the QGuiApplication exists: has the system's font configuration read
// on a worker while Qt connects to the display, so that the first text the
// window measures does not wait for it.
void adelantar();

}
