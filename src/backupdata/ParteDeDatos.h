#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One part of the "Mis datos" folder as the engine's inventory describes it:
// a file or a folder, what it is called for the person and how much it holds.
// Lists of parts are keyed by `ruta`.
struct ParteDeDatos
{
    QString ruta;          // canonical path, inside the device's data folder
    QString nombre;
    QString explicacion;
    qint64 bytes = 0;
    int ficheros = 0;
    int cuantos = 0;
    QString unidad;
    bool esCarpeta = false;

    bool operator==(const ParteDeDatos &otra) const = default;

    // The symbol shown for the part; it depends on the name alone.
    QString icono() const;

    // One element of the notice's "partes"; none without a text "ruta" and
    // "nombre". Keys of another type take their defaults.
    static std::optional<ParteDeDatos> desdeJson(const QJsonObject &o);
};

// The answer of one reading of the inventory.
struct InventarioDatos
{
    QList<ParteDeDatos> partes;   // in the engine's order
    qint64 total = 0;
    // Set when the reading gave no answer (no interpreter or script, or an
    // engine that said nothing usable): the sentence the window shows in
    // place of a list, which is then no word on what the folder holds.
    std::optional<QString> fallo;

    // Why the list is unknown when the engine's output holds no inventory.
    static const QString kSinRespuesta;

    // The last "inventario_datos" notice of the engine's output whose
    // "partes" holds objects only; without one, a failure. Every part's path
    // is resolved (links and "..") and kept only when it lies strictly
    // inside the canonical `carpeta`: the engine's word alone never sends a
    // deletion, an opening or a copy elsewhere. Touches the disk: never on
    // the GUI thread.
    static InventarioDatos leer(const QString &salida, const QString &carpeta);
};
