#pragma once

#include "core/AppIPhone.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

class IconosDeApps;

// The rows of the installed-apps sheet: the model's apps whose name holds
// the search, in the model's order, each with its icon from the icons folder.
class ListaApps : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol {
        RolId = Qt::UserRole + 1,
        RolTamano,       // the size as shown; empty when not known
        RolIcono,        // QImage; null while none is read
    };

    ListaApps(IconosDeApps &iconos, QObject *padre = nullptr);

    void ponerApps(const QList<AppIPhone> &apps);
    void ponerBusqueda(const QString &busqueda);
    void ponerCarpetaIconos(const QString &carpeta);
    const QString &busqueda() const { return texto; }

    const QList<AppIPhone> &filas() const { return filtradas; }
    AppIPhone app(int fila) const { return filtradas.value(fila); }

    // The apps whose name contains `busqueda`, without regard to case but with
    // its accents, blanks included; all of them for an empty search. The
    // bundle identifier is not searched.
    static QList<AppIPhone> filtrar(const QList<AppIPhone> &apps, const QString &busqueda);

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;

private:
    void rehacer();
    void alLeerIcono(const QString &identificador);

    IconosDeApps &iconos;
    QList<AppIPhone> todas;
    QList<AppIPhone> filtradas;
    QString texto;
    QString carpeta;
};
