#include "ui/vistas/PintarLogo.h"

#include "ui/Marca.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The logo reduced to `pixeles` with its corners rounded off, antialiased;
// a clip path would leave the corners jagged.
QPixmap redondeado(const QImage &logo, QSize pixeles, qreal radio, qreal escala)
{
    QImage lienzo(pixeles, QImage::Format_ARGB32_Premultiplied);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(QPointF(), QSizeF(pixeles)), radio * escala, radio * escala);
    p.fillPath(forma, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.drawImage(QPoint(), logo.scaled(pixeles, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.end();
    QPixmap r = QPixmap::fromImage(lienzo);
    r.setDevicePixelRatio(escala);
    return r;
}

} // namespace

void PintarLogo::recortado(QPainter &pintor, const QRectF &cuadro, qreal radio, QPixmap &cache)
{
    const auto &logo = Marca::logo();
    if (!logo)
        return;
    const qreal escala = pintor.device()->devicePixelRatioF();
    const QSize pixeles(int(std::ceil(cuadro.width() * escala)), int(std::ceil(cuadro.height() * escala)));
    if (cache.isNull() || cache.size() != pixeles || !qFuzzyCompare(cache.devicePixelRatio(), escala))
        cache = redondeado(*logo, pixeles, radio, escala);
    pintor.drawPixmap(cuadro, cache, QRectF(cache.rect()));
}
