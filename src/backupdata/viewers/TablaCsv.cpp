#include "backupdata/viewers/TablaCsv.h"

TablaCsv TablaCsv::leer(const QString &texto)
{
    TablaCsv t;
    QStringList lineas = texto.split(QLatin1Char('\n'));
    // Lines ended by CR LF lose the CR too.
    for (QString &l : lineas) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    const QChar separador = lineas.first().contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
    t.cabecera = lineas.first().split(separador);
    for (qsizetype i = 1; i < lineas.size(); ++i) {
        if (!lineas.at(i).isEmpty())
            t.filas.append(lineas.at(i).split(separador));
    }
    return t;
}
