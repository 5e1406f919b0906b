#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <functional>

class Azulejos;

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
    // The tiles ready to paint; their `listo` asks for the grid to be drawn again.
    Azulejos &azulejos() const { return *listos; }

private:
    // The name under a tile, cut to `l` in `letra`, laid out.
    const QStaticText &pieDe(const QString &nombre, const QFont &letra, double l) const;

    static constexpr qsizetype kPiesGuardados = 4096;

    std::function<double()> lado;
    Azulejos *listos;
    mutable QHash<QString, QStaticText> pies;
    mutable double anchoPies = -1;
    mutable double altoPies = 0;
    mutable QFont letraPies;
};
