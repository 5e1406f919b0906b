#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>

#include <optional>

// The brand visuals: accent colour, gradient, dark background and the logo
// image. Each member is built once and then only fetched.
namespace Marca {

QColor azul();
QColor violeta();
QColor fondo();

// Blue at the left edge turning to violet at the right edge of whatever it
// fills (coordinates relative to the filled object's bounding box).
QLinearGradient gradiente();
// The same gradient laid over one horizontal span, for text, whose bounding
// box the painter does not pass to the brush.
QLinearGradient gradiente(qreal izquierda, qreal derecha);

// "logo.png" from the resources folder, read once per process; nothing when
// the file is missing or is not a readable image.
const std::optional<QImage> &logo();

// Whether there is a logo to draw, without reading it when its reduced
// pictures made at build time were found beside it (ponerHechoEn).
bool hayLogo();

// The reduced pictures of the logo in `carpeta` (the resources folder they
// were read from) have been read: the logo is there, even before it is read.
void ponerHechoEn(const QString &carpeta);

// Forgets the logo read, so that the next use reads the file again (tests only).
void olvidarLogo();

}
