#pragma once

#include "backupdata/contacts/Contacto.h"

#include <QAbstractListModel>
#include <QList>

// The rows of the contacts list: one contact each, in the order given. The
// display role is the contact's display name; the rest go by the roles below.
class ModeloListaContactos : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol {
        rolId = Qt::UserRole + 1,     // the contact's id (qint64)
        rolTelefono,                  // its first phone number, empty when none
    };

    explicit ModeloListaContactos(QObject *padre = nullptr);

    void ponerLista(QList<Contacto> lista);
    const QList<Contacto> &lista() const { return contactos; }
    // The row of the contact with this id; -1 when it is not listed.
    int filaDe(qint64 id) const;
    const Contacto &contacto(int fila) const { return contactos.at(fila); }

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol = Qt::DisplayRole) const override;

private:
    QList<Contacto> contactos;
};
