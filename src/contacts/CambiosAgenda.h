#pragma once

#include "platform/AgendaEscritorio.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the contacts screens share about changing the desktop address book:
// the look-up that comes before an edit or a deletion, and the texts that
// tell the person what the book answered.
namespace CambiosAgenda {

struct Parecidos
{
    bool permiso = false;
    QList<ContactoAgenda> lista;   // every desktop contact taken for the person
};

// Blocks on the address book: run it on a worker thread.
Parecidos buscar(const QString &nombre, const QString &apellidos, const QStringList &telefonos);

// The address-book service does not answer.
QString textoSinPermiso();
// More than one desktop contact could be the person: none is touched.
QString textoVarios(int cuantos);
// The desktop contact as a confirmation shows it: its full name (else its
// given and family name, else its company) and its numbers and addresses,
// one a line.
QString describir(const ContactoAgenda &c);

}
