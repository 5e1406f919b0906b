#pragma once

#include <QStyledItemDelegate>

// Draws each part of the clean-up page's list as its card: the mark, the
// name above its explanation, the size above the files count, and the
// folder button. A click on the mark or Space marks; a click on the folder
// asks for the folder to be shown.
class DelegadoParte : public QStyledItemDelegate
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

    // Where, inside a row's rectangle, the mark and the folder button are.
    static QRect rectCasilla(const QRect &fila);
    static QRect rectCarpeta(const QRect &fila);
    static int alto();

Q_SIGNALS:
    void verCarpeta(const QModelIndex &indice);
};
