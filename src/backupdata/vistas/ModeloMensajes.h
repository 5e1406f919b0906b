#pragma once

#include "backupdata/chats/Conversacion.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>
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
    // Whether the bubble shows only the start of its message.
    static bool cortado(const QModelIndex &indice);
    // Where the link to the whole message lies in a row; none when the
    // bubble shows all of it.
    QRect enlace(const QRect &fila, const QModelIndex &indice) const;
    static const QString kVerEntero;
    void olvidar()
    {
        medidas.clear();
        olvidarPinturas();
    }
    // From how many emoji a bubble's text is drawn once into a picture kept
    // for the next paints.
    void ponerCaro(qsizetype emoji) { caro = emoji; }
    // How many kilobytes of pictures are kept at most.
    void ponerTopeKB(qsizetype kb) { pintados.setMaxCost(kb); }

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
    void pintarTexto(QPainter *p, const QRect &fila, const QRect &zona, const QModelIndex &indice,
                     const QColor &tinta) const;

    // A dear text drawn once: Qt unpacks each colour emoji's picture to lay
    // the text out and again to draw it, so a bubble of thousands of them
    // held every paint for tens of milliseconds.
    struct Pintado
    {
        QImage imagen;  // the row's size, clear but for the text
        QSize fila;
        QPoint zona;    // the text's place in the row
        QRgb tinta = 0;
        qreal escala = 1;

        bool mismo(const Pintado &otro) const
        {
            return fila == otro.fila && zona == otro.zona && tinta == otro.tinta && escala == otro.escala;
        }
    };
    void olvidarPinturas() const
    {
        pintados.clear();
        pintando.clear();
        demasiadoGrandes.clear();
        ++olvidos;
    }

    QListView *vista;
    mutable QHash<int, QSize> medidas; // text size by row, for `anchoMedido`
    mutable int anchoMedido = -1;
    qsizetype caro = 100;
    // By row; some 32 MB at most.
    mutable QCache<int, Pintado> pintados{32 * 1024};
    mutable QSet<int> pintando;   // rows whose picture is being drawn
    mutable QSet<int> demasiadoGrandes;  // rows whose picture the cache cannot hold
    mutable quint64 olvidos = 0;  // pictures on the way from before are dropped
};
