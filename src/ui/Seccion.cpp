/*
 * Holds the fixed facts of the sidebar's sections in one compile-time table and answers questions
 * about a section by indexing it with the section's enum value. The list of sections and the
 * lookup by title are built from that table on first use and then kept. The sidebar's grouping is
 * a separate hand-written list, and the shortcut digits come from walking that list, not from the
 * order of the table.
 */
#include "ui/Seccion.h"

#include <QHash>

#include <array>

namespace {

struct Datos
{
    // Lets enOrden() check the row against its position, and gives todas() its sections.
    Seccion::Caso caso;
    const char *titulo;      // UTF-8
    const char *icono;
    bool necesitaElIPhone;
    bool necesitaCopia;
};

// Declaration order: a section's position here plus one is its shortcut digit.
constexpr std::array<Datos, 19> tabla{{
    {Seccion::resumen, "Resumen", "iphone.gen3", true, false},
    {Seccion::fotos, "Fotos", "photo.on.rectangle.angled", false, false},
    {Seccion::buscarFotos, "Buscar fotos", "sparkle.magnifyingglass", false, false},
    {Seccion::copias, "Copias y datos", "externaldrive.badge.timemachine", false, false},
    {Seccion::buscarTodo, "Buscar en todo", "text.magnifyingglass", false, false},
    {Seccion::personas, "Personas", "person.2.crop.square.stack", false, false},
    {Seccion::numeros, "En números", "chart.bar.xaxis", false, false},
    {Seccion::apps, "Apps", "square.grid.2x2", true, false},
    {Seccion::contactos, "Contactos", "person.crop.circle", false, true},
    {Seccion::claves, "Contraseñas", "key.fill", false, true},
    {Seccion::seguridad, "Seguridad", "lock.shield", true, false},
    {Seccion::familia, "Familia", "figure.2.and.child.holdinghands", true, false},
    {Seccion::espacio, "Espacio", "internaldrive", true, false},
    {Seccion::pantalla, "Pantalla", "apps.iphone", true, false},
    {Seccion::control, "Terminal", "slider.horizontal.3", true, false},
    {Seccion::limpieza, "Limpieza", "trash", false, false},
    {Seccion::ajustes, "Ajustes", "gearshape", false, false},
    {Seccion::ayuda, "Ayuda y legal", "questionmark.circle", false, false},
    {Seccion::actualizar, "Actualizar", "arrow.triangle.2.circlepath", false, false},
}};

// Checked at compile time because datos() indexes without searching: with two rows swapped, a
// section would show the other's title. A row left out while the size stays 19 fails too, as the
// zero-filled last row reads as `resumen`. A new last enumerator needs both a row and a larger
// size.
constexpr bool enOrden()
{
    for (std::size_t i = 0; i < tabla.size(); ++i)
        if (std::size_t(tabla[i].caso) != i)
            return false;
    return true;
}
static_assert(enOrden(), "la tabla de secciones sigue el orden de declaración");

const Datos &datos(Seccion s)
{
    return tabla[std::size_t(s.caso())];
}

} // namespace

QString Seccion::titulo() const
{
    return QString::fromUtf8(datos(*this).titulo);
}

QString Seccion::icono() const
{
    return QString::fromLatin1(datos(*this).icono);
}

std::optional<QChar> Seccion::atajo() const
{
    // The first nine sections have a digit, numbered in the order the
    // sidebar lists them, so that the hints read 1 to 9 from top to bottom.
    if (int(valor) >= 9)
        return std::nullopt;
    // Counts just the sections below nine while walking the sidebar, so `espacio` and `limpieza`
    // use up no digit. `personas`, sixth in the enum, is the fourth one counted and gets 4;
    // `contactos` follows `apps` (8) and gets 9.
    int digito = 0;
    for (const Grupo &g : grupos()) {
        for (Seccion s : g.secciones) {
            if (int(s.valor) < 9)
                ++digito;
            if (s == *this)
                return QChar(u'0' + digito);
        }
    }
    return std::nullopt;
}

bool Seccion::necesitaElIPhone() const
{
    return datos(*this).necesitaElIPhone;
}

bool Seccion::necesitaCopia() const
{
    return datos(*this).necesitaCopia;
}

std::optional<Seccion> Seccion::desdeTitulo(const QString &titulo)
{
    static const QHash<QString, Seccion> porTitulo = [] {
        QHash<QString, Seccion> h;
        for (Seccion s : todas())
            h.insert(s.titulo(), s);
        return h;
    }();
    // Looked up with constFind() because a Seccion has no default value that QHash::value() could
    // return for an unknown title.
    const auto it = porTitulo.constFind(titulo);
    if (it == porTitulo.cend())
        return std::nullopt;
    return *it;
}

const QList<Seccion> &Seccion::todas()
{
    static const QList<Seccion> lista = [] {
        QList<Seccion> l;
        for (const Datos &d : tabla)
            l.append(d.caso);
        return l;
    }();
    return lista;
}

const QList<Seccion::Grupo> &Seccion::grupos()
{
    // Each section must stand here exactly once: one of the first nine would have no digit if it
    // were missing, and moving one renumbers the hints.
    static const QList<Grupo> lista{
        {QString(), {resumen}},
        {QStringLiteral("FOTOS"), {fotos, buscarFotos, personas}},
        {QStringLiteral("COPIAS Y DATOS"), {copias, buscarTodo, numeros}},
        {QStringLiteral("APPS Y ESPACIO"), {apps, espacio, limpieza}},
        {QStringLiteral("CONTACTOS Y SEGURIDAD"), {contactos, claves, seguridad, familia}},
        {QStringLiteral("MÁS"), {pantalla, control, actualizar, ajustes, ayuda}},
    };
    return lista;
}
