/*
 * Ties a switch to a stored boolean preference in both directions, provided there is a tray to put
 * the icon in. Without one, the constructor disables the switch, replaces its caption and stops
 * before connecting anything. The tray question can be replaced through ponerHayBandeja, which has
 * to happen before construction because the answer is read there once.
 */
#include "ui/vistas/ajustes/IconoEnLaBarra.h"

#include "core/Preferencia.h"
#include "ui/vistas/ajustes/FilaInterruptor.h"
#include "ui/vistas/ajustes/Interruptor.h"

#include <QSystemTrayIcon>

namespace {

std::function<bool()> &preguntaBandeja()
{
    // Built on first use, so it is ready however early another static asks for it.
    static std::function<bool()> f;
    return f;
}

} // namespace

const QString IconoEnLaBarra::kSinBandeja
    = QStringLiteral("Este escritorio no tiene bandeja del sistema: no hay dónde poner el icono.");

void IconoEnLaBarra::ponerHayBandeja(std::function<bool()> pregunta)
{
    preguntaBandeja() = std::move(pregunta);
}

bool IconoEnLaBarra::hayBandeja()
{
    const auto &f = preguntaBandeja();
    return f ? f() : QSystemTrayIcon::isSystemTrayAvailable();
}

IconoEnLaBarra::IconoEnLaBarra(QWidget *padre)
    : CajaAjustes(6, padre)
    , preferencia(new Preferencia(clave(), false, this))
    , filaInterruptor(new FilaInterruptor(QStringLiteral("Icono en la barra de arriba"),
                                          QStringLiteral("Para copiar sin abrir la ventana")))
{
    anadir(filaInterruptor);
    if (!hayBandeja()) {
        // The setting is left as it is: on a desktop with a tray it comes back.
        filaInterruptor->ponerCallado(false);
        filaInterruptor->interruptor()->setEnabled(false);
        filaInterruptor->ponerPie(kSinBandeja);
        return;
    }
    filaInterruptor->ponerCallado(preferencia->activada());
    connect(filaInterruptor, &FilaInterruptor::conmutado, preferencia, [this](bool v) { preferencia->ponerValor(v); });
    // The silent setter keeps a change arriving from the preference from being written back to it.
    connect(preferencia, &Preferencia::cambiado, this, [this] { filaInterruptor->ponerCallado(preferencia->activada()); });
}

IconoEnLaBarra::~IconoEnLaBarra() = default;
