/*
 * Builds a fixed list of menu items and ties each to one call on the model or its task. anadir()
 * records what an item requires, actualizar() turns that into enabled or grey, and the handler
 * anadir() connects checks the same conditions again at the click. Every labelled item goes
 * through anadir(), so a new one gets both by naming its requirement. Paths and the iPhone's UDID
 * are read inside the handlers, not when the menu is built, so they are those of the moment.
 */
#include "ui/vistas/MenuAcciones.h"

#include "core/Modelo.h"
#include "core/Motor.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"

#include <QDir>
#include <QKeySequence>

namespace {

QString dentro(const QString &carpeta, const QString &nombre)
{
    // cleanPath() drops a doubled slash: the folder "/a/" and the name "b" make "/a/b", not
    // "/a//b".
    return QDir::cleanPath(carpeta + QLatin1Char('/') + nombre);
}

} // namespace

MenuAcciones::MenuAcciones(Modelo &modelo, Cerradura &c, std::function<void(const QString &)> aviso, QWidget *padre)
    : QMenu(QStringLiteral("Acciones"), padre), m(modelo), cerradura(c), avisar(std::move(aviso))
{
    // The handlers keep a reference to this task, so it has to last as long as the menu.
    Tarea &t = m.tarea();

    anadir(QStringLiteral("Copiar fotos y vídeos"), Requiere::iPhone, [this, &t] {
        // No iPhone, no call: `*u` is read only when there is one. The check in anadir() comes
        // first; this one also fetches the value.
        if (const auto u = udid())
            t.copiarFotosRapido(*u, m.carpetaFotos());
    });
    anadir(QStringLiteral("Hacer copia de seguridad"), Requiere::iPhone, [this] { m.pedirCopia(); });
    anadir(QStringLiteral("Sacar mis datos de la copia"), Requiere::iPhone, [this, &t] {
        if (const auto u = udid())
            t.sacarMisDatos(*u, m.carpetaCopias(), m.carpetaDatos());
    });
    addSeparator();

    anadir(QStringLiteral("Ordenar mis fotos por año y mes"), Requiere::nada, [this, &t] { t.ordenarFotos(m.carpetaFotos()); });
    anadir(QStringLiteral("Convertir fotos a JPG"), Requiere::nada, [this, &t] { t.convertirAJPG(m.carpetaFotos()); });
    anadir(QStringLiteral("Quitar la localización de las fotos"), Requiere::nada,
           [this, &t] { t.quitarLocalizacion(m.carpetaFotos()); });
    anadir(QStringLiteral("Mapa de mis fotos"), Requiere::nada, [this, &t] {
        const QString informes = dentro(m.carpetaBase(), QStringLiteral("Informes"));
        // The engine writes the map into this folder; it may not exist yet.
        QDir().mkpath(informes);
        t.hacerMapa(m.carpetaFotos(), dentro(informes, QStringLiteral("mapa.html")));
    });
    addSeparator();

    anadir(QStringLiteral("Revisar la seguridad del iPhone"), Requiere::iPhone, [this, &t] {
        // The review shows in the task panel and its log only.
        if (const auto u = udid())
            t.revisarSeguridad(*u, [](const RevisionSeguridad &) {});
    });
    anadir(QStringLiteral("Buscar programas espía"), Requiere::iPhone, [this, &t] {
        if (const auto u = udid())
            t.buscarEspias(*u, m.carpetaCopias(), dentro(m.carpetaBase(), QStringLiteral("Análisis de seguridad")));
    });
    anadir(QStringLiteral("Traer los iconos de las apps"), Requiere::iPhone, [this, &t] {
        if (const auto u = udid())
            t.traerIconos(*u, m.carpetaIconos());
    });
    addSeparator();

    // The three reports differ only in the model's method they name and in what they require;
    // pedirInforme() does the rest.
    anadir(QStringLiteral("Cómo está todo"), Requiere::iPhone, [this] { pedirInforme(&Modelo::informeDelMes); });
    anadir(QStringLiteral("Cuántas fotos hago"), Requiere::nada, [this] { pedirInforme(&Modelo::verEstadisticas); });
    anadir(QStringLiteral("Qué ocupa mi iPhone"), Requiere::iPhone, [this] { pedirInforme(&Modelo::verReparto); });
    addSeparator();

    anadir(QStringLiteral("Abrir mi carpeta"), Requiere::nada, [this] { m.abrirEnFinder(m.carpetaBase()); });
    QAction *buscar = anadir(QStringLiteral("Buscar el iPhone otra vez"), Requiere::nada, [this] { m.refrescar(false); });
    buscar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));

    // The greying depends on the model and on the lock, so a change in either redoes it; the
    // direct call below sets it before any signal.
    connect(&m, &Modelo::cambiado, this, &MenuAcciones::actualizar);
    connect(&cerradura, &Cerradura::cambiado, this, &MenuAcciones::actualizar);
    connect(this, &QMenu::aboutToShow, this, &MenuAcciones::actualizar);
    actualizar();
}

// Compares the whole label, accents included, and returns the first match.
QAction *MenuAcciones::accion(const QString &texto) const
{
    for (const auto &[a, requiere] : acciones)
        if (a->text() == texto)
            return a;
    return nullptr;
}

QAction *MenuAcciones::anadir(const QString &texto, Requiere requiere, std::function<void()> hacer)
{
    QAction *a = addAction(texto);
    acciones.append({a, requiere});
    connect(a, &QAction::triggered, this, [this, requiere, hacer = std::move(hacer)] {
        // A shortcut or a stale menu can still fire an item that should
        // not be usable now.
        if (!cerradura.abierta())
            return;
        if (requiere == Requiere::iPhone && !m.seleccionado())
            return;
        // Only a click that got past both checks is reported to the lock as use.
        cerradura.marcarUso();
        hacer();
    });
    return a;
}

void MenuAcciones::actualizar()
{
    const bool abierta = cerradura.abierta();
    const bool hayIPhone = m.seleccionado().has_value();
    for (const auto &[a, requiere] : std::as_const(acciones)) {
        bool usable = abierta;
        // Requiere::nada leaves the lock as the only condition.
        if (requiere == Requiere::iPhone)
            usable = usable && hayIPhone;
        a->setEnabled(usable);
    }
}

std::optional<QString> MenuAcciones::udid() const
{
    if (const auto &d = m.seleccionado())
        return d->id;
    return std::nullopt;
}

// `operacion` points to one of the model's report methods; comparing it shows which report was
// asked for, so informeDelMes skips the check for the engine.
void MenuAcciones::pedirInforme(void (Modelo::*operacion)(std::function<void(const Informe &)>))
{
    // The two readings of the engine need its own interpreter and script;
    // without them the model hands nothing back, and the click would seem lost.
    if ((operacion == &Modelo::verEstadisticas || operacion == &Modelo::verReparto)
        && (!Motor::python() || !Motor::guion())) {
        if (avisar)
            avisar(QStringLiteral("No encuentro el motor del iPhone dentro de la app."));
        return;
    }
    // The callback holds the model, not the menu, so it does not depend on the menu still being
    // there when the report arrives.
    Modelo *modelo = &m;
    // Storing the report is what opens the report sheet; a newer one replaces it.
    (m.*operacion)([modelo](const Informe &informe) { modelo->ponerInforme(informe); });
}
