#pragma once

#include <QStyledItemDelegate>

// A row of the sleeping-apps list, on its own rounded block: check box, icon,
// name over bundle identifier, size and how long since the app was used.
// A click anywhere on the row ticks or unticks it.
class DelegadoDormidas : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    bool editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcion,
                     const QModelIndex &indice) override;

    static constexpr int entreFilas = 7;
    static constexpr int anchoEdad = 110;
};
