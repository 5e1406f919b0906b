#pragma once

#include "photos/ParteGuardada.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The clean-up page's list of what is kept on the computer, one row a part,
// in the inventory's order, with the marks. The totals are kept as marks
// change, not added up again over every part: an inventory may hold tens of
// thousands of parts and a click must cost one row. GUI thread only.
class ModeloPartes : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Papel {
        ParteRol = Qt::UserRole + 1,   // the ParteGuardada, as a pointer into the list
        TamanoRol,                     // the size as the row shows it
        FicherosRol,                   // the files count as the row shows it
    };

    explicit ModeloPartes(QObject *padre = nullptr);

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int papel = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &indice, const QVariant &valor, int papel = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &indice) const override;

    const QList<ParteGuardada> &partes() const { return lista; }
    const QSet<QString> &marcadas() const { return marcas; }
    const ParteGuardada *parte(int fila) const;
    // The row of the part at `ruta`; -1 when none.
    int filaDe(const QString &ruta) const { return filas.value(ruta, -1); }

    // A new inventory: marks on parts it still lists stay, the rest go.
    void ponerPartes(QList<ParteGuardada> partes);
    void marcar(const QString &ruta, bool marcada);
    void marcarTodas();
    void ninguna();

    // Sizes of every part and of the marked ones. Sums stop at the largest
    // size rather than wrap.
    qint64 total() const { return suma; }
    qint64 totalMarcado() const { return sumaMarcada; }
    bool todasMarcadas() const { return !lista.isEmpty() && marcas.size() == lista.size(); }

    // The parts marked, in the inventory's order.
    QList<ParteGuardada> elegidas() const;

Q_SIGNALS:
    // The marks, and so the totals marked, changed.
    void marcasCambiadas();

private:
    void avisarMarcas();

    QList<ParteGuardada> lista;
    QHash<QString, int> filas;   // ruta → row
    QSet<QString> marcas;
    qint64 suma = 0;
    qint64 sumaMarcada = 0;
};
