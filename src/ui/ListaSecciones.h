#pragma once

#include "ui/Seccion.h"

#include <QAbstractListModel>
#include <QModelIndex>

#include <optional>

// The sidebar's rows: `resumen` alone first, then each group's heading and
// its sections in sidebar order. Headings can be neither chosen nor focused.
// While no backup exists the sections that need one are marked as locked;
// they stay selectable. A backup not known (not read yet, or its status
// unreadable) locks nothing: only a known "none" does.
class ListaSecciones : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol {
        RolSeccion = Qt::UserRole + 1,   // int: Seccion::Caso; nothing on a heading
        RolEncabezado,                   // bool
        RolIcono,                        // symbol name
        RolBloqueada,                    // bool: needs a backup and none exists
        RolAtajo,                        // the shortcut as the platform writes it, or empty
    };

    explicit ListaSecciones(QObject *padre = nullptr);

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &indice) const override;

    bool hayCopia() const { return conCopia; }
    void ponerHayCopia(bool hay);

    QModelIndex indiceDe(Seccion seccion) const;
    std::optional<Seccion> seccionEn(const QModelIndex &indice) const;

    // Command with the section's digit, as the sidebar shows it and the
    // window binds it.
    static QString textoAtajo(Seccion seccion);

private:
    struct Fila
    {
        QString encabezado;              // non-empty on a heading row
        std::optional<Seccion> seccion;
    };

    QList<Fila> filas;
    bool conCopia = false;
};
