/*
 * Looks up the desktop contacts that resemble one person and words the address book's answers as
 * Spanish text for the screen. The look-up returns plain data, and its caller picks the text that
 * fits.
 */
#include "contacts/CambiosAgenda.h"

namespace CambiosAgenda {

Parecidos buscar(const QString &nombre, const QString &apellidos, const QStringList &telefonos)
{
    Parecidos r;
    // Asked first, because the list is empty both without access and when nobody matches: only
    // `permiso` tells the two apart.
    r.permiso = AgendaEscritorio::pedirPermiso();
    if (r.permiso)
        r.lista = AgendaEscritorio::encontrarParecido(nombre, apellidos, telefonos);
    return r;
}

QString textoSinPermiso()
{
    return QStringLiteral("El ordenador no me deja tocar los Contactos: la agenda del sistema no responde. "
                          "Instálala con «sudo apt install evolution-data-server» y vuelve a probar.");
}

QString textoVarios(int cuantos)
{
    return QStringLiteral("En la agenda del ordenador hay %1 contactos que podrían ser este, y no sé cuál es. "
                          "No he cambiado ninguno: deja uno solo en Contactos y vuelve a probar.")
        .arg(cuantos);
}

QString describir(const ContactoAgenda &c)
{
    // The full name, as the person sees the card in their address book:
    // two cards with the same given and family name may differ by title.
    QString nombre = c.completo.trimmed();
    if (nombre.isEmpty())
        nombre = (c.nombre + QLatin1Char(' ') + c.apellidos).trimmed();
    // A company that stands in for the name, or equals it, is not repeated in brackets; otherwise
    // "Ana" with company "Sol" gives "Ana (Sol)".
    if (nombre.isEmpty())
        nombre = c.empresa;
    else if (!c.empresa.isEmpty() && c.empresa != nombre)
        nombre += QStringLiteral(" (") + c.empresa + QLatin1Char(')');
    QStringList lineas{nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre};
    lineas << c.telefonos << c.correos;
    return lineas.join(QLatin1Char('\n'));
}

}
