/*
 * Paints rounded tiles by copying images already rendered at the device's own pixels, under keys
 * made of place, size and content. pintar takes finished tiles from `hechos`; on a miss it paints
 * the background, has a worker render the tile and returns false, and `listo` tells when to paint
 * again. pintarFijo and pintarFondo render on the spot and keep the result in `fijos`. The caches
 * and `haciendo` have no lock: workers only render, so painting belongs on the application
 * object's thread, where results are stored.
 */
#include "ui/vistas/Azulejos.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {

// Lays `hecho` on the device pixel by pixel from `origen`, whatever the
// painter's own transform. Without smoothing the painter copies the image
// itself instead of filling its rows through its threads.
void copiar(QPainter &p, const QImage &hecho, const QPoint &origen)
{
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Positions count in logical units even without a transform, so the device pixel is divided by
    // the ratio.
    p.drawImage(QPointF(origen) / hecho.devicePixelRatio(), hecho);
    p.restore();
}

int kilobytes(const QImage &i)
{
    // At least 1, so that even a tiny image counts towards the cache's limit.
    return int(std::max<qsizetype>(1, i.sizeInBytes() / 1024));
}

} // namespace

Azulejos::Azulejos(QObject *padre) : QObject(padre), hechos(kMemoriaKB), fijos(4 * 1024)
{
    hilos.setMaxThreadCount(2);
}

Azulejos::~Azulejos()
{
    // Drops the renders not yet begun, then waits for those running; a result they have already
    // posted finds `yo` null.
    hilos.clear();
    hilos.waitForDone();
}

void Azulejos::dibujar(QPainter &p, const QImage &imagen, const Forma &forma)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath borde;
    borde.addRoundedRect(forma.caja, forma.radio, forma.radio);
    p.fillPath(borde, forma.fondo);
    if (!imagen.isNull()) {
        p.setClipPath(borde, Qt::IntersectClip);
        // Fills the box and cuts the excess evenly: a 400x200 image in a 100x100 box becomes
        // 200x100 and loses 50 on each side.
        const QSizeF t = QSizeF(imagen.size()).scaled(forma.caja.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(forma.caja.center().x() - t.width() / 2, forma.caja.center().y() - t.height() / 2, t.width(),
                           t.height()),
                    imagen);
    }
    p.restore();
}

QPoint Azulejos::origen(const QRectF &caja, qreal escala)
{
    return QPoint(int(std::floor(caja.x() * escala)), int(std::floor(caja.y() * escala)));
}

QImage Azulejos::hacer(const QRectF &zona, qreal escala, const std::function<void(QPainter &)> &dibujo)
{
    const QPoint o = origen(zona, escala);
    // Rounds outwards so that partly covered edge pixels are kept: x 10.3 and width 20 at scale
    // 1.5 span 15.45 to 45.45, giving origin 15 and 31 pixels.
    const QSize tam(int(std::ceil(zona.right() * escala)) - o.x(), int(std::ceil(zona.bottom() * escala)) - o.y());
    QImage r(tam.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    r.fill(Qt::transparent);
    {
        QPainter p(&r);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The same painter operations at the same place, moved by whole pixels.
        p.translate(-o.x(), -o.y());
        p.scale(escala, escala);
        dibujo(p);
    }
    // Set only after painting: a painter opened on an image with this ratio would scale by itself,
    // on top of the scale above.
    r.setDevicePixelRatio(escala);
    return r;
}

QImage Azulejos::hacer(const QImage &imagen, const Forma &forma, qreal escala)
{
    return hacer(forma.caja, escala, [&](QPainter &p) { dibujar(p, imagen, forma); });
}

Azulejos::Llave Azulejos::llave(const QString &clave, const QRectF &zona, qreal escala)
{
    // Only the fraction of the position counts, in thousandths of a pixel: left edges at 15.45 and
    // 80.45 both give 450, so a tile moved by whole pixels keeps its key.
    const QRectF c(zona.topLeft() * escala, zona.size() * escala);
    Llave l;
    l.clave = clave;
    l.x = qRound((c.x() - std::floor(c.x())) * 1000);
    l.y = qRound((c.y() - std::floor(c.y())) * 1000);
    l.ancho = qRound(c.width() * 1000);
    l.alto = qRound(c.height() * 1000);
    return l;
}

Azulejos::Llave Azulejos::llave(const QString &clave, const QImage &imagen, const Forma &forma, qreal escala)
{
    Llave l = llave(clave, forma.caja, escala);
    // An altered image gets a new cacheKey, so it is rendered anew under the same `clave`.
    l.imagen = imagen.cacheKey();
    l.fondo = forma.fondo.rgba();
    l.radio = qRound(forma.radio * escala * 1000);
    return l;
}

std::optional<QRectF> Azulejos::enElDispositivo(const QPainter &p, const QRectF &zona)
{
    const QTransform &t = p.worldTransform();
    // A scaled or rotated painter needs other pixels than a plain copy gives; callers then draw
    // directly.
    if (t.type() > QTransform::TxTranslate || !p.device())
        return std::nullopt;
    return zona.translated(t.dx(), t.dy());
}

void Azulejos::pintarFijo(QPainter &p, const QString &clave, const QRectF &zona, const std::function<void(QPainter &)> &dibujo)
{
    const auto enDispositivo = enElDispositivo(p, zona);
    if (!enDispositivo) {
        p.save();
        dibujo(p);
        p.restore();
        return;
    }
    // Nothing of what `dibujo` paints enters the key: `clave` has to change whenever the drawing
    // does.
    fijo(p, llave(clave, *enDispositivo, p.device()->devicePixelRatioF()), zona, *enDispositivo, dibujo);
}

void Azulejos::fijo(QPainter &p, const Llave &k, const QRectF &zona, const QRectF &enDispositivo,
                    const std::function<void(QPainter &)> &dibujo)
{
    const qreal escala = p.device()->devicePixelRatioF();
    if (!fijos.contains(k)) {
        // `dibujo` works in the painter's coordinates, the image in the device's; this is the
        // painter's translation between them.
        const QPointF movido = enDispositivo.topLeft() - zona.topLeft();
        auto *nuevo = new QImage(hacer(enDispositivo, escala, [&](QPainter &q) {
            q.translate(movido);
            dibujo(q);
        }));
        // QCache deletes an image costlier than its whole limit and returns false, so `nuevo` is
        // gone and the drawing goes straight to the painter.
        if (!fijos.insert(k, nuevo, kilobytes(*nuevo))) {
            p.save();
            dibujo(p);
            p.restore();
            return;
        }
    }
    copiar(p, *fijos.object(k), origen(enDispositivo, escala));
}

void Azulejos::pintarFondo(QPainter &p, const Forma &forma)
{
    const auto dibujo = [&](QPainter &q) { dibujar(q, QImage(), forma); };
    const auto enDispositivo = enElDispositivo(p, forma.caja);
    if (!enDispositivo) {
        dibujo(p);
        return;
    }
    Forma f = forma;
    f.caja = *enDispositivo;
    fijo(p, llave(QString(), QImage(), f, p.device()->devicePixelRatioF()), forma.caja, *enDispositivo, dibujo);
}

bool Azulejos::pintar(QPainter &p, const QString &clave, const QImage &imagen, const Forma &forma)
{
    const auto enDispositivo = enElDispositivo(p, forma.caja);
    if (!enDispositivo) {
        dibujar(p, imagen, forma);
        return true;
    }
    Forma f = forma;
    f.caja = *enDispositivo;
    const qreal escala = p.device()->devicePixelRatioF();
    const Llave k = llave(clave, imagen, f, escala);
    if (const QImage *hecho = hechos.object(k)) {
        copiar(p, *hecho, origen(f.caja, escala));
        return true;
    }
    pintarFondo(p, forma);
    // Repeated paints while a tile is being rendered do not start it again.
    if (haciendo.contains(k))
        return false;
    haciendo.insert(k);
    QPointer<Azulejos> yo(this);
    // The worker holds its own copies and touches no member; `yo` is looked at only back on the
    // application's thread.
    hilos.start([yo, k, imagen, f, escala] {
        QImage r = hacer(imagen, f, escala);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [yo, k, r = std::move(r)] {
            if (!yo)
                return;
            yo->haciendo.remove(k);
            yo->hechos.insert(k, new QImage(r), kilobytes(r));
            Q_EMIT yo->listo();
        }, Qt::QueuedConnection);
    });
    return false;
}
