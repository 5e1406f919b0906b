#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One person of the backup's address book, as read from it. Names, company
// and note stay exactly as stored; phone numbers and e-mail addresses are
// trimmed and listed once each, in the order first met.
struct Contacto
{
    Contacto() = default;
    Contacto(qint64 id, QString nombre, QString apellidos, QString empresa, QStringList telefonos,
             QStringList correos, QString nota)
        : id(id), nombre(std::move(nombre)), apellidos(std::move(apellidos)), empresa(std::move(empresa)),
          telefonos(std::move(telefonos)), correos(std::move(correos)), nota(std::move(nota))
    {
    }

    // "Nombre Apellidos" without stray spaces; else the company, the first
    // phone number, the first e-mail address, or "Sin nombre".
    QString comoSeLlama() const;

    bool operator==(const Contacto &) const = default;

    qint64 id = 0;            // ROWID in ABPerson; photos are keyed by it
    QString nombre;
    QString apellidos;
    QString empresa;
    QStringList telefonos;
    QStringList correos;
    QString nota;
};

namespace Extraccion {
// Trims spaces and tabs (any Unicode space separator, and U+0009) at both
// ends; line breaks stay.
QString sinEspaciosAlBorde(const QString &texto);
}
