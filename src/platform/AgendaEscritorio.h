#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One contact of the desktop's own address book, with the five things the
// application reads or writes of it; `uid` names it to the address book and
// `completo` is its full name as the book shows it (title, middle name and
// suffix included), read only.
struct ContactoAgenda
{
    QString uid;
    QString completo;
    QString nombre;
    QString apellidos;
    QString empresa;
    QStringList telefonos;
    QStringList correos;

    bool operator==(const ContactoAgenda &) const = default;
};

// The one access to the person's desktop address book: the "Personal" book of
// Evolution Data Server, which GNOME Contacts and Evolution show and which
// syncs to the person's online accounts. Every call opens a fresh connection
// and blocks until the service answers, so callers run it on a worker thread,
// never on the GUI thread. Failures come back as a text to show as it is;
// nothing is thrown.
namespace AgendaEscritorio {

// A phone number or an address of a contact as the form showed it (`antes`,
// empty when there was none) and as the person left it (`ahora`).
struct Cambio
{
    QString antes;
    QString ahora;
};

// The service answers: the application may use the address book.
bool pedirPermiso();

// Creates a contact: one mobile number per non-empty phone text and one home
// address per non-empty e-mail text, as typed.
std::optional<QString> guardar(const QString &nombre, const QString &apellidos, const QString &empresa,
                               const QStringList &telefonos, const QStringList &correos);

// Contacts whose "nombre apellidos empresa" holds `texto`, ignoring case; all
// of them for an empty text.
QList<ContactoAgenda> buscar(const QString &texto);

// Every contact taken for the same person, in the book's order: the same
// given and family name spelled exactly alike (when `nombre` is not empty), or
// one phone number with the same digits. More than one means the caller
// cannot tell which one is meant.
QList<ContactoAgenda> encontrarParecido(const QString &nombre, const QString &apellidos,
                                        const QStringList &telefonos);

// Writes only what differs from the card as it stands: a given or family
// name (none: left alone) replaces that part of the name alone, and only then
// are the full name and the filing name made again from the whole name; a
// company replaces the organisation's first part. For each change whose
// `antes` and `ahora` differ, replaces the number or address that matches
// `antes` (same digits; same address ignoring case), removes it when `ahora`
// is empty, or adds `ahora` when nothing matched. Every other property of
// the card is kept exactly as it was.
std::optional<QString> actualizar(const ContactoAgenda &contacto, const std::optional<QString> &nombre,
                                  const std::optional<QString> &apellidos, const std::optional<QString> &empresa,
                                  const QList<Cambio> &telefonos, const QList<Cambio> &correos);

std::optional<QString> borrar(const ContactoAgenda &contacto);

// The numeric characters of a phone text, in order; "+" and the rest dropped.
inline QString digitos(const QString &telefono)
{
    QString r;
    for (const QChar ch : telefono) {
        if (ch.isNumber())
            r += ch;
    }
    return r;
}

// Test seam: the bus name asked before anything else; a name that nobody
// owns makes the service look absent. Empty goes back to the real one.
void ponerServicio(const QString &nombre);

// The calls above as the "agenda" module makes them: the address book's
// libraries are loaded with the module, the first time one is used.
struct Funciones
{
    bool (*pedirPermiso)();
    std::optional<QString> (*guardar)(const QString &, const QString &, const QString &, const QStringList &,
                                      const QStringList &);
    QList<ContactoAgenda> (*buscar)(const QString &);
    QList<ContactoAgenda> (*encontrarParecido)(const QString &, const QString &, const QStringList &);
    std::optional<QString> (*actualizar)(const ContactoAgenda &, const std::optional<QString> &,
                                         const std::optional<QString> &, const std::optional<QString> &,
                                         const QList<Cambio> &, const QList<Cambio> &);
    std::optional<QString> (*borrar)(const ContactoAgenda &);
    void (*ponerServicio)(const QString &);
};

}
