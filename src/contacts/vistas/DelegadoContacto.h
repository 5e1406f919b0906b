#pragma once

#include <QImage>
#include <QMap>
#include <QStyledItemDelegate>

// One row of the contacts list: the round picture at 34, the display name on
// one line (cut short when too long) and, when there is one, the first phone
// number under it in the small font.
class DelegadoContacto : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // `fotos` is the page's store's map, read at each paint.
    explicit DelegadoContacto(const QMap<qint64, QImage> &fotos, QObject *padre = nullptr);

    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;

    static constexpr int ladoFoto = 34;

private:
    const QMap<qint64, QImage> &fotos;
};
