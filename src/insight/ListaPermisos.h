#pragma once

#include "insight/AppConPermisos.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

class IconosDeApps;

// The cards of the permissions sheet: the apps it lists now, in the report's
// order, each with its icon from the icons folder and whether it is open.
class ListaPermisos : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol {
        RolId = Qt::UserRole + 1,
        RolIcono,        // QImage; null while none is read
        RolAbierta,      // bool
    };

    ListaPermisos(IconosDeApps &iconos, QString carpetaIconos, QObject *padre = nullptr);

    void ponerApps(const QList<AppConPermisos> &apps);
    // The one open card, by the app's id; none closes them all.
    void ponerAbierta(const std::optional<QString> &id);

    const QList<AppConPermisos> &filas() const { return apps; }
    AppConPermisos app(int fila) const { return apps.value(fila); }
    bool abierta(int fila) const { return idAbierta && fila >= 0 && fila < apps.size() && apps.at(fila).id == *idAbierta; }

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;

private:
    void avisarFilasDe(const std::optional<QString> &id, const QList<int> &roles);

    IconosDeApps &iconos;
    QString carpeta;
    QList<AppConPermisos> apps;
    std::optional<QString> idAbierta;
};
