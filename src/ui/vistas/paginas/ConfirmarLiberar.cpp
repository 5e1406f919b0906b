#include "ui/vistas/paginas/ConfirmarLiberar.h"

#include "core/Modelo.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/Confirmacion.h"
#include "ui/vistas/PresentadorHojas.h"

#include <QMessageBox>
#include <QPointer>

ConfirmarLiberar::ConfirmarLiberar(Modelo &m, Cerradura &cerradura, Avisar avisar, Mensaje mensaje,
                                   PresentadorHojas &presentador, QObject *padre)
    : QObject(padre), m(m), cerradura(cerradura), avisar(std::move(avisar))
{
    presentador.anadir({[this] { return this->m.confirmandoLiberar(); },
                        [this] { this->m.ponerConfirmandoLiberar(false); },
                        {},
                        [this, mensaje = std::move(mensaje)](QWidget *padre) -> QDialog * {
                            const std::optional<PlanLiberar> &plan = this->m.planLiberar();
                            return Confirmacion::crear(padre,
                                                       {titulo(plan ? plan->nombre : QString()), plan && mensaje ? mensaje(*plan) : QString(),
                                                        textoBorrar(), textoNoTocar(), true},
                                                       [this] { borrar(); });
                        }});
}

bool ConfirmarLiberar::avisarSiOtro(const QString &udid, const QString &nombre)
{
    const auto otro = m.otroIPhone(udid, nombre);
    if (otro && avisar)
        avisar(*otro);
    return otro.has_value();
}

void ConfirmarLiberar::borrar()
{
    if (!m.seleccionado())
        return;
    // The plan's iPhone, not whichever is selected at the tap: the question
    // was about that one.
    const std::optional<PlanLiberar> &plan = m.planLiberar();
    if (!plan || avisarSiOtro(plan->udid, plan->nombre))
        return;
    // Nothing is deleted while something else talks to the iPhone; better to
    // say so before asking for the password than after.
    if (m.tarea().enMarcha()) {
        if (avisar)
            avisar(Tarea::kYaHayAlgo);
        return;
    }
    // Runs up to the owner's prompt now and carries on by itself.
    borrarSiConfirma(plan->udid, plan->nombre);
}

QCoro::Task<> ConfirmarLiberar::borrarSiConfirma(QString udid, QString nombre)
{
    const QPointer<ConfirmarLiberar> yo(this);
    const bool confirmado = co_await Cerradura::confirmar(motivo());
    if (!yo || !confirmado)
        co_return;
    // The yes was for the iPhone shown when the button was pressed: if another
    // one is selected now, or the plan is not that iPhone's, nothing happens.
    if (avisarSiOtro(udid, nombre))
        co_return;
    const std::optional<PlanLiberar> &plan = m.planLiberar();
    if (!plan || plan->udid != udid)
        co_return;
    if (m.tarea().enMarcha()) {
        if (avisar)
            avisar(Tarea::kYaHayAlgo);
        co_return;
    }
    cerradura.marcarUso();
    m.confirmarLiberacion();
}
