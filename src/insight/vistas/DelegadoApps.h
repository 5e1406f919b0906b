#pragma once

#include <QStyledItemDelegate>

// A row of the installed-apps list: icon, name over bundle identifier, the
// size when known and a trash button that asks to uninstall the app.
class DelegadoApps : public QStyledItemDelegate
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

    // Where the trash button of a row in `fila` sits.
    static QRect papelera(const QRect &fila);

    static constexpr int margen = 12;
    static constexpr int espacio = 14;

Q_SIGNALS:
    void desinstalar(const QModelIndex &indice);
};
