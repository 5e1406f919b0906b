/*
 * Builds the four tiles of the apps section and turns each press into work on the model or its
 * task. Results do not come back to the page: they are left in the model, whose flags and the
 * verApps callback bring up the sheets. The search for unopened apps is the longest path, since it
 * may first wait for a run that fetches the icons, and its answer counts only if the same iPhone
 * is still selected.
 */
#include "ui/vistas/paginas/PanelApps.h"

#include "core/Modelo.h"
#include "platform/Escritorio.h"
#include "tasks/Tarea.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/Rejilla.h"

#include <QVBoxLayout>

#include <algorithm>
#include <limits>

const QString PanelApps::kPrimeroAbre = QStringLiteral("Primero abre «Ver mis apps» para que las lea.");

// The two callbacks may be empty and are checked before each call. The entries of hojas switch off
// only the tiles that need a sheet; the other two stay enabled.
PanelApps::PanelApps(Modelo &modelo, std::function<void(bool)> alVerApps, std::function<void(const QString &)> avisarAlUsuario,
                     Hojas hojas, QWidget *padre)
    : QWidget(padre), m(modelo), verApps(std::move(alVerApps)), avisar(std::move(avisarAlUsuario))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    auto *rejilla = new Rejilla;

    auto *ver = new BotonGrande(QStringLiteral("square.grid.2x2"), QStringLiteral("Ver mis apps"),
                                QStringLiteral("Buscar, medir y desinstalar"), [this] { verMisApps(); });
    ver->setEnabled(hojas.apps);
    rejilla->anadir(ver);
    rejilla->anadir(new BotonGrande(QStringLiteral("photo.artframe"), QStringLiteral("Traer los iconos"),
                                    QStringLiteral("Para verlas con su dibujo"), [this] { traerIconos(); }));
    auto *dormidas = new BotonGrande(QStringLiteral("moon.zzz"), QStringLiteral("Apps que no abres"),
                                     QStringLiteral("Cuáles llevan meses dormidas"), [this] { buscarDormidas(); });
    dormidas->setEnabled(hojas.dormidas);
    rejilla->anadir(dormidas);
    rejilla->anadir(new BotonGrande(QStringLiteral("list.bullet.rectangle"), QStringLiteral("Guardar la lista"),
                                    QStringLiteral("Por si cambias de móvil"), [this] { guardarLista(); }));
    pila->addWidget(rejilla);
    pila->addStretch();
}

// Looks the tile up by its exact title and gives null when none has it.
BotonGrande *PanelApps::boton(const QString &titulo) const
{
    const auto botones = findChildren<BotonGrande *>();
    for (BotonGrande *b : botones) {
        if (b->titulo() == titulo)
            return b;
    }
    return nullptr;
}

void PanelApps::verMisApps()
{
    if (verApps)
        verApps(true);
    // A list already read is not read again here; the sheet can do it.
    if (m.apps().isEmpty())
        m.cargarApps(false);
}

void PanelApps::traerIconos()
{
    if (!m.seleccionado())
        return;
    m.tarea().traerIconos(m.seleccionado()->id, m.carpetaIconos());
}

void PanelApps::buscarDormidas()
{
    if (!m.seleccionado())
        return;
    const QString udid = m.seleccionado()->id;
    const QString copias = m.carpetaCopias();
    // The search and its answer capture the model and copies of the values, not the page, so they
    // do not depend on the page still being there when they run.
    Modelo *modelo = &m;

    auto buscar = [modelo, udid, copias] {
        modelo->tarea().buscarAppsDormidas(udid, copias, [modelo, udid](const QList<AppDormida> &apps, bool conTamanos,
                                                                        qint64 sinDato) {
            // What was read of one iPhone is not shown as another's.
            if (!modelo->seleccionado() || modelo->seleccionado()->id != udid)
                return;
            modelo->ponerDormidas(apps);
            modelo->ponerDormidasConTamanos(conTamanos);
            // The model keeps an int: a negative count becomes 0 and one above 2147483647 stays at
            // that limit instead of wrapping round.
            modelo->ponerDormidasSinDato(int(std::clamp<qint64>(sinDato, 0, std::numeric_limits<int>::max())));
            modelo->ponerDormidasUdid(udid);
            // Raised last, once the list, its details and its iPhone are in the model, so that
            // whatever opens on this flag finds them complete.
            modelo->ponerVerDormidas(true);
        });
    };

    // The sheet shows the apps with their icons: fetch them first when there
    // are none. One run at a time, so the search follows the icons' run
    // from its ending, whatever that ending was.
    if (!m.hayIconos() && m.tarea().traerIconos(udid, m.carpetaIconos())) {
        // Reached only when the icons' run did start. The search is handed over rather than
        // called, because the task is busy until that run ends.
        m.tarea().despues(std::move(buscar));
        return;
    }
    // The icons are already there, or their run could not start; the search does not depend on
    // them and goes ahead.
    buscar();
}

void PanelApps::guardarLista()
{
    // No file means there was no list to save, and the notice tells the user how to get one read.
    const auto fichero = m.guardarListaApps();
    if (fichero) {
        Escritorio::actual().mostrarEnCarpeta(*fichero);
        return;
    }
    if (avisar)
        avisar(kPrimeroAbre);
}
