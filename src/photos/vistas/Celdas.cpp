#include "photos/vistas/Celdas.h"

#include "ui/Colores.h"
#include "ui/Simbolos.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kRadio = 8;

QPainterPath redondeado(const QRectF &r)
{
    QPainterPath camino;
    camino.addRoundedRect(r, kRadio, kRadio);
    return camino;
}

void pintarFondoEImagen(QPainter &p, const QRectF &cuadro, const std::optional<QImage> &imagen, const QString &simbolo,
                        double puntos)
{
    const QPainterPath forma = redondeado(cuadro);
    p.fillPath(forma, Colores::conOpacidad(Colores::texto(), 0.07));
    if (imagen && !imagen->isNull()) {
        p.save();
        p.setClipPath(forma);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Fills the square and cuts what overflows.
        const QSizeF tam = QSizeF(imagen->size()).scaled(cuadro.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF destino(cuadro.center().x() - tam.width() / 2, cuadro.center().y() - tam.height() / 2, tam.width(),
                             tam.height());
        p.drawImage(destino, *imagen);
        p.restore();
    } else {
        const QRectF caja(cuadro.center().x() - puntos / 2, cuadro.center().y() - puntos / 2, puntos, puntos);
        Simbolos::pintar(p, caja, simbolo, Colores::textoTerciario());
    }
}

void insignia(QPainter &p, const QPointF &esquina, const QString &simbolo, double puntos)
{
    // A white symbol with 4 points of room on a translucent black disc.
    const double diametro = puntos + 8;
    const QRectF disco(esquina, QSizeF(diametro, diametro));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(255 * 0.55)));
    p.drawEllipse(disco);
    Simbolos::pintar(p, disco.adjusted(4, 4, -4, -4), simbolo, Qt::white);
}

void pintarMarca(QPainter &p, const QRectF &cuadro, bool marcada)
{
    const QPainterPath forma = redondeado(cuadro.adjusted(1.5, 1.5, -1.5, -1.5));
    if (marcada) {
        QPen borde(Colores::acento(), 3);
        p.strokePath(forma, borde);
    }
    const double simbolo = 19;
    const QRectF caja(cuadro.right() - 5 - simbolo, cuadro.top() + 5, simbolo, simbolo);
    const double disco = 17;
    p.setPen(Qt::NoPen);
    p.setBrush(marcada ? QColor(Qt::white) : QColor(0, 0, 0, int(255 * 0.25)));
    p.drawEllipse(QRectF(caja.center().x() - disco / 2, caja.center().y() - disco / 2, disco, disco));
    Simbolos::pintar(p, caja, marcada ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                     marcada ? Colores::acento() : QColor(255, 255, 255, int(255 * 0.9)));
}

} // namespace

void Celdas::pintarElemento(QPainter &p, const QRectF &cuadro, const ElementoGaleria &e, const std::optional<QImage> &imagen,
                            bool marcada)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    pintarFondoEImagen(p, cuadro, imagen, e.icono(), simboloElemento(cuadro.width()));

    // Bottom row: kind and edit badges from the left, the not-copied mark at the right.
    const double abajo = cuadro.bottom() - 5;
    double x = cuadro.left() + 5;
    QString tipo;
    if (e.esVideo())
        tipo = QStringLiteral("video.fill");
    else if (e.esVivo())
        tipo = QStringLiteral("livephoto");
    if (!tipo.isEmpty()) {
        insignia(p, QPointF(x, abajo - 18), tipo, 10);
        x += 18 + 4;
    }
    if (e.retocada())
        insignia(p, QPointF(x, abajo - 18), QStringLiteral("slider.horizontal.below.rectangle"), 10);
    if (!e.copiado()) {
        const QRectF caja(cuadro.right() - 5 - 12, abajo - 12, 12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(caja.center().x() - 5, caja.center().y() - 5, 10, 10));
        Simbolos::pintar(p, caja, QStringLiteral("exclamationmark.circle.fill"), Colores::naranja());
    }
    pintarMarca(p, cuadro, marcada);
    p.restore();
}

void Celdas::pintarFoto(QPainter &p, const QRectF &cuadro, const FotoDelCarrete &f, const std::optional<QImage> &imagen,
                        bool marcada)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    pintarFondoEImagen(p, cuadro, imagen, f.icono(), simboloFoto(cuadro.width()));
    if (f.tipo == QLatin1String("video"))
        insignia(p, QPointF(cuadro.left() + 5, cuadro.bottom() - 5 - 19), QStringLiteral("video.fill"), 11);
    pintarMarca(p, cuadro, marcada);
    p.restore();
}
