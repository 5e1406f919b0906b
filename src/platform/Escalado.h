#pragma once

#include <QImage>
#include <QSize>

#include <functional>

// Shrinking and converting pictures on the calling thread alone. Qt splits a
// large QImage::scaled() or convertToFormat() into pieces on its shared pool
// and waits for them, and the window's own painting queues behind those
// pieces on the same pool: a photo analysis that shrank its photos with Qt
// made the window wait for it. Everything here runs where it is called.
namespace Escalado {

// `origen` made exactly `destino` pixels, each new pixel the average of the
// area of the picture it covers (along a grown side, a blend of the two
// nearest). Any
// format; the result is RGB32, or ARGB32_Premultiplied when `origen` has an
// alpha channel. Null for a null picture or an empty size.
QImage aTamano(const QImage &origen, const QSize &destino);

// A picture held as three planes of one byte a pixel, red, green and blue
// apart (as libheif decodes a photo before weaving its channels together).
struct Planos
{
    const uchar *rojo = nullptr;
    const uchar *verde = nullptr;
    const uchar *azul = nullptr;
    int pasoRojo = 0;  // bytes from one row to the next
    int pasoVerde = 0;
    int pasoAzul = 0;
    QSize tamano;
};

// The same pixels as aTamano() of the planes woven into one RGBX picture,
// without ever holding that picture: an RGB32 result, null for missing
// planes or an empty size.
QImage aTamano(const Planos &origen, const QSize &destino);

// A picture handed out a row at a time: `fila(y, rgbx)` writes row y as four
// bytes a pixel (red, green, blue, and one left unread) and says whether it
// could. Shrunk, the rows are asked for from the top down, each once.
using Filas = std::function<bool(int y, uchar *rgbx)>;

// The same pixels as aTamano() of the whole `tamano` picture those rows make,
// never holding more of it than one row: RGB32, null for an empty size or
// when a row cannot be had.
QImage aTamano(const QSize &tamano, const Filas &fila, const QSize &destino);

// `origen` shrunk so that its longer side is at most `lado`, keeping its
// proportions as QSize::scaled does; a picture that already fits is returned
// as it is.
QImage reducir(const QImage &origen, int lado);

// The size reducir() gives a picture of `tamano`.
QSize reducido(const QSize &tamano, int lado);

// The same pixels as `origen.convertToFormat(formato)`: Qt's own conversion,
// made a band of rows at a time, each too small for Qt to hand out (save
// into a format with a colour table, which Qt makes whole).
QImage convertir(const QImage &origen, QImage::Format formato);

}
