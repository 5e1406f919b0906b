#include "backupdata/contacts/Contacto.h"

namespace {

bool esEspacio(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString Extraccion::sinEspaciosAlBorde(const QString &texto)
{
    qsizetype desde = 0;
    qsizetype hasta = texto.size();
    while (desde < hasta && esEspacio(texto.at(desde)))
        ++desde;
    while (hasta > desde && esEspacio(texto.at(hasta - 1)))
        --hasta;
    return texto.mid(desde, hasta - desde);
}

QString Contacto::comoSeLlama() const
{
    const QString completo = Extraccion::sinEspaciosAlBorde(nombre + QLatin1Char(' ') + apellidos);
    if (!completo.isEmpty())
        return completo;
    if (!empresa.isEmpty())
        return empresa;
    if (!telefonos.isEmpty())
        return telefonos.first();
    if (!correos.isEmpty())
        return correos.first();
    return QStringLiteral("Sin nombre");
}
