#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QStringList>

// The pictures of a text's colour emoji, each drawn once off the GUI thread
// and kept. Qt's font engine unpacks an emoji's picture (a compressed image)
// again each time it measures or draws it, on the thread that paints: a text
// of a thousand different emoji stalled the window for tenths of a second on
// every jump down it. Lives on the GUI thread.
class PinturasEmoji : public QObject
{
    Q_OBJECT
public:
    struct Pintura
    {
        QImage imagen;
        QPoint origen;  // where, in the picture, the emoji's whole-pixel place on the baseline falls
    };

    // Pictures of emoji as the emoji font `letra` draws them.
    explicit PinturasEmoji(const QFont &letra, QObject *padre = nullptr);

    // The picture of `grafema` at `proporcion` device pixels to a pixel; a
    // null image while it is being made (then it is asked for before the
    // rest).
    Pintura pintura(const QString &grafema, qreal proporcion);
    // Asks for these pictures after those already asked for.
    void adelantar(const QStringList &grafemas, qreal proporcion);
    // Some picture asked for is not made yet.
    bool pendiente() const { return !cola.isEmpty() || !urgentes.isEmpty() || enMarcha > 0; }

    // The pictures drawn on the calling thread, whichever it is: text may be
    // drawn on a QImage off the GUI thread.
    static QHash<QString, Pintura> pintar(const QFont &letra, const QStringList &grafemas, qreal proporcion);

    // Kept at most; a text holds a few thousand different emoji at most, and
    // past this the pictures are made again as they are seen.
    static constexpr qsizetype kMaximo = 6000;
    // Clear pixels around each picture, as the glyphs' edges are rounded out.
    static constexpr int kMargen = 4;

Q_SIGNALS:
    // Pictures asked for have come: what shows them is drawn again.
    void llegaron();

private:
    void cambiarProporcion(qreal proporcion);
    void lanzar();
    void recibir(qreal proporcion, const QHash<QString, Pintura> &nuevas);

    QFont letra;
    qreal proporcionActual = 1;
    QHash<QString, Pintura> hechas;
    QStringList cola;      // asked for ahead
    QStringList urgentes;  // asked for where they are drawn
    QSet<QString> pedidas;
    QSet<QString> enVista;
    QSet<QString> enCamino;  // being drawn
    int enMarcha = 0;  // batches being drawn
};
