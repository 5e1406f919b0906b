/*
 * Builds rounded shapes pixel by pixel in memory and hands them to a painter in strips. A filled
 * rectangle is looked up in a per-thread cache and, when new, filled, given its corners and
 * stored. The corner pass also works alone on a caller's picture.
 */
#include "ui/PintarAqui.h"

#include <QCache>
#include <QPainter>

#include <algorithm>
#include <cmath>

void PintarAqui::redondear(QImage &img, qreal radio)
{
    const int w = img.width(), h = img.height();
    // Also keeps the clamps below valid: their lower bound must not exceed the upper.
    radio = std::clamp<qreal>(radio, 0, qMin(w, h) / 2.0);
    const int r = int(std::ceil(radio));
    for (int y = 0; y < h; ++y) {
        if (y >= r && y < h - r)
            continue;
        auto *fila = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Between the corners every pixel lies whole inside.
            if (x >= r && x < w - r)
                continue;
            int dentro = 0;
            for (int sy = 0; sy < 4; ++sy) {
                const qreal py = y + (sy + 0.5) / 4;
                // Offset from the nearest corner centre, zero between them. With radius 4, pixel
                // (1, 1) has just its outermost point outside (2 × 2.875² = 16.5 > 16), so dentro
                // is 15 and alpha 255 becomes 239.
                const qreal dy = py - std::clamp(py, radio, h - radio);
                for (int sx = 0; sx < 4; ++sx) {
                    const qreal px = x + (sx + 0.5) / 4;
                    const qreal dx = px - std::clamp(px, radio, w - radio);
                    dentro += dx * dx + dy * dy <= radio * radio;
                }
            }
            if (dentro == 16)
                continue;
            const QRgb c = fila[x];
            auto parte = [dentro](int v) { return (v * dentro + 8) / 16; };
            fila[x] = qRgba(parte(qRed(c)), parte(qGreen(c)), parte(qBlue(c)), parte(qAlpha(c)));
        }
    }
}

QImage PintarAqui::relleno(const QSize &tamano, const QColor &color, qreal radio, qreal dpr)
{
    const QSize px(qRound(tamano.width() * dpr), qRound(tamano.height() * dpr));
    if (px.isEmpty())
        return {};
    // Bars and chips are painted again at every change of a progress, each
    // time the same few shapes: made once, then only copied.
    thread_local QCache<QString, QImage> hechos(2 * 1024);
    const QString clave = QStringLiteral("%1x%2 %3 %4 %5")
                              .arg(px.width())
                              .arg(px.height())
                              .arg(color.rgba(), 8, 16)
                              .arg(radio)
                              .arg(dpr);
    if (const QImage *hecho = hechos.object(clave))
        return *hecho;
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    redondear(img, radio * dpr);
    img.setDevicePixelRatio(dpr);
    // The cost is in KiB, at least 1 so that tiny shapes count. The cache owns its copy and
    // deletes it at once when it exceeds the limit, so img is returned instead.
    hechos.insert(clave, new QImage(img), qMax<qsizetype>(1, img.sizeInBytes() / 1024));
    return img;
}

void PintarAqui::dibujar(QPainter &p, const QPointF &donde, const QImage &img)
{
    const qreal dpr = img.devicePixelRatio();
    for (int y = 0; y < img.height(); y += filasPorBanda) {
        const QRect banda(0, y, img.width(), qMin(filasPorBanda, img.height() - y));
        // Source rows are device pixels but the offset is logical: at ratio 2 the band from row 32
        // lands 16 lower.
        p.drawImage(donde + QPointF(0, y / dpr), img, banda);
    }
}
