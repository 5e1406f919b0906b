/*
 * Shortens a label's text to the width it is given and draws it on one line, in place of QLabel's
 * own painting. The size hints ask for the whole text but allow shrinking to the mark; visible()
 * does the cutting, for the paint and for recortada() alike.
 */
#include "ui/vistas/LineaRecortada.h"

#include <QPainter>

#include <cmath>

LineaRecortada::LineaRecortada(Qt::TextElideMode modo, QWidget *padre) : QLabel(padre), modo(modo)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize LineaRecortada::sizeHint() const
{
    // Rounded up: a width one fraction of a pixel short already cuts the text.
    const QMargins m = contentsMargins();
    // Text 80.2 pixels wide asks for 82: 81 after rounding up, and one to spare.
    const int ancho = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
    return {ancho + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

QSize LineaRecortada::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

bool LineaRecortada::recortada() const
{
    return visible() != text();
}

QString LineaRecortada::visible() const
{
    return fontMetrics().elidedText(text(), modo, contentsRect().width());
}

void LineaRecortada::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    // Only the horizontal part of the alignment counts; the line is centred vertically whatever
    // was set.
    p.drawText(contentsRect(), int(alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
               visible());
}
