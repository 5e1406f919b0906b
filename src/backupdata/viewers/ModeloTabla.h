#pragma once

#include "backupdata/viewers/TablaCsv.h"
#include "core/Texto.h"

#include <QAbstractTableModel>
#include <QBitArray>
#include <QFont>
#include <QSortFilterProxyModel>

// A CSV table as the viewer lists it: as many columns as the header has
// fields; a short row shows blanks, the fields of a long row beyond the
// header are not shown (yet still found by the filter).
class ModeloTabla : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void poner(TablaCsv tabla);
    const TablaCsv &tabla() const { return datos; }

    // How many lines, from one to `maximo`, the longest field shown needs
    // when word-wrapped in `ancho` pixels of `letra`. The viewer gives every
    // row that height: a long table is measured once, off the GUI thread,
    // never row by row in the window.
    static int lineasNecesarias(const TablaCsv &tabla, const QFont &letra, int ancho, int maximo = 3);

    int rowCount(const QModelIndex &padre = {}) const override;
    int columnCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;
    QVariant headerData(int seccion, Qt::Orientation o, int rol) const override;

private:
    TablaCsv datos;
};

// The rows with at least one field, shown or not, that holds the filter
// text; letter case does not count, accents do. The text is used as typed.
// The rows are looked through off the GUI thread: a table of a hundred
// thousand rows never holds up a key press. Until the answer for the last
// text comes, the rows of the previous one stay.
class FiltroTabla : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void ponerConsulta(const QString &consulta);
    // The rows shown are those of the last text asked for.
    bool alDia() const { return aplicada == pedida; }

Q_SIGNALS:
    void filtrado();

protected:
    bool filterAcceptsRow(int fila, const QModelIndex &padre) const override;

private:
    QString consulta;
    // Empty: every row; else one bit a row of the source model.
    QBitArray aceptadas;
    quint64 pedida = 0;
    quint64 aplicada = 0;
};
