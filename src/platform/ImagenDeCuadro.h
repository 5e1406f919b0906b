#pragma once

#include <QImage>
#include <QSize>
#include <QVideoFrame>

// A video picture as the screen needs it: fitted into `caja` (never larger
// than the picture itself), read straight from the decoder's planes. A
// film's picture turned whole into RGB at its own size is 8 MB at 1080p,
// 33 MB at 4K, and Qt keeps that copy inside the frame for as long as
// anyone holds it; here only the pixels that reach the screen are made.
namespace ImagenDeCuadro {

// The picture of `cuadro` fitted into `caja`, in RGB32; empty if the frame
// cannot be read. Formats without a direct path go through Qt's own
// conversion, scaled down before they are kept.
QImage enCaja(const QVideoFrame &cuadro, QSize caja);

// Whether `formato` is read from its planes, without the full-size copy.
bool directo(QVideoFrameFormat::PixelFormat formato);

} // namespace ImagenDeCuadro
