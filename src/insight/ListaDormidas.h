#pragma once

#include "insight/AppDormida.h"

#include <QAbstractListModel>
#include <QList>

class EstadoDormidas;
class IconosDeApps;

// The rows of the sleeping-apps sheet, as the sheet's state has them in view,
// with a check box each that marks the app in that state.
class ListaDormidas : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol {
        RolId = Qt::UserRole + 1,
        RolTamano,       // the size as shown; empty when the analysis gave none
        RolCuantoHace,
        RolDormida,      // bool
        RolSinDias,      // bool: no usage record
        RolIcono,        // QImage; null while none is read
    };

    ListaDormidas(EstadoDormidas &estado, IconosDeApps &iconos, QString carpetaIconos, QObject *padre = nullptr);

    const QList<AppDormida> &filas() const { return visibles; }

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;
    bool setData(const QModelIndex &indice, const QVariant &valor, int rol) override;
    Qt::ItemFlags flags(const QModelIndex &indice) const override;

private:
    void alCambiar();

    EstadoDormidas &estado;
    IconosDeApps &iconos;
    QString carpeta;
    QList<AppDormida> visibles;
};
