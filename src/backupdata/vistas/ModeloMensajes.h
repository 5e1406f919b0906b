#pragma once

#include "backupdata/chats/Conversacion.h"
#include "ui/TextoConEmoji.h"
#include "ui/vistas/ParrafoConEmoji.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QStyledItemDelegate>

#include <optional>

class PinturasEmoji;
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
// in batches without measuring twice. Colour emoji take the room Qt gives
// them and are drawn from pictures made off the window's thread: Qt unpacks
// each emoji's picture to measure it and again to draw it, so a bubble of
// hundreds of different emoji held the window for tens of milliseconds.
class DelegadoBurbuja : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DelegadoBurbuja(QListView *vista);

    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;

    // Where the bubble of a row goes inside the row's rectangle.
    QRect burbuja(const QRect &fila, const QModelIndex &indice) const;
    // Where the text of a row's bubble is drawn inside the row's rectangle.
    QRect zonaDeTexto(const QRect &fila, const QModelIndex &indice) const;
    // The widest a bubble's text is laid out.
    int anchoDeTexto() const;
    // Whether the bubble shows only the start of its message.
    static bool cortado(const QModelIndex &indice);
    // Where the link to the whole message lies in a row; none when the
    // bubble shows all of it.
    QRect enlace(const QRect &fila, const QModelIndex &indice) const;
    static const QString kVerEntero;
    void olvidar()
    {
        medidas.clear();
        parrafos.clear();
        conEmoji.clear();
    }

Q_SIGNALS:
    // The link under a cut bubble was clicked.
    void verEntero(const QModelIndex &indice);

protected:
    bool editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcion,
                     const QModelIndex &indice) override;

private:
    static QFont fuenteEnlace();
    int anchoMaximo() const;
    QSize medirTexto(const QModelIndex &indice) const;
    void pintarTexto(QPainter *p, const QRect &zona, const QModelIndex &indice, const QColor &tinta) const;

    // The text laid out with its colour emoji as objects; none when it has
    // none (Qt draws it, as fast).
    ParrafoConEmoji *parrafo(const QModelIndex &indice, const QString &texto) const;

    QListView *vista;
    mutable QHash<int, QSize> medidas; // text size by row, for `anchoMedido`
    mutable int anchoMedido = -1;
    // Known on first need: finding the colour font unpacks an emoji.
    mutable std::optional<TextoConEmoji::Letras> letras;
    mutable TextoConEmoji::Medidas medidasEmoji;
    mutable PinturasEmoji *pinturas = nullptr;
    // By row: whether its text has colour emoji, and, for the rows in view
    // lately, its laid out text.
    mutable QHash<int, bool> conEmoji;
    mutable QCache<int, ParrafoConEmoji> parrafos{256};
};
