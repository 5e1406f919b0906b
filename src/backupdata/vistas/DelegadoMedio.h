#pragma once

#include <QStyledItemDelegate>

#include <functional>

class Azulejos;
class CacheMini;

// One tile of the media browser: the picture filling its rounded square, or
// the symbol of its kind; an accent border and a filled badge when marked.
// A click on the badge toggles the mark; a click elsewhere opens the file.
// Asking the cache while drawing is what starts a thumbnail, so only tiles
// in view are decoded.
class DelegadoMedio : public QStyledItemDelegate
{
    Q_OBJECT
public:
    DelegadoMedio(CacheMini &cache, std::function<int()> lado, QObject *padre = nullptr);

    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    bool editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcion,
                     const QModelIndex &indice) override;

    // Where the badge of a tile drawn in `celda` lies.
    QRect insignia(const QRect &celda) const;
    // The tiles ready to paint; their `listo` asks for the view to be drawn again.
    Azulejos &azulejos() const { return *listos; }

Q_SIGNALS:
    void marcar(const QModelIndex &indice);
    void abrir(const QModelIndex &indice);

private:
    QRectF cuadro(const QRect &celda) const;

    CacheMini &cache;
    std::function<int()> lado;
    Azulejos *listos;
};
