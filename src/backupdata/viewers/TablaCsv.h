#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A CSV file of "Mis datos" as the table viewer shows it: the header line's
// fields and the fields of every non-empty line after it, split at ";" when
// the header holds one and at "," otherwise. Quotes mean nothing and fields
// are not trimmed; each row keeps its own number of fields.
struct TablaCsv
{
    QStringList cabecera;
    QList<QStringList> filas;

    static TablaCsv leer(const QString &texto);
};
