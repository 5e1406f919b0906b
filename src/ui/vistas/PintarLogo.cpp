#include "ui/vistas/PintarLogo.h"

#include "ui/Marca.h"

#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The logo reduced to `pixeles` with its corners rounded off, antialiased;
// a clip path would leave the corners jagged. Any thread.
QImage redondeado(const QImage &logo, QSize pixeles, qreal radio, qreal escala)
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
    return lienzo;
}

QSize pixelesDe(QSizeF lado, qreal escala)
{
    return {int(std::ceil(lado.width() * escala)), int(std::ceil(lado.height() * escala))};
}

struct Hecho
{
    QSize pixeles;
    qreal radio = 0;
    qreal escala = 0;
    QImage imagen;
};

// What the worker made ahead, and whether it is still at work.
struct Adelantados
{
    std::mutex cerrojo;
    std::condition_variable listo;
    bool enCamino = false;
    std::vector<Hecho> hechos;
};

Adelantados &adelantados()
{
    static Adelantados a;
    return a;
}

std::optional<QImage> tomar(QSize pixeles, qreal radio, qreal escala)
{
    Adelantados &a = adelantados();
    std::unique_lock bloqueo(a.cerrojo);
    a.listo.wait(bloqueo, [&a] { return !a.enCamino; });
    for (auto h = a.hechos.begin(); h != a.hechos.end(); ++h) {
        if (h->pixeles == pixeles && h->radio == radio && h->escala == escala) {
            QImage imagen = std::move(h->imagen);
            a.hechos.erase(h);
            return imagen;
        }
    }
    return std::nullopt;
}

} // namespace

void PintarLogo::recortado(QPainter &pintor, const QRectF &cuadro, qreal radio, QPixmap &cache)
{
    const auto &logo = Marca::logo();
    if (!logo)
        return;
    const qreal escala = pintor.device()->devicePixelRatioF();
    const QSize pixeles = pixelesDe(cuadro.size(), escala);
    if (cache.isNull() || cache.size() != pixeles || !qFuzzyCompare(cache.devicePixelRatio(), escala)) {
        const std::optional<QImage> hecho = tomar(pixeles, radio, escala);
        cache = QPixmap::fromImage(hecho ? *hecho : redondeado(*logo, pixeles, radio, escala));
        cache.setDevicePixelRatio(escala);
    }
    pintor.drawPixmap(cuadro, cache, QRectF(cache.rect()));
}

void PintarLogo::adelantar(const QList<Medida> &medidas, qreal escala)
{
    Adelantados &a = adelantados();
    {
        // Marked before the worker starts: a paint that comes before it has
        // even begun waits for it rather than reducing the logo a second time.
        std::lock_guard bloqueo(a.cerrojo);
        if (a.enCamino)
            return;
        a.enCamino = true;
    }
    QThreadPool::globalInstance()->start([medidas, escala] {
        std::vector<Hecho> hechos;
        if (const auto &logo = Marca::logo()) {
            for (const Medida &m : medidas) {
                const QSize pixeles = pixelesDe(QSizeF(m.lado, m.lado), escala);
                hechos.push_back({pixeles, m.radio, escala, redondeado(*logo, pixeles, m.radio, escala)});
            }
        }
        Adelantados &a = adelantados();
        {
            std::lock_guard bloqueo(a.cerrojo);
            for (Hecho &h : hechos)
                a.hechos.push_back(std::move(h));
            a.enCamino = false;
        }
        a.listo.notify_all();
    });
}

int PintarLogo::pendientes()
{
    Adelantados &a = adelantados();
    std::unique_lock bloqueo(a.cerrojo);
    a.listo.wait(bloqueo, [&a] { return !a.enCamino; });
    return int(a.hechos.size());
}
