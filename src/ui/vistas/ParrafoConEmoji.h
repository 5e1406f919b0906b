#pragma once

#include "ui/TextoConEmoji.h"

#include <QRectF>
#include <QTextDocument>

class DisposicionConEmoji;
class PinturasEmoji;
class QPainter;

// A short text (a message's bubble) laid out and drawn as
// QPainter::drawText lays out and draws it with Qt::TextWordWrap, its colour
// emoji as objects of the room Qt gives them, drawn from the pictures kept by
// PinturasEmoji (a faint box until each comes): laying it out or drawing it
// never unpacks an emoji's picture on the window's thread. GUI thread.
class ParrafoConEmoji
{
public:
    ParrafoConEmoji(const QString &texto, const QFont &letra, const TextoConEmoji::Letras &letras,
                    const TextoConEmoji::Medidas &medidas, PinturasEmoji *pinturas);
    ParrafoConEmoji(const ParrafoConEmoji &) = delete;
    ParrafoConEmoji &operator=(const ParrafoConEmoji &) = delete;

    // The size QFontMetrics::boundingRect(QRect(0, 0, ancho, …),
    // Qt::TextWordWrap, texto) gives.
    QSize medir(int ancho);
    // As QPainter::drawText(zona, Qt::TextWordWrap, texto), in the painter's
    // pen.
    void pintar(QPainter *p, const QRect &zona);

private:
    QRectF disponer(qreal ancho);

    QFont letra;
    QTextDocument doc;
    qreal anchoDispuesto = -1;
    QRectF caja;
};
