#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStyledItemDelegate>

class CacheMini;

// Draws one photo of a grid from the thumbnail cache: the picture filling its
// square (or circle), or a placeholder with a symbol while there is none; a
// badge on documents; a caption under circles. Asking the cache while drawing
// is what starts a thumbnail, so only cells in view are ever decoded.
class DelegadoMiniatura : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Forma { cuadrado, circulo };

    DelegadoMiniatura(CacheMini &cache, Forma forma, QString simboloVacio, QObject *padre = nullptr);

    // Cells made in one paint at most: a grid whose thumbnails all arrive
    // at once (a page opened again, a batch of results) fills over a few
    // frames, and no paint of it costs more than a few cells.
    static constexpr int celdasPorPintada = 8;

    void ponerLado(int lado);
    int lado() const { return ladoCelda; }

    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;

private:
    // The cell as it is drawn: the photo (or, without one, the placeholder)
    // at the cell's size in device pixels, its corners cut.
    QImage celda(const QString &ruta, const QImage *foto, qreal dpr, const QWidget *vista) const;
    // A cell made before for `ruta` at another size, shown at this one
    // (`lado` device pixels) until its own is made; null when none was.
    QImage anterior(const QString &ruta, int lado) const;

    CacheMini &cache;
    Forma forma;
    QString simboloVacio;
    int ladoCelda = 120;
    // Cells already made, by size and photo; a screenful at any size and
    // density fits.
    mutable QCache<QString, QImage> hechas{32 * 1024};
    // The side in device pixels each photo's cell was last made at.
    mutable QHash<QString, int> ultimoLado;
    // Cells made since the last paint ended, and the views left waiting.
    mutable int hechasAhora = 0;
    mutable QList<QPointer<QWidget>> esperan;
};
