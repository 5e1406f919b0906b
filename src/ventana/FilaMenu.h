#pragma once

#include <QStyledItemDelegate>

// Draws the sidebar's rows: a group heading in small capitals, or a section
// with its symbol and title and, at the trailing end, either a lock (needs a
// backup and none exists, the whole row dimmed) or its keyboard shortcut.
class FilaMenu : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;

    // The width a row needs to show `titulo` and `atajo` side by side.
    static int anchoFila(const QString &titulo, const QString &atajo);
    // The colour of the shortcut hints and of a row that needs a backup.
    static QColor tintaTenue();

    static constexpr int margenLateral = 10;   // from the list's edge to the selection
    static constexpr int relleno = 8;          // from the selection to the content
    static constexpr int separacion = 8;
};
