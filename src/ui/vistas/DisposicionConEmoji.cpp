#include "ui/vistas/DisposicionConEmoji.h"

#include "ui/PinturasEmoji.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QtMath>

DisposicionConEmoji::DisposicionConEmoji(QTextDocument *doc, const TextoConEmoji::Medidas &m)
    : QPlainTextDocumentLayout(doc), medidas(m)
{
    registerHandler(TextoConEmoji::kTipo, this);
}

void DisposicionConEmoji::ponerPinturas(PinturasEmoji *p)
{
    pinturas = p;
}

void DisposicionConEmoji::repintarSeleccionados(QPainter *pintor, const QTextBlock &bloque,
                                                const QPointF &desplazamiento,
                                                const QList<QTextLayout::FormatRange> &selecciones)
{
    const QTextLayout *disposicion = bloque.layout();
    const QPointF origen = desplazamiento + disposicion->position();
    const QString texto = bloque.text();
    const TextoConEmoji::Tabla *tabla = TextoConEmoji::Tabla::de(document());
    for (const QTextLayout::FormatRange &sel : selecciones) {
        if (sel.format.background().style() == Qt::NoBrush || !tabla)
            continue;
        const int fin = std::min(sel.start + sel.length, int(texto.size()));
        for (int i = std::max(sel.start, 0); i < fin; ++i) {
            if (texto.at(i) != QChar::ObjectReplacementCharacter || tabla->en(bloque.position() + i).isEmpty())
                continue;
            const QTextLine linea = disposicion->lineForTextPosition(i);
            if (!linea.isValid())
                continue;
            const QRectF caja(origen.x() + linea.cursorToX(i), origen.y() + linea.y(), medidas.avance,
                              linea.height());
            pintor->fillRect(caja, sel.format.background());
            drawObject(pintor, caja, document(), bloque.position() + i, QTextCharFormat());
        }
    }
}

// Qt gives a line of objects alone a leading of -1 (an object has none of
// its own), and the plain layout then starts the next line a pixel up, into
// it. Each line starts where the one above ends, as in a line of Qt's own
// glyphs.
QRectF DisposicionConEmoji::blockBoundingRect(const QTextBlock &bloque) const
{
    if (bloque.isValid()) {
        ensureBlockLayout(bloque);
        QTextLayout *lineas = bloque.layout();
        qreal y = lineas->lineCount() > 0 ? lineas->lineAt(0).y() : 0;
        for (int i = 0; i < lineas->lineCount(); ++i) {
            QTextLine l = lineas->lineAt(i);
            if (l.y() != y)
                l.setPosition(QPointF(l.x(), y));
            y += l.height();
            if (l.leading() < 0 && l.leading() != -1)
                y += qCeil(l.leading());
        }
    }
    return QPlainTextDocumentLayout::blockBoundingRect(bloque);
}

QSizeF DisposicionConEmoji::intrinsicSize(QTextDocument *, int, const QTextFormat &)
{
    return QSizeF(medidas.avance, medidas.ascenso + medidas.descenso);
}

// As the emoji's own font would sit on the line: the line keeps the height it
// has when Qt draws the emoji.
void DisposicionConEmoji::resizeInlineObject(QTextInlineObject objeto, int posicion, const QTextFormat &formato)
{
    if (formato.toCharFormat().objectType() != TextoConEmoji::kTipo) {
        QPlainTextDocumentLayout::resizeInlineObject(objeto, posicion, formato);
        return;
    }
    // A character that stood in the text as it is takes no room, as Qt
    // gives it.
    if (grafema(posicion).isEmpty()) {
        objeto.setWidth(0);
        objeto.setAscent(0);
        objeto.setDescent(0);
        return;
    }
    objeto.setWidth(medidas.avance);
    objeto.setAscent(medidas.ascenso);
    objeto.setDescent(medidas.descenso);
}

QString DisposicionConEmoji::grafema(int posicion) const
{
    if (!tabla)
        tabla = TextoConEmoji::Tabla::de(document());
    return tabla ? tabla->en(posicion) : QString();
}

void DisposicionConEmoji::drawObject(QPainter *pintor, const QRectF &caja, QTextDocument *, int posicion,
                                     const QTextFormat &)
{
    const QString grafema = this->grafema(posicion);
    if (grafema.isEmpty())
        return;
    const qreal base = caja.top() + medidas.ascenso;
    const qreal proporcion = pintor->device() ? pintor->device()->devicePixelRatioF() : 1.0;
    const PinturasEmoji::Pintura p = pinturas ? pinturas->pintura(grafema, proporcion, true) : PinturasEmoji::Pintura();
    if (!p.imagen.isNull()) {
        const QSizeF tamano = p.imagen.deviceIndependentSize();
        // A sequence the font does not join comes as several pictures side
        // by side: shrunk into the one emoji's room.
        const qreal ancho = tamano.width() - 2 * PinturasEmoji::kMargen;
        if (ancho > medidas.avance * 1.25) {
            const qreal escala = medidas.avance / ancho;
            const QPointF en = QPointF(caja.left(), base) - QPointF(p.origen) * escala;
            pintor->drawImage(QRectF(en, tamano * escala), p.imagen);
            return;
        }
        // Where Qt puts a colour glyph: on the whole pixel at or left of its
        // place, and on the nearest row.
        pintor->drawImage(QPoint(qFloor(caja.left()), qRound(base)) - p.origen, p.imagen);
        return;
    }
    // The box is drawn once and stamped: a line holds dozens of emoji not
    // drawn yet, and filling a rounded shape for each held the window on
    // every paint.
    ++huecosPintados;
    const QColor tinta = pintor->pen().color();
    const qreal lado = medidas.avance * 0.8;
    if (hueco.isNull() || huecoDe != tinta.rgba() || hueco.devicePixelRatio() != proporcion) {
        hueco = QImage(QSize(qCeil(lado), qCeil(lado)) * proporcion, QImage::Format_ARGB32_Premultiplied);
        hueco.setDevicePixelRatio(proporcion);
        hueco.fill(Qt::transparent);
        QColor tenue = tinta;
        tenue.setAlphaF(0.18f);
        QPainter molde(&hueco);
        molde.setRenderHint(QPainter::Antialiasing);
        molde.setPen(Qt::NoPen);
        molde.setBrush(tenue);
        molde.drawRoundedRect(QRectF(0, 0, lado, lado), lado / 5, lado / 5);
        huecoDe = tinta.rgba();
    }
    pintor->drawImage(QPointF(caja.left() + (medidas.avance - lado) / 2, base - lado * 0.9), hueco);
}
