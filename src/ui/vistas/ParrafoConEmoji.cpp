#include "ui/vistas/ParrafoConEmoji.h"

#include "ui/vistas/DisposicionConEmoji.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>

ParrafoConEmoji::ParrafoConEmoji(const QString &texto, const QFont &l, const TextoConEmoji::Letras &letras,
                                 const TextoConEmoji::Medidas &medidas, PinturasEmoji *pinturas)
    : letra(l)
{
    doc.setUndoRedoEnabled(false);
    doc.setDefaultFont(letra);
    doc.setDocumentMargin(0);
    // One paragraph, as drawText takes the text: its line ends break lines
    // inside it, and a carriage return or a tab is a space.
    QString llano = texto;
    for (QChar &c : llano) {
        if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    TextoConEmoji::llenar(&doc, llano, letras);
    // The layout comes after the text, which is then laid out once, here.
    auto *disposicion = new DisposicionConEmoji(&doc, medidas);
    disposicion->ponerPinturas(pinturas);
    doc.setDocumentLayout(disposicion);
}

// The lines as drawText breaks and places them: each at the whole pixel
// below the one before, the letter's leading between them.
QRectF ParrafoConEmoji::disponer(qreal ancho)
{
    if (ancho == anchoDispuesto)
        return caja;
    anchoDispuesto = ancho;
    const QFontMetricsF fm(letra);
    QTextLayout *lineas = doc.begin().layout();
    if (doc.characterCount() <= 1) {
        lineas->clearLayout();
        caja = QRectF(0, 0, 0, fm.height());
        return caja;
    }
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WordWrap);
    opcion.setTextDirection(Qt::LeftToRight);
    opcion.setAlignment(Qt::AlignLeft);
    lineas->setTextOption(opcion);
    const qreal entre = fm.leading();
    qreal alto = -entre;
    qreal anchoMayor = 0;
    lineas->beginLayout();
    for (QTextLine l = lineas->createLine(); l.isValid(); l = lineas->createLine()) {
        l.setLineWidth(std::max<qreal>(0, ancho));
        alto = qCeil(alto + entre);
        l.setPosition(QPointF(0, alto));
        alto += l.ascent() + l.descent();
        anchoMayor = std::max(anchoMayor, l.naturalTextWidth());
    }
    lineas->endLayout();
    caja = QRectF(0, 0, anchoMayor, alto);
    return caja;
}

QSize ParrafoConEmoji::medir(int ancho)
{
    return disponer(ancho).toAlignedRect().size();
}

void ParrafoConEmoji::pintar(QPainter *p, const QRect &zona)
{
    const QRectF dentro = disponer(zona.width()).translated(zona.topLeft());
    const QTextLayout *lineas = doc.begin().layout();
    p->save();
    if (!QRectF(zona).contains(dentro))
        p->setClipRect(zona, Qt::IntersectClip);
    for (int i = 0; i < lineas->lineCount(); ++i)
        lineas->lineAt(i).draw(p, zona.topLeft());
    p->restore();
}
