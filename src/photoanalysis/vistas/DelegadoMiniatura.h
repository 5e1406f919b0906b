#pragma once

#include <QCache>
#include <QImage>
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

    void ponerLado(int lado);
    int lado() const { return ladoCelda; }

    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;

private:
    // The cell as it is drawn: the photo (or, without one, the placeholder)
    // at the cell's size in device pixels, its corners cut.
    QImage celda(const QString &ruta, const QImage *foto, qreal dpr) const;

    CacheMini &cache;
    Forma forma;
    QString simboloVacio;
    int ladoCelda = 120;
    // Cells already made, by size and photo; a screenful at any size and
    // density fits.
    mutable QCache<QString, QImage> hechas{32 * 1024};
};
