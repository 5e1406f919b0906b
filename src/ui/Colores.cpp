#include "ui/Colores.h"

#include "core/Color.h"
#include "ui/Marca.h"

namespace {

// Text in the dark appearance is white at reduced opacity, so that it reads
// the same on every shade of background.
QColor blanco(qreal opacidad)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacidad));
    return c;
}

} // namespace

QColor Colores::rojo() { return Color::hex(0xFF453A); }
QColor Colores::naranja() { return Color::hex(0xFF9F0A); }
QColor Colores::verde() { return Color::hex(0x32D74B); }
QColor Colores::azul() { return Color::hex(0x0A84FF); }
QColor Colores::amarillo() { return Color::hex(0xFFD60A); }
QColor Colores::rojoAviso() { return Color::hex(0xE34948); }

QColor Colores::acento() { return Marca::azul(); }

QColor Colores::texto() { return blanco(0.88); }
QColor Colores::textoSecundario() { return blanco(0.55); }
QColor Colores::textoTerciario() { return blanco(0.28); }

QColor Colores::fondoVentana() { return Color::hex(0x26272B); }
QColor Colores::fondoControl() { return Color::hex(0x1C1D21); }
QColor Colores::separador() { return blanco(0.12); }

QColor Colores::conOpacidad(QColor color, qreal opacidad)
{
    color.setAlphaF(float(color.alphaF() * opacidad));
    return color;
}
