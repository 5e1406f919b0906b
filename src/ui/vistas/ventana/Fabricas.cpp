#include "ui/vistas/ventana/Fabricas.h"

#include "core/Modelo.h"
#include "insight/vistas/VistaInforme.h"
#include "ui/vistas/ajustes/InterruptorAlEnchufar.h"
#include "ui/vistas/ajustes/InterruptorAutomatico.h"
#include "ui/vistas/ajustes/PanelAjustes.h"
#include "ui/vistas/paginas/PanelCopias.h"
#include "ui/vistas/paginas/VistaBienvenida.h"
#include "ui/vistas/ventana/VistaPrincipal.h"

Fabricas Fabricas::deLaAplicacion()
{
    Fabricas f;
    f.paginas[Seccion::copias] = [](VistaPrincipal &v) {
        auto avisar = [&v](const QString &t) { v.ponerAviso(t); };
        auto *p = new PanelCopias(v.modelo(), v.cerradura(), avisar);
        p->ponerInterruptores(new InterruptorAutomatico(v.modelo(), avisar), new InterruptorAlEnchufar(v.modelo()));
        return p;
    };
    f.paginas[Seccion::ajustes] = [](VistaPrincipal &v) {
        return new PanelAjustes(v.modelo(), v.cerradura(), [&v](const QString &t) { v.ponerAviso(t); }, nullptr);
    };
    f.hojas[Hoja::bienvenida] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        const auto d = v.modelo().iPhoneNuevo();
        return d ? new VistaBienvenida(*d, v.modelo(), std::move(cerrar)) : nullptr;
    };
    f.hojas[Hoja::informe] = [](VistaPrincipal &v, std::function<void()> cerrar) -> QWidget * {
        const auto &i = v.modelo().informe();
        return i ? new VistaInforme(*i, v.modelo(), std::move(cerrar)) : nullptr;
    };
    return f;
}
