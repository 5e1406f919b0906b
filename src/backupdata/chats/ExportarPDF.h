#pragma once

#include "backupdata/chats/Conversacion.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>

// A chat as an A4 PDF that looks like a chat: a beige page, the person's own
// messages in green bubbles on the right, the others' in white on the left
// with the sender on top, and the time inside every bubble.
namespace ExportarPDF {

// Page, in points; y grows downwards from the page's top edge.
inline constexpr qreal kAncho = 595;
inline constexpr qreal kAlto = 842;
inline constexpr qreal kMargen = 40;
inline constexpr qreal kCursorPrimera = 74;
inline constexpr qreal kLimite = 802;
inline constexpr qreal kHueco = 10;
inline constexpr qreal kAnchoTexto = 346.8;
inline constexpr qreal kBurbujaMin = 90;
inline constexpr qreal kBurbujaMax = 370.8;
inline constexpr qreal kRelleno = 30;  // above and below the text
inline constexpr qreal kNombre = 13;   // room for the sender's name

// One message as measured: the size of each of its lines when wrapped at
// kAnchoTexto.
struct Medida
{
    bool mio = false;
    QList<QSizeF> lineas;
};

// One bubble on one page. A message taller than a page is split into several
// bubbles, each with a run of its lines, so no text is lost: the name goes on
// the first, the time on the last.
struct Pieza
{
    int mensaje = 0;
    int pagina = 0;
    QRectF caja;
    int primeraLinea = 0;
    int lineas = 0;
    bool conNombre = false;
    bool conHora = false;
    qreal altoTexto = 0;
};

struct Disposicion
{
    int paginas = 1;
    QList<Pieza> piezas;
};

// Where every bubble goes. Pure: the same measures give the same pages, so the
// drawing uses exactly what was measured.
Disposicion disponer(const QList<Medida> &medidas);

// How far a document being made has got, read from any thread: `hechos` of
// `total` steps (every message is measured, then drawn). Setting `parar`
// gives up: the document then comes back empty.
struct Avance
{
    std::atomic<qint64> hechos{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> parar{false};
};

// The finished document; empty when none could be made or it was stopped.
// Each message is laid out once to measure it and once to draw it, so the
// cost grows with the text, not with the square of a long message.
QByteArray pdf(const QList<Mensaje> &mensajes, const QString &titulo, Avance *avance = nullptr);

}
