#pragma once

#include "ui/TextoConEmoji.h"

#include <QPlainTextDocumentLayout>
#include <QTextLayout>
#include <QImage>
#include <QPointer>
#include <QTextObjectInterface>

class PinturasEmoji;

// The plain text layout of a document filled by TextoConEmoji::llenar: each
// emoji object takes the room Qt gives that emoji and is drawn from its kept
// picture, or as a faint box until the picture comes.
class DisposicionConEmoji : public QPlainTextDocumentLayout, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    DisposicionConEmoji(QTextDocument *doc, const TextoConEmoji::Medidas &medidas);

    // Set on the GUI thread once the document is there; until then the
    // emoji are drawn as boxes.
    void ponerPinturas(PinturasEmoji *p);

    // Draws again, on the selection's own background, the emoji of the
    // line's selected stretches: Qt lays a half-clear wash of the selection
    // over every selected object, where a selected emoji it draws itself
    // stands on the selection in its full colours.
    void repintarSeleccionados(QPainter *pintor, const QTextBlock &bloque, const QPointF &desplazamiento,
                               const QList<QTextLayout::FormatRange> &selecciones);

    // How many boxes have been drawn so far in place of emoji whose picture
    // had not come: unchanged by a paint, that paint showed every emoji.
    qint64 huecos() const { return huecosPintados; }

    QRectF blockBoundingRect(const QTextBlock &bloque) const override;

    QSizeF intrinsicSize(QTextDocument *doc, int posicion, const QTextFormat &formato) override;
    void drawObject(QPainter *pintor, const QRectF &caja, QTextDocument *doc, int posicion,
                    const QTextFormat &formato) override;

protected:
    void resizeInlineObject(QTextInlineObject objeto, int posicion, const QTextFormat &formato) override;

private:
    QString grafema(int posicion) const;

    TextoConEmoji::Medidas medidas;
    // Found on first need: the text comes after the layout.
    mutable QPointer<const TextoConEmoji::Tabla> tabla;
    QPointer<PinturasEmoji> pinturas;
    // The faint box an emoji is until its picture comes, in the ink it was
    // made for.
    QImage hueco;
    QRgb huecoDe = 0;
    qint64 huecosPintados = 0;
};
