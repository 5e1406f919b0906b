#include "contacts/ModeloListaContactos.h"

#include <QTextDocument>

ModeloListaContactos::ModeloListaContactos(QObject *padre) : QAbstractListModel(padre) {}

void ModeloListaContactos::ponerLista(QList<Contacto> lista)
{
    if (lista == contactos)
        return;
    beginResetModel();
    contactos = std::move(lista);
    endResetModel();
}

int ModeloListaContactos::filaDe(qint64 id) const
{
    for (int i = 0; i < contactos.size(); ++i) {
        if (contactos.at(i).id == id)
            return i;
    }
    return -1;
}

int ModeloListaContactos::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(contactos.size());
}

QVariant ModeloListaContactos::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= contactos.size())
        return {};
    const Contacto &c = contactos.at(indice.row());
    switch (rol) {
    case Qt::DisplayRole:
        return c.comoSeLlama();
    case Qt::ToolTipRole:
        // A tooltip takes any text that looks like markup as markup: the
        // name comes from the backup, so it goes as plain text made safe.
        return Qt::convertFromPlainText(c.comoSeLlama());
    case rolId:
        return c.id;
    case rolTelefono:
        return c.telefonos.value(0);
    default:
        return {};
    }
}
