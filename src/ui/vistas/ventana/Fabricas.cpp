/*
 * Fills a table of functions that build the window's pages, keyed by Seccion, and its sheets,
 * keyed by Hoja. Nothing is built here: a page function runs when VistaPrincipal::construirPagina
 * looks it up, receives that window, and returns a new widget that the window puts in its own
 * layout and later deletes. Pages talk back through callbacks that call the window's setters, such
 * as ponerAviso and ponerVerApps. A section without an entry simply leaves the page area blank.
 */
#include "ui/vistas/ventana/Fabricas.h"

#include "core/Modelo.h"
#include "insight/vistas/VistaInforme.h"
#include "security/Venta.h"
#include "security/vistas/PanelSeguridad.h"
#include "security/vistas/VistaFamilia.h"
#include "security/vistas/VistaVender.h"
#include "ui/vistas/ajustes/InterruptorAlEnchufar.h"
#include "ui/vistas/ajustes/InterruptorAutomatico.h"
#include "ui/vistas/ajustes/PanelAjustes.h"
#include "ui/vistas/paginas/CajaCarpetaFotos.h"
#include "ui/vistas/paginas/PanelApps.h"
#include "ui/vistas/paginas/PanelControl.h"
#include "ui/vistas/paginas/PanelCopias.h"
#include "ui/vistas/paginas/PanelEspacio.h"
#include "ui/vistas/paginas/PanelFotos.h"
#include "ui/vistas/paginas/PanelResumen.h"
#include "ui/vistas/paginas/VistaClaveCifrado.h"
#include "ui/vistas/paginas/VistaResumen.h"
#include "ui/vistas/paginas/VistaBienvenida.h"
#include "ui/vistas/ventana/VistaPrincipal.h"

#include <QPointer>

Fabricas Fabricas::deLaAplicacion()
{
    Fabricas f;
    // Sheets that exist, for the pages whose tiles open them.
    const QSet<Hoja> hojas{Hoja::informe};
    // hojas is captured by value because this function's local is gone by the time the page is
    // built.
    f.paginas[Seccion::resumen] = [hojas](VistaPrincipal &v) {
        // The callbacks stay with the page, so they hold a QPointer, which turns null if the
        // window is destroyed first; each call checks it before using the window.
        QPointer<VistaPrincipal> w(&v);
        Modelo &m = v.modelo();
        // The last argument is a factory of its own: the password sheet is created when the panel
        // asks for it, with the closing callback the panel supplies. It captures the model by
        // reference, so the model must outlive the panel.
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
    f.paginas[Seccion::apps] = [](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        return new PanelApps(v.modelo(), [w](bool ver) { if (w) w->ponerVerApps(ver); },
                             [w](const QString &t) { if (w) w->ponerAviso(t); }, PanelApps::Hojas{});
    };
    f.paginas[Seccion::numeros] = [](VistaPrincipal &v) { return new VistaResumen(v.modelo()); };
    f.paginas[Seccion::copias] = [](VistaPrincipal &v) {
        // One callback serves both the panel and the automatic switch, so notices from either end
        // up in the same ponerAviso.
        auto avisar = [&v](const QString &t) { v.ponerAviso(t); };
        auto *p = new PanelCopias(v.modelo(), v.cerradura(), avisar);
        p->ponerInterruptores(new InterruptorAutomatico(v.modelo(), avisar), new InterruptorAlEnchufar(v.modelo()));
        return p;
    };
    f.paginas[Seccion::ajustes] = [](VistaPrincipal &v) {
        return new PanelAjustes(v.modelo(), v.cerradura(), [&v](const QString &t) { v.ponerAviso(t); },
                                new CajaCarpetaFotos(v.modelo()));
    };
    f.paginas[Seccion::seguridad] = [](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        return new PanelSeguridad(v.modelo(), [w](const QString &t) { if (w) w->ponerAviso(t); });
    };
    f.paginas[Seccion::familia] = [](VistaPrincipal &v) {
        QPointer<VistaPrincipal> w(&v);
        return new VistaFamilia(v.modelo(), [w](const QString &t) { if (w) w->ponerAviso(t); });
    };
    f.hojas[Hoja::vender] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        Modelo &m = v.modelo();
        auto *hoja = new VistaVender(m, m.paraVender(), std::move(cerrar), [&m] { Venta::comprobar(m); });
        // The connection below acts on later changes only, so the present state is set by hand
        // first.
        hoja->ponerEstado(m.paraVender(), m.motivoVenta());
        // Using the sheet as the connection's context ends the connection when the sheet is
        // destroyed, so the lambda cannot run with a dead pointer.
        QObject::connect(&m, &Modelo::cambiado, hoja, [hoja, &m] { hoja->ponerEstado(m.paraVender(), m.motivoVenta()); });
        return hoja;
    };
    f.hojas[Hoja::bienvenida] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        // Without a new iPhone the result is nullptr instead of a sheet, and cerrar is left
        // unmoved; the report sheet below follows the same rule.
        const auto d = v.modelo().iPhoneNuevo();
        return d ? new VistaBienvenida(*d, v.modelo(), std::move(cerrar)) : nullptr;
    };
    f.hojas[Hoja::informe] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        const auto &i = v.modelo().informe();
        return i ? new VistaInforme(*i, v.modelo(), std::move(cerrar)) : nullptr;
    };
    return f;
}
