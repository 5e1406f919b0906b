/*
 * Forwards the address book calls to a table of function pointers that a separately loaded module
 * hands over, so this code calls no address book library itself. Each call asks for the table anew
 * and passes its arguments on unchanged. Without a table, the calls that report errors return a
 * sentence for the user, the searches return an empty list and the permission question answers
 * false.
 */
#include "platform/AgendaEscritorio.h"

#include "platform/Modulos.h"

namespace {

QString sinModulo()
{
    return QStringLiteral("No encuentro la parte de Brezal que habla con la agenda del ordenador. Vuelve a "
                          "instalar Brezal.");
}

const AgendaEscritorio::Funciones *modulo()
{
    // The second name must stay equal to the extern "C" function the module exports, which returns
    // a pointer to its static table.
    return Modulos::tabla<AgendaEscritorio::Funciones>(QStringLiteral("agenda"), "brezal_agenda");
}

}

namespace AgendaEscritorio {

bool pedirPermiso()
{
    const Funciones *f = modulo();
    return f && f->pedirPermiso();
}

std::optional<QString> guardar(const QString &nombre, const QString &apellidos, const QString &empresa,
                               const QStringList &telefonos, const QStringList &correos)
{
    const Funciones *f = modulo();
    // An empty optional means success, so a missing module has to come back as a text.
    return f ? f->guardar(nombre, apellidos, empresa, telefonos, correos) : sinModulo();
}

QList<ContactoAgenda> buscar(const QString &texto)
{
    const Funciones *f = modulo();
    // The result has no room for an error: an empty list stands for no match and for no module
    // alike.
    return f ? f->buscar(texto) : QList<ContactoAgenda>{};
}

QList<ContactoAgenda> encontrarParecido(const QString &nombre, const QString &apellidos,
                                        const QStringList &telefonos)
{
    const Funciones *f = modulo();
    return f ? f->encontrarParecido(nombre, apellidos, telefonos) : QList<ContactoAgenda>{};
}

std::optional<QString> actualizar(const ContactoAgenda &contacto, const std::optional<QString> &nombre,
                                  const std::optional<QString> &apellidos, const std::optional<QString> &empresa,
                                  const QList<Cambio> &telefonos, const QList<Cambio> &correos)
{
    const Funciones *f = modulo();
    return f ? f->actualizar(contacto, nombre, apellidos, empresa, telefonos, correos) : sinModulo();
}

std::optional<QString> borrar(const ContactoAgenda &contacto)
{
    const Funciones *f = modulo();
    return f ? f->borrar(contacto) : sinModulo();
}

void ponerServicio(const QString &nombre)
{
    if (const Funciones *f = modulo())
        f->ponerServicio(nombre);
}

}
