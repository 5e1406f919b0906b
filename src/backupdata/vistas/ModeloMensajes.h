#pragma once

#include "backupdata/chats/Conversacion.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStyledItemDelegate>

class QListView;

// The messages of the chat on screen, one row each, for the bubbles' view.
class ModeloMensajes : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol { rolMio = Qt::UserRole + 1, rolCuando };

    using QAbstractListModel::QAbstractListModel;

    void poner(QList<Mensaje> mensajes);
    const QList<Mensaje> &mensajes() const { return lista; }

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;

private:
    QList<Mensaje> lista;
};

// Draws a message as a bubble: the person's own on the right in blue with
// white text, the other party's on the left in grey, the time under it.
// Heights are measured once per width of the view, so a long chat lays out
// in batches without measuring twice.
class DelegadoBurbuja : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DelegadoBurbuja(QListView *vista);

    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;

    // Where the bubble of a row goes inside the row's rectangle.
    QRect burbuja(const QRect &fila, const QModelIndex &indice) const;
    void olvidar() { medidas.clear(); }

private:
    int anchoMaximo() const;
    QSize medirTexto(const QModelIndex &indice) const;

    QListView *vista;
    mutable QHash<int, QSize> medidas; // text size by row, for `anchoMedido`
    mutable int anchoMedido = -1;
};
