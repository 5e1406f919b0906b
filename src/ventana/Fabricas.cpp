/*
 * Fills the tables from which the main window builds its section pages and sheets. Each entry is a
 * closure that runs only when VistaPrincipal or its sheets ask for that view, so filling the
 * tables creates no widget. A closure takes the model and the lock from the window it is given and
 * passes callbacks for what the view must ask of the window, such as showing a message. Views are
 * returned without a parent, and the caller gives them their place: a page becomes a child when
 * construirPagina inserts it in the layout. A sheet also receives its closing action, and returns
 * null when the model has nothing for it.
 */
#include "ventana/Fabricas.h"

#include "backupdata/passwords/vistas/VistaContrasenas.h"
#include "backupdata/vistas/VistaBuscadorGlobal.h"
#include "backupdata/vistas/VistaMisDatos.h"
#include "contacts/vistas/PanelContactos.h"
#include "core/Modelo.h"
#include "insight/EstadoDormidas.h"
#include "insight/vistas/VistaApps.h"
#include "insight/vistas/VistaAppsDormidas.h"
#include "insight/vistas/VistaBateria.h"
#include "insight/vistas/VistaInforme.h"
#include "insight/vistas/VistaPantalla.h"
#include "insight/vistas/VistaPermisos.h"
#include "photoanalysis/vistas/VistaCaras.h"
#include "photoanalysis/vistas/VistaFotosInteligentes.h"
#include "photos/vistas/PanelLimpieza.h"
#include "security/Venta.h"
#include "security/vistas/PanelSeguridad.h"
#include "security/vistas/VistaFamilia.h"
#include "security/vistas/VistaVender.h"
#include "ui/vistas/ajustes/InterruptorAlEnchufar.h"
#include "ui/vistas/ajustes/InterruptorAutomatico.h"
#include "ui/vistas/ajustes/PanelAjustes.h"
#include "ui/vistas/paginas/CajaCarpetaFotos.h"
#include "ui/vistas/paginas/PanelApps.h"
#include "ui/vistas/paginas/PanelCopias.h"
#include "ui/vistas/paginas/PanelEspacio.h"
#include "ui/vistas/paginas/PanelResumen.h"
#include "ui/vistas/paginas/VistaBienvenida.h"
#include "ui/vistas/paginas/VistaClaveCifrado.h"
#include "ui/vistas/paginas/VistaResumen.h"
#include "updates/Actualizador.h"
#include "updates/vistas/VistaActualizar.h"
#include "updates/vistas/VistaAyudaLegal.h"
#include "ventana/VistaPrincipal.h"
#include "ventana/paginas/PanelControl.h"
#include "ventana/paginas/PanelFotos.h"

#include <QPointer>

Fabricas Fabricas::deLaAplicacion()
{
    Fabricas f;
    // Sheets that exist, for the pages whose tiles open them.
    const QSet<Hoja> hojas{Hoja::apps, Hoja::informe, Hoja::dormidas, Hoja::bateria, Hoja::permisos};
    // The set of sheets is captured by value because the local one is gone once this function
    // returns, long before a page is built.
    f.paginas[Seccion::resumen] = [hojas](VistaPrincipal &v) {
        // The pointer turns null when the window is destroyed, so a callback that the page fires
        // late does nothing instead of reaching a dead window.
        QPointer<VistaPrincipal> w(&v);
        Modelo &m = v.modelo();
        return new PanelResumen(
            m, v.cerradura(), [w](const QString &t) { if (w) w->ponerAviso(t); },
            [w] { if (w) w->ponerVerApps(true); }, hojas,
            [&m](std::function<void(bool)> alCerrar) { return new VistaClaveCifrado(m, std::move(alCerrar)); });
    };
    f.paginas[Seccion::espacio] = [hojas](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        return new PanelEspacio(v.modelo(), v.cerradura(), [w](const QString &t) { if (w) w->ponerAviso(t); }, hojas);
    };
    f.paginas[Seccion::control] = [](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        return new PanelControl(v.modelo(), v.cerradura(), [w](const QString &t) { if (w) w->ponerAviso(t); });
    };
    f.paginas[Seccion::fotos] = [](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        return new PanelFotos(v.modelo(), [w](const QString &t) { if (w) w->ponerAviso(t); });
    };
    f.paginas[Seccion::limpieza] = [](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        return new PanelLimpieza(v.modelo(), v.cerradura(), [w](const QString &t) { if (w) w->ponerAviso(t); });
    };
    f.paginas[Seccion::apps] = [](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        // The page passes the flag itself, so the same callback can open the apps sheet or close
        // it; ponerVerApps ignores a value that is already set.
        return new PanelApps(v.modelo(), [w](bool ver) { if (w) w->ponerVerApps(ver); },
                             [w](const QString &t) { if (w) w->ponerAviso(t); }, PanelApps::Hojas{true, true});
    };
    f.paginas[Seccion::pantalla] = [](VistaPrincipal &v) { return new VistaPantalla(v.modelo()); };
    f.paginas[Seccion::buscarFotos] = [](VistaPrincipal &v) {
        return new VistaFotosInteligentes(v.modelo(), v.cerradura());
    };
    f.paginas[Seccion::claves] = [](VistaPrincipal &v) { return new VistaContrasenas(v.modelo(), v.cerradura()); };
    f.paginas[Seccion::buscarTodo] = [](VistaPrincipal &v) { return new VistaBuscadorGlobal(v.modelo()); };
    f.paginas[Seccion::personas] = [](VistaPrincipal &v) { return new VistaCaras(v.modelo(), v.cerradura()); };
    f.paginas[Seccion::numeros] = [](VistaPrincipal &v) { return new VistaResumen(v.modelo()); };
    f.paginas[Seccion::copias] = [](VistaPrincipal &v) {
        auto avisar = [&v](const QString &t) { v.ponerAviso(t); };
        auto *p = new PanelCopias(v.modelo(), v.cerradura(), avisar);
        // The two switches are made here and handed to the panel before it is returned, so they
        // are in it by the time the window shows the page. Only the first can raise messages,
        // through the same callback as the panel.
        p->ponerInterruptores(new InterruptorAutomatico(v.modelo(), avisar), new InterruptorAlEnchufar(v.modelo()));
        return p;
    };
    f.paginas[Seccion::ajustes] = [](VistaPrincipal &v) {
        return new PanelAjustes(v.modelo(), v.cerradura(), [&v](const QString &t) { v.ponerAviso(t); },
                                new CajaCarpetaFotos(v.modelo()));
    };
    f.paginas[Seccion::contactos] = [](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        return new PanelContactos(v.modelo(), [w](const QString &t) { if (w) w->ponerAviso(t); });
    };
    f.paginas[Seccion::ayuda] = [](VistaPrincipal &) { return new VistaAyudaLegal; };
    // The shared updater is the one the window's strip uses and the one it starts checking after
    // its first paint, so page and strip follow a single state.
    f.paginas[Seccion::actualizar] = [](VistaPrincipal &) { return new VistaActualizar(Actualizador::compartido()); };
    f.paginas[Seccion::seguridad] = [](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        return new PanelSeguridad(v.modelo(), [w](const QString &t) { if (w) w->ponerAviso(t); });
    };
    f.paginas[Seccion::familia] = [](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        return new VistaFamilia(v.modelo(), [w](const QString &t) { if (w) w->ponerAviso(t); });
    };
    // Read by construirPagina to share out the height. For contactos the page gets stretch 1 and
    // the closing spacer 0; for fotos, not listed, the page gets 0 and the spacer 1. A page that
    // scrolls by itself but is left out of this set would not be stretched to the foot of the
    // column.
    f.llenan = {Seccion::contactos, Seccion::buscarTodo, Seccion::personas, Seccion::buscarFotos};
    f.hojas[Hoja::vender] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        Modelo &m = v.modelo();
        auto *hoja = new VistaVender(m, m.paraVender(), std::move(cerrar), [&m] { Venta::comprobar(m); });
        // Set by hand the first time, since the connection below only brings later changes of the
        // model.
        hoja->ponerEstado(m.paraVender(), m.motivoVenta());
        // With the sheet as context object the connection ends when the sheet is destroyed;
        // without it, the next change of the model would call into a deleted widget.
        QObject::connect(&m, &Modelo::cambiado, hoja, [hoja, &m] { hoja->ponerEstado(m.paraVender(), m.motivoVenta()); });
        return hoja;
    };
    f.hojas[Hoja::bienvenida] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        // Tested and dereferenced from a single reading of the model, so the view gets the same
        // value that was checked. With no new iPhone there is no view, and the closing action is
        // not moved.
        const auto d = v.modelo().iPhoneNuevo();
        return d ? new VistaBienvenida(*d, v.modelo(), std::move(cerrar)) : nullptr;
    };
    f.hojas[Hoja::informe] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        const auto &i = v.modelo().informe();
        return i ? new VistaInforme(*i, v.modelo(), std::move(cerrar)) : nullptr;
    };
    f.hojas[Hoja::apps] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        // Takes the model as a whole rather than one optional value, so unlike the report it has a
        // view whatever the model holds.
        return new VistaApps(v.modelo(), v.cerradura(), std::move(cerrar));
    };
    f.hojas[Hoja::dormidas] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        const Modelo &m = v.modelo();
        // Made anew from the model's current readings each time the sheet opens, so one opening
        // does not inherit the state of the last.
        auto *estado = new EstadoDormidas(m.dormidas(), m.dormidasConTamanos(), m.dormidasSinDato(), m.dormidasUdid());
        return new VistaAppsDormidas(v.modelo(), v.cerradura(), estado, std::move(cerrar));
    };
    f.hojas[Hoja::bateria] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        const auto &d = v.modelo().bateria();
        // The history is read only once a battery reading exists; without one the sheet does not
        // open.
        return d ? new VistaBateria(*d, v.modelo().bateriaHistorial(), std::move(cerrar)) : nullptr;
    };
    f.hojas[Hoja::permisos] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        const auto &p = v.modelo().permisos();
        return p ? new VistaPermisos(*p, v.modelo(), std::move(cerrar)) : nullptr;
    };
    f.hojas[Hoja::misDatos] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        return new VistaMisDatos(v.modelo(), v.cerradura(), std::move(cerrar));
    };
    return f;
}
