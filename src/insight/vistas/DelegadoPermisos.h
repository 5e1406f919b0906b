#pragma once

#include <QStyledItemDelegate>

// A card of the permissions sheet's list, drawn as the card of one app is
// laid out; a click on its header, or Space on the current card, opens or
// closes it (Return stays the sheet's: it closes it).
class DelegadoPermisos : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    bool editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcion,
                     const QModelIndex &indice) override;
    bool helpEvent(QHelpEvent *evento, QAbstractItemView *vista, const QStyleOptionViewItem &opcion,
                   const QModelIndex &indice) override;

    // The gap under each card.
    static constexpr int entreTarjetas = 8;

Q_SIGNALS:
    void pulsada(const QModelIndex &indice);
};
