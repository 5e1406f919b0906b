/*
 * Paints one square tile from back to front: the picture or a placeholder symbol, the badges along
 * the bottom, and last the mark. Both public functions go through the same helpers and differ in
 * the badges they add and the sizes they use. With an `Azulejos` the repeated pieces go through it
 * under a text key naming the piece and its symbol or colours; without one the same drawing code
 * runs straight on the painter. Nothing is remembered here between two calls.
 */
#include "photos/vistas/Celdas.h"

#include "ui/Colores.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Azulejos.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

constexpr double kRadio = 8;

QPainterPath redondeado(const QRectF &r)
{
    QPainterPath camino;
    camino.addRoundedRect(r, kRadio, kRadio);
    return camino;
}

// What every tile repeats is painted from a copy kept in `azulejos` when
// the grid hands one in.
void fijo(QPainter &p, Azulejos *azulejos, const QString &clave, const QRectF &zona,
          const std::function<void(QPainter &)> &dibujo)
{
    if (azulejos) {
        azulejos->pintarFijo(p, clave, zona, dibujo);
        return;
    }
    // Pen and brush set by `dibujo` end here, so the next piece doesn't inherit them.
    p.save();
    dibujo(p);
    p.restore();
}

// The colour as hexadecimal text, alpha included, for use inside a key: when the accent changes,
// so does the key, and a piece kept in the old colour no longer answers to it.
QString color(const QColor &c)
{
    return QString::number(c.rgba64(), 16);
}

void pintarFondoEImagen(QPainter &p, const QRectF &cuadro, const std::optional<QImage> &imagen, const QString &simbolo,
                        double puntos, Azulejos *azulejos)
{
    // Fills the square and cuts what overflows.
    const Azulejos::Forma forma{cuadro, kRadio, Colores::conOpacidad(Colores::texto(), 0.07)};
    // An optional that holds a null image counts as having none, so the placeholder is drawn for
    // both.
    if (imagen && !imagen->isNull()) {
        if (azulejos)
            azulejos->pintar(p, QString(), *imagen, forma);
        else
            Azulejos::dibujar(p, *imagen, forma);
    } else {
        if (azulejos)
            azulejos->pintarFondo(p, forma);
        else
            Azulejos::dibujar(p, QImage(), forma);
        // Centred on the square: an item tile of side 130 asks for 130 * 0.26 = 33.8 points, so
        // the box starts 16.9 left of the centre and 16.9 above it.
        const QRectF caja(cuadro.center().x() - puntos / 2, cuadro.center().y() - puntos / 2, puntos, puntos);
        const QColor color = Colores::textoTerciario();
        // The local `color` hides the helper of that name, which is why the number is written out.
        // The zone leaves 2 around the symbol for edges that spill over its box.
        fijo(p, azulejos, simbolo + QLatin1Char(' ') + QString::number(color.rgba64(), 16), caja.adjusted(-2, -2, 2, 2),
             [&](QPainter &q) { Simbolos::pintar(q, caja, simbolo, color); });
    }
}

// `esquina` is the disc's top left corner. The diameter is `puntos` + 8, so 10 gives 18 and 11
// gives 19: the figures the callers subtract from the bottom edge must follow any change here.
void insignia(QPainter &p, const QPointF &esquina, const QString &simbolo, double puntos, Azulejos *azulejos)
{
    // A white symbol with 4 points of room on a translucent black disc.
    const double diametro = puntos + 8;
    const QRectF disco(esquina, QSizeF(diametro, diametro));
    fijo(p, azulejos, QStringLiteral("insignia ") + simbolo, disco.adjusted(-2, -2, 2, 2), [&](QPainter &q) {
        q.setPen(Qt::NoPen);
        q.setBrush(QColor(0, 0, 0, int(255 * 0.55)));
        q.drawEllipse(disco);
        Simbolos::pintar(q, disco.adjusted(4, 4, -4, -4), simbolo, Qt::white);
    });
}

void pintarMarca(QPainter &p, const QRectF &cuadro, bool marcada, Azulejos *azulejos)
{
    if (marcada) {
        // Half the pen's width of 3 is 1.5, so with this inset the stroke's outer side lies on the
        // square's edge and none of it falls outside.
        fijo(p, azulejos, QStringLiteral("borde ") + color(Colores::acento()), cuadro, [&](QPainter &q) {
            q.strokePath(redondeado(cuadro.adjusted(1.5, 1.5, -1.5, -1.5)), QPen(Colores::acento(), 3));
        });
    }
    const double simbolo = 19;
    const QRectF caja(cuadro.right() - 5 - simbolo, cuadro.top() + 5, simbolo, simbolo);
    // Marked and unmarked circles look different, so the state is part of the key along with the
    // accent.
    fijo(p, azulejos, QStringLiteral("marca %1 %2").arg(marcada).arg(color(Colores::acento())), caja.adjusted(-2, -2, 2, 2),
         [&](QPainter &q) {
             // At 17 in a box of 19 the disc stays 1 inside the symbol's box all round.
             const double disco = 17;
             q.setPen(Qt::NoPen);
             q.setBrush(marcada ? QColor(Qt::white) : QColor(0, 0, 0, int(255 * 0.25)));
             q.drawEllipse(QRectF(caja.center().x() - disco / 2, caja.center().y() - disco / 2, disco, disco));
             Simbolos::pintar(q, caja, marcada ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                              marcada ? Colores::acento() : QColor(255, 255, 255, int(255 * 0.9)));
         });
}

} // namespace

void Celdas::pintarElemento(QPainter &p, const QRectF &cuadro, const ElementoGaleria &e, const std::optional<QImage> &imagen,
                            bool marcada, Azulejos *azulejos)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    pintarFondoEImagen(p, cuadro, imagen, e.icono(), simboloElemento(cuadro.width()), azulejos);

    // Bottom row: kind and edit badges from the left, the not-copied mark at the right.
    const double abajo = cuadro.bottom() - 5;
    double x = cuadro.left() + 5;
    QString tipo;
    // A video takes precedence: an item that is both gets a single kind badge.
    if (e.esVideo())
        tipo = QStringLiteral("video.fill");
    else if (e.esVivo())
        tipo = QStringLiteral("livephoto");
    if (!tipo.isEmpty()) {
        insignia(p, QPointF(x, abajo - 18), tipo, 10, azulejos);
        // Moves past the 18 wide badge and a gap of 4: from a left edge of 0 the edit badge goes
        // to 27, or stays at 5 when there is no kind badge.
        x += 18 + 4;
    }
    if (e.retocada())
        insignia(p, QPointF(x, abajo - 18), QStringLiteral("slider.horizontal.below.rectangle"), 10, azulejos);
    if (!e.copiado()) {
        const QRectF caja(cuadro.right() - 5 - 12, abajo - 12, 12, 12);
        fijo(p, azulejos, QStringLiteral("sin copiar ") + color(Colores::naranja()), caja.adjusted(-2, -2, 2, 2),
             [&](QPainter &q) {
                 q.setPen(Qt::NoPen);
                 q.setBrush(Qt::white);
                 q.drawEllipse(QRectF(caja.center().x() - 5, caja.center().y() - 5, 10, 10));
                 Simbolos::pintar(q, caja, QStringLiteral("exclamationmark.circle.fill"), Colores::naranja());
             });
    }
    // Painted last so that the border lies over the picture and the badges.
    pintarMarca(p, cuadro, marcada, azulejos);
    p.restore();
}

void Celdas::pintarFoto(QPainter &p, const QRectF &cuadro, const FotoDelCarrete &f, const std::optional<QImage> &imagen,
                        bool marcada, Azulejos *azulejos)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    pintarFondoEImagen(p, cuadro, imagen, f.icono(), simboloFoto(cuadro.width()), azulejos);
    if (f.tipo == QLatin1String("video"))
        insignia(p, QPointF(cuadro.left() + 5, cuadro.bottom() - 5 - 19), QStringLiteral("video.fill"), 11, azulejos);
    pintarMarca(p, cuadro, marcada, azulejos);
    p.restore();
}
