#pragma once

#include "backupdata/passwords/ClaveGuardada.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QSet>
#include <QUuid>

// The saved passwords of one reading as the page lists them: the records
// that pass the kind filter and the search, each with its password masked
// unless it was revealed. Kinds other than "wifi" and "internet" are apps
// for the filter and the counts alike, as they are listed as "App".
class ListaClaves : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol {
        RolDonde = Qt::DisplayRole,
        RolIcono = Qt::UserRole + 1,
        RolDebajo,      // the kind, and " · " and the user when there is one
        RolClave,       // in clear or masked
        RolVisible,
        RolId,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol = Qt::DisplayRole) const override;

    void ponerClaves(const QList<ClaveGuardada> &claves);
    // "todo", "wifi", "internet" or "app".
    void ponerFiltro(const QString &filtro);
    // Not trimmed: a lone space is a search.
    void ponerBusqueda(const QString &busqueda);

    const QList<ClaveGuardada> &claves() const { return todas; }
    QString filtro() const { return tipo; }
    QString busqueda() const { return buscado; }
    // The records shown, in the engine's order.
    const QList<ClaveGuardada> &lista() const { return mostradas; }
    const ClaveGuardada *en(int fila) const;

    // Revealing: a set of ids, kept across filter and search changes.
    const QSet<QUuid> &visibles() const { return vistas; }
    void alternar(const QUuid &id);
    // Every record shown now; the others stay as they were.
    void verTodas();
    void ocultarTodas();

    // The counts of the three cards, over every record.
    int cuantasWifi() const;
    int cuantasWeb() const;
    int cuantasApp() const;

    // "•" for each character, at most twelve; nothing for an empty password.
    static QString enmascarada(const QString &clave);
    static bool pasa(const ClaveGuardada &c, const QString &filtro, const QString &busqueda);
    // The export: a header and one line per record, fields separated by ";"
    // and quoted when they hold ";", a quote or a line break.
    static QByteArray textoCSV(const QList<ClaveGuardada> &claves);

Q_SIGNALS:
    void cambiado();

private:
    void recalcular();

    QList<ClaveGuardada> todas;
    QList<ClaveGuardada> mostradas;
    QString tipo = QStringLiteral("todo");
    QString buscado;
    QSet<QUuid> vistas;
};
