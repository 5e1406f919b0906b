#pragma once

#include <QStyledItemDelegate>

// Draws one entry of the activity log: the state's symbol in its colour, the
// title, the status line wrapped over as many lines as it needs, and a small
// line with the start time, the duration and an "Abrir" link to the result
// folder. A click on the link asks for the folder to be shown.
class DelegadoAvisos : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DelegadoAvisos(QObject *padre = nullptr);

    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    bool editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcion,
                     const QModelIndex &indice) override;

    // Where the "Abrir" link of the entry lies inside `fila`; empty when the
    // entry has no folder.
    QRect zonaAbrir(const QRect &fila, const QModelIndex &indice) const;

Q_SIGNALS:
    void abrir(const QString &carpeta);

private:
    struct Disposicion;
    Disposicion disponer(const QRect &fila, const QModelIndex &indice) const;
};
