#pragma once

#include "backupdata/search/BuscadorGlobal.h"

#include <QAbstractListModel>
#include <QAbstractItemView>
#include <QStyledItemDelegate>

// The hits of a search as the page lists them: for each non-empty group, in
// the fixed order, a header row ("Mensajes (12)") and its first 30 hits.
class ModeloResultados : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol { rolEsCabecera = Qt::UserRole + 1, rolExtracto, rolIcono };

    using QAbstractListModel::QAbstractListModel;

    static constexpr int kFilasPorGrupo = 30;

    void poner(const QList<ResultadoGlobal> &resultados);
    // The hit of a row; none for a header.
    const ResultadoGlobal *resultado(int fila) const;
    int total() const { return int(todos.size()); }

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;

    // The header of a group: the group's name, "s (", the count and ")".
    static QString cabecera(const QString &grupo, int cuantos);

private:
    struct Fila
    {
        QString cabecera;      // set for a header row
        int resultado = -1;    // index into `todos` for a hit row
    };
    QList<ResultadoGlobal> todos;
    QList<Fila> filas;
};

// A header in the section font; a hit as a rounded row: its symbol, its title
// and up to two lines of its extract, a chevron at the right.
class DelegadoResultado : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DelegadoResultado(QAbstractItemView *vista);

    QSize sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;
    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const override;

private:
    QAbstractItemView *vista;
};
