/*
 * Splits CSV text into header and rows, choosing the separator from the first line alone and
 * leaving the fields to Texto::registrosCSV.
 */
#include "backupdata/viewers/TablaCsv.h"

#include "core/Texto.h"

#include <algorithm>

TablaCsv TablaCsv::leer(const QString &texto)
{
    TablaCsv t;
    qsizetype finDeCabecera = texto.indexOf(QLatin1Char('\n'));
    if (finDeCabecera < 0)
        finDeCabecera = texto.size();
    QStringView primera = QStringView(texto).first(finDeCabecera);
    if (primera.endsWith(QLatin1Char('\r')))
        primera.chop(1);
    const QChar separador = primera.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
    // An empty first line is an empty header, not a missing one.
    if (primera.isEmpty()) {
        t.cabecera = QStringList{QString()};
        // min() keeps the slice in range: for an empty text finDeCabecera is 0, and 0 + 1 would
        // lie past its end.
        t.filas = Texto::registrosCSV(QStringView(texto).sliced(std::min(finDeCabecera + 1, texto.size())), separador);
        return t;
    }
    t.filas = Texto::registrosCSV(texto, separador);
    t.cabecera = t.filas.takeFirst();
    return t;
}
