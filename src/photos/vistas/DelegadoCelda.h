#pragma once

#include <QStyledItemDelegate>

#include <functional>

// Draws each item of the picker's grid as its square tile, centred in its
// grid cell, with the name under it from the caption side on.
class DelegadoCelda : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DelegadoCelda(std::function<double()> lado, QObject *padre = nullptr);

    void paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;

    // The height of a cell at side `lado`: the tile, and the caption when it shows.
    static double alto(double lado);

private:
    std::function<double()> lado;
};
