#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A CSV file of "Mis datos" as the table viewer shows it: the header line's
// fields and the fields of every record after it (Texto::registrosCSV:
// quoted fields read back whole), separated by ";" when the header line holds
// one and by "," otherwise. Fields are not trimmed; each row keeps its own
// number of fields.
struct TablaCsv
{
    QStringList cabecera;
    QList<QStringList> filas;

    static TablaCsv leer(const QString &texto);
};
