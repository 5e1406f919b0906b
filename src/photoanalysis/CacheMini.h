#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

// Small pictures of photo files for the grids that show many at once. A view
// asks while it draws; the first request answers nothing and starts the
// decoding on the cache's own pool; when the picture is ready the cache says
// so and the view draws again. Bounded in bytes: the pictures used least
// recently go first, and a picture that went is made again when asked. A file
// that cannot be decoded is not tried again. GUI thread only.
class CacheMini : public QObject
{
    Q_OBJECT
public:
    explicit CacheMini(qint64 maxBytes = 192ll * 1024 * 1024, QObject *padre = nullptr);
    ~CacheMini() override;

    static CacheMini &compartido();

    // The picture made for the first request of `ruta`, whatever side is asked
    // now; nothing while it is being made or when it cannot be.
    std::optional<QImage> mini(const QString &ruta, qreal lado);

    // Upright, longer side at most `pixeles`; null when the file is no picture.
    static QImage crear(const QString &ruta, int pixeles);
    // Pixels made for a shown side: twice the side, never under 240.
    static int pixelesPara(qreal lado);

    // The file was tried and is no picture.
    bool fallida(const QString &ruta) const { return fallidas.contains(ruta); }

    int creaciones() const { return creadas; }
    qint64 bytes() const { return cache.totalCost(); }

Q_SIGNALS:
    void cambiado();
    void lista(const QString &ruta);

private:
    void terminada(const QString &ruta, const QImage &imagen);

    QCache<QString, QImage> cache;
    QSet<QString> enCurso;
    QSet<QString> fallidas;
    std::shared_ptr<QThreadPool> pool;
    int creadas = 0;
};
