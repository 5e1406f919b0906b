#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// A row of the saved-passwords list: the kind's symbol, the place over the
// kind and user, the password (masked or in clear) and three buttons: reveal
// or hide, copy, store in the system's keyring. From the keyboard, the
// arrows Left and Right pick one of the three buttons of the current row and
// Return or Space presses it.
class DelegadoClaves : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    enum class Boton { ver, copiar, guardar };

    // Answers the keys above on `vista`, the view this delegate draws.
    void atenderTeclado(QAbstractItemView *vista);
    Boton enFoco() const { return elegido; }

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

private:
    // The button the keyboard presses: one for the whole list, so that it
    // stays where it was while the person goes up and down the rows.
    Boton elegido = Boton::ver;
};
