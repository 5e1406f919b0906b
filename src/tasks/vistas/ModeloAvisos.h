#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

class Diario;

// The activity log as a list model, newest entry first, for the popover of
// the notices bell. It follows every change the log announces.
class ModeloAvisos : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol {
        Titulo = Qt::UserRole + 1,
        Detalle,
        Icono,          // symbol name of the entry's state
        Estado,         // int of Actividad::Estado
        Cuando,         // start time in words
        Duracion,       // how long it took; invalid while it runs
        Carpeta,        // result folder; invalid when there is none
    };

    explicit ModeloAvisos(Diario &diario, QObject *padre = nullptr);

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol = Qt::DisplayRole) const override;

private:
    void seguir();

    Diario &diario;
    QList<QUuid> ids;
};
