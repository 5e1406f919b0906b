#pragma once

#include <QCache>
#include <QColor>
#include <QHashFunctions>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

class QPainter;

// Pictures of a grid's tiles made ready to paint: filled into their rounded
// square over its background, at the size and the fraction of a pixel they
// are painted at, made off the GUI thread and kept while they are used.
//
// Painting one is then a plain copy. Painted straight from the thumbnail (a
// scaled picture cut by a rounded clip, a rounded fill behind it), a tile of
// more than about a hundred rows is handed by Qt's painter to its own
// threads while the GUI thread waits for them: on a busy machine that wait
// is what stalled the grids. GUI thread only.
class Azulejos : public QObject
{
    Q_OBJECT
public:
    explicit Azulejos(QObject *padre = nullptr);
    ~Azulejos() override;

    struct Forma
    {
        QRectF caja;          // where the square is painted
        qreal radio = 8;      // of its corners
        QColor fondo;         // the rounded fill behind the picture
    };

    // Paints `imagen` (known by `clave`) filled into `forma` when its tile is
    // ready and answers true; otherwise asks for it, paints only the
    // background, and `listo` will tell when the tile can be painted.
    bool pintar(QPainter &p, const QString &clave, const QImage &imagen, const Forma &forma);
    // The rounded background alone, as the tiles have it.
    void pintarFondo(QPainter &p, const Forma &forma);
    // Paints what `dibujo` paints inside `zona` (and nothing outside it)
    // from a copy kept under `clave`, made here the first time for each
    // size and fraction of a pixel: for the badges and marks every tile
    // repeats. What `dibujo` paints must depend on `clave` and `zona` alone.
    void pintarFijo(QPainter &p, const QString &clave, const QRectF &zona, const std::function<void(QPainter &)> &dibujo);

    // What `pintar` puts on the screen: the picture scaled to fill the
    // square and cut to its corners over the background.
    static void dibujar(QPainter &p, const QImage &imagen, const Forma &forma);
    // The same made on any thread, for `escala` device pixels a point: the
    // pixels a painter at the square's place would paint, from the pixel
    // that holds the square's top-left corner (`origen`).
    static QImage hacer(const QImage &imagen, const Forma &forma, qreal escala);
    static QImage hacer(const QRectF &zona, qreal escala, const std::function<void(QPainter &)> &dibujo);
    static QPoint origen(const QRectF &caja, qreal escala);

    // The memory kept for tiles, in kilobytes.
    static constexpr int kMemoriaKB = 64 * 1024;

Q_SIGNALS:
    void listo();

public:
    // What a copy is known by: what it shows, and where it falls in
    // device pixels (the fraction of a pixel matters: a square half a pixel
    // to the right has other edge pixels).
    struct Llave
    {
        QString clave;
        qint64 imagen = 0;
        QRgb fondo = 0;
        int radio = 0;
        int x = 0, y = 0, ancho = 0, alto = 0; // in thousandths of a device pixel
        bool operator==(const Llave &) const = default;
        friend size_t qHash(const Llave &l, size_t semilla = 0)
        {
            return qHashMulti(semilla, l.clave, l.imagen, l.fondo, l.radio, l.x, l.y, l.ancho, l.alto);
        }
    };

private:
    static Llave llave(const QString &clave, const QRectF &zona, qreal escala);
    static Llave llave(const QString &clave, const QImage &imagen, const Forma &forma, qreal escala);
    // Where the painter puts `zona` before the device's own scale, when it
    // only moves what it paints; none when it turns or scales it.
    static std::optional<QRectF> enElDispositivo(const QPainter &p, const QRectF &zona);
    void fijo(QPainter &p, const Llave &k, const QRectF &zona, const QRectF &enDispositivo,
              const std::function<void(QPainter &)> &dibujo);

    QCache<Llave, QImage> hechos;
    QCache<Llave, QImage> fijos;
    QSet<Llave> haciendo;
    QThreadPool hilos;
};
