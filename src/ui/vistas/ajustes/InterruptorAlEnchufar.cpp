/*
 * Connects one switch to the model's automatic-copy setting: flipping it writes the setting, and
 * showing the page reads it back.
 */
#include "ui/vistas/ajustes/InterruptorAlEnchufar.h"

#include "core/Modelo.h"
#include "ui/vistas/ajustes/FilaInterruptor.h"
#include "ui/vistas/ajustes/Interruptor.h"

#include <QShowEvent>

InterruptorAlEnchufar::InterruptorAlEnchufar(Modelo &modelo, QWidget *padre)
    : CajaAjustes(8, padre)
    , m(modelo)
    , filaInterruptor(new FilaInterruptor(
          QStringLiteral("Copia en cuanto lo enchufo"),
          QStringLiteral("Al conectar el iPhone, si la última copia tiene más de un día, empieza una sola. "
                         "Necesita la app abierta y el iPhone desbloqueado.")))
{
    anadir(filaInterruptor);
    connect(filaInterruptor, &FilaInterruptor::conmutado, this, [this](bool v) { m.ponerCopiaAutomatica(v); });
}

// The constructor does not read the setting, so the first show is what puts the switch in place.
// setChecked is not silenced: when the position changes, conmutado hands the value just read back
// to the model.
void InterruptorAlEnchufar::showEvent(QShowEvent *evento)
{
    CajaAjustes::showEvent(evento);
    // Shown again after another page: the stored value may have changed meanwhile.
    if (!evento->spontaneous())
        filaInterruptor->interruptor()->setChecked(m.copiaAutomatica());
}
