#pragma once

#include <QStyledItemDelegate>

// A row of the saved-passwords list: the kind's symbol, the place over the
// kind and user, the password (masked or in clear) and three buttons: reveal
// or hide, copy, store in the system's keyring.
class DelegadoClaves : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    enum class Boton { ver, copiar, guardar };

    void paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    bool editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcion,
                     const QModelIndex &indice) override;
    bool helpEvent(QHelpEvent *evento, QAbstractItemView *vista, const QStyleOptionViewItem &opcion,
                   const QModelIndex &indice) override;

    // Where a button of a row drawn in `fila` sits.
    static QRect sitio(const QRect &fila, Boton boton);
    static QString ayuda(Boton boton, bool visible);

    static constexpr int espacioEntreFilas = 7;

Q_SIGNALS:
    void pulsado(const QModelIndex &indice, DelegadoClaves::Boton boton);
};
