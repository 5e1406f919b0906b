#pragma once

#include "ui/Hoja.h"
#include "ui/Seccion.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QWidget>

#include <functional>

class VistaPrincipal;

// How the main window builds what it shows: one page per section and one view
// per sheet. Each feature adds its own in `deLaAplicacion`; a section without
// a page shows its header alone, and a sheet without a view opens nothing (its
// flag is put back at once).
struct Fabricas
{
    // The page of a section, built anew each time the section is shown. It
    // reads the model and the window's state through the window it is given.
    using Pagina = std::function<QWidget *(VistaPrincipal &ventana)>;
    // The content of a sheet. `cerrar` is the sheet's own closing action: it
    // closes the sheet, which puts its flag back. No view: nothing to show.
    using VistaHoja = std::function<QWidget *(VistaPrincipal &ventana, std::function<void()> cerrar)>;

    QHash<Seccion, Pagina> paginas;
    QMap<Hoja, VistaHoja> hojas;
    // Sections whose page is mainly a list or a grid that scrolls by itself:
    // it takes the whole height under the header, and the column around it
    // does not scroll as well. Every other page scrolls with the header.
    QSet<Seccion> llenan;

    // What the application shows.
    static Fabricas deLaAplicacion();
};
