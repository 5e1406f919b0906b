#pragma once

#include <QChar>
#include <QList>
#include <QString>

#include <optional>

// One of the 19 sections of the main window's sidebar, with what the window
// needs to know about it: its title, its symbol, its group, its shortcut
// digit and whether it needs a connected iPhone or a backup.
class Seccion
{
public:
    // In declaration order, which fixes the shortcut digits.
    enum Caso {
        resumen,
        fotos,
        buscarFotos,
        copias,
        buscarTodo,
        personas,
        numeros,
        apps,
        contactos,
        claves,
        seguridad,
        familia,
        espacio,
        pantalla,
        control,
        limpieza,
        ajustes,
        ayuda,
        actualizar,
    };

    // A sidebar group: its heading and its sections in sidebar order, which
    // is not declaration order.
    struct Grupo
    {
        QString titulo;
        QList<Seccion> secciones;
    };

    constexpr Seccion(Caso caso) : valor(caso) {}

    constexpr Caso caso() const { return valor; }

    // The text shown in the sidebar; it also identifies the section.
    QString titulo() const;
    // Symbol name, drawn through the symbol table.
    QString icono() const;
    // "1" to "9" for the first nine sections, numbered in sidebar order;
    // none for the others.
    std::optional<QChar> atajo() const;
    bool necesitaElIPhone() const;
    // Its data is read from a backup.
    bool necesitaCopia() const;

    // The section whose title is exactly `titulo` (case and accents included).
    static std::optional<Seccion> desdeTitulo(const QString &titulo);
    // The 19 sections in declaration order.
    static const QList<Seccion> &todas();
    // The six groups in sidebar order; the first, with an empty heading,
    // holds only `resumen`.
    static const QList<Grupo> &grupos();

    friend constexpr bool operator==(Seccion a, Seccion b) { return a.valor == b.valor; }

private:
    Caso valor;
};

inline size_t qHash(Seccion s, size_t semilla = 0)
{
    return size_t(s.caso()) ^ semilla;
}
