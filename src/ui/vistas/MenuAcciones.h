#pragma once

#include "core/Informe.h"

#include <QList>
#include <QMenu>
#include <QPair>

#include <functional>
#include <optional>

class Cerradura;
class Modelo;

// The "Acciones" menu of the main window: quick access to the operations the
// pages also offer. Each item reads what it needs from the model when it is
// clicked and calls one operation; the operation does its own checks and
// reports through the task panel, the activity log or the report sheet.
// Items that act on an iPhone are greyed out while none is selected, and every
// item while the application is locked.
class MenuAcciones : public QMenu
{
    Q_OBJECT
public:
    // `avisar` shows a one-line notice in the window.
    MenuAcciones(Modelo &m, Cerradura &cerradura, std::function<void(const QString &)> avisar,
                 QWidget *padre = nullptr);

    // The item with this label, or none.
    QAction *accion(const QString &texto) const;

    // Sets which items can be used now; runs on every change of the model or
    // the lock, and as the menu opens.
    void actualizar();

private:
    enum class Requiere { nada, iPhone };

    QAction *anadir(const QString &texto, Requiere requiere, std::function<void()> hacer);
    // The selected iPhone's UDID at the moment of the click, or none.
    std::optional<QString> udid() const;
    void pedirInforme(void (Modelo::*operacion)(std::function<void(const Informe &)>));

    Modelo &m;
    Cerradura &cerradura;
    std::function<void(const QString &)> avisar;
    QList<QPair<QAction *, Requiere>> acciones;
};
