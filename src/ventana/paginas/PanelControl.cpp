/*
 * Offers a connected iPhone's tasks as grids of large buttons, and starts each one on the model's
 * shared task. Reading actions go straight to the task, while the sale and battery sheets open by
 * setting flags on the model. Restarting and powering off take a longer path: a button sets the
 * choice and a flag, the panel's own presenter shows a confirmation, actuar checks that nothing
 * else is running, and a coroutine waits for the owner's approval before the command is sent.
 * Closing the lock closes the panel's sheet.
 */
#include "ventana/paginas/PanelControl.h"

#include "core/Modelo.h"
#include "security/Venta.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/Confirmacion.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rejilla.h"

#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

// The model and the lock are kept by reference, so both must outlive the panel. The avisar
// callback may be empty and is tested before each call.
PanelControl::PanelControl(Modelo &m, Cerradura &cerradura, Avisar avisar, QWidget *padre)
    : QWidget(padre), m(m), cerradura(cerradura), avisar(std::move(avisar)), presentador(new PresentadorHojas(this))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(22);

    auto *mirar = new Rejilla(QStringLiteral("Mirar"));
    mirar->anadir(new BotonGrande(QStringLiteral("photo.artframe"), QStringLiteral("Mi fondo de pantalla"),
                                  QStringLiteral("Guardarlo en el ordenador"), [this] {
                                      // With no iPhone selected the click does nothing.
                                      if (const auto &s = this->m.seleccionado())
                                          this->m.tarea().traerFondoDePantalla(
                                              s->id, this->m.carpetaSalida() + QStringLiteral("/fondo-de-pantalla.png"));
                                  }));
    mirar->anadir(new BotonGrande(QStringLiteral("battery.100.bolt"), QStringLiteral("Salud de la batería"),
                                  QStringLiteral("Ciclos, capacidad y cómo va bajando"), [this] { mirarBateria(); }));
    mirar->anadir(new BotonGrande(QStringLiteral("doc.richtext"), QStringLiteral("Informe para PDF"),
                                  QStringLiteral("Bonito, para vender o guardar"), [this] {
                                      const auto &s = this->m.seleccionado();
                                      if (!s)
                                          return;
                                      // The callback carries its own copy of avisar, so the result
                                      // can still be reported if this panel has been destroyed by
                                      // the time the report ends.
                                      this->m.tarea().informeDeSalud(
                                          s->id, this->m.carpetaSalida() + QStringLiteral("/informe-del-iphone.html"),
                                          [avisar = this->avisar](const QString &resumen) {
                                              if (avisar)
                                                  avisar(resumen);
                                          });
                                  }));
    pila->addWidget(mirar);

    auto *vender = new Rejilla(QStringLiteral("Venderlo o regalarlo"));
    vender->anadir(new BotonGrande(QStringLiteral("tag"), QStringLiteral("Prepararlo para vender"),
                                   QStringLiteral("Los pasos, en orden, sin dejarte nada"), [this] {
                                       if (!this->m.seleccionado())
                                           return;
                                       // Cleared first, so the sheet waits for this answer.
                                       this->m.ponerParaVender(std::nullopt);
                                       this->m.ponerMotivoVenta(std::nullopt);
                                       // The main window's presenter watches this flag; the sale
                                       // sheet doesn't go through the presenter of this panel.
                                       this->m.ponerVerVender(true);
                                       Venta::comprobar(this->m);
                                   }));
    pila->addWidget(vender);

    auto *cuidado = new Rejilla(QStringLiteral("Con cuidado"));
    cuidado->anadir(new BotonGrande(QStringLiteral("arrow.clockwise.circle"), QStringLiteral("Reiniciar el iPhone"),
                                    QStringLiteral("Se apaga y vuelve solo"), true, [this] {
                                        // The choice is set before the flag, because the
                                        // confirmation takes its texts from esApagar when it is
                                        // built. In the reverse order it could open with the texts
                                        // of the previous choice.
                                        ponerApagar(false);
                                        ponerConfirmandoReinicio(true);
                                    }));
    cuidado->anadir(new BotonGrande(QStringLiteral("power"), QStringLiteral("Apagar el iPhone"),
                                    QStringLiteral("Tendrás que encenderlo a mano"), true, [this] {
                                        ponerApagar(true);
                                        ponerConfirmandoReinicio(true);
                                    }));
    pila->addWidget(cuidado);

    // The sheet follows confirmando: closing it sets the flag back to false, so a later click
    // changes the value again and can reopen it.
    presentador->anadir({[this] { return confirmando; },
                         [this] { ponerConfirmandoReinicio(false); },
                         {},
                         [this](QWidget *padre) -> QDialog * {
                             return Confirmacion::crear(
                                 padre, {titulo(esApagar), mensaje(esApagar), textoActuar(esApagar), textoDejarlo(), true},
                                 [this] { actuar(); });
                         }});

    // A change made while the panel is hidden isn't shown at once; showEvent repeats the check
    // when it comes into view.
    connect(this, &PanelControl::cambiado, this, [this] {
        if (isVisible())
            presentador->repasar();
    });
    connect(&cerradura, &Cerradura::cerrada, presentador, &PresentadorHojas::cerrarTodo);
    connect(&cerradura, &Cerradura::cambiado, this, [this] {
        if (this->cerradura.abierta() && presentador->suspendido())
            presentador->reanudar();
    });
    // A panel built while the lock is already closed gets no cerrada signal for it, so the same
    // step is taken here by hand.
    if (!cerradura.abierta())
        presentador->cerrarTodo();
}

PanelControl::~PanelControl()
{
    // Deleted here and not left to QObject's child cleanup, which runs after this class's members
    // are gone, while the presenter holds lambdas that read confirmando and emit cambiado.
    delete presentador;
}

void PanelControl::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    presentador->repasar();
}

void PanelControl::ponerConfirmandoReinicio(bool v)
{
    // Setting the same value again emits nothing, which also ends the loop when closing the sheet
    // calls back into this setter.
    if (confirmando == v)
        return;
    confirmando = v;
    Q_EMIT cambiado();
}

void PanelControl::ponerApagar(bool v)
{
    if (esApagar == v)
        return;
    esApagar = v;
    Q_EMIT cambiado();
}

// Runs two tasks in sequence, recording the measurement and then reading it back with its history,
// and opens the battery sheet at the end.
void PanelControl::mirarBateria()
{
    const auto &s = m.seleccionado();
    if (!s)
        return;
    m.cargarSaludBateria();
    // Copied because the callbacks run later, when the selection may have changed; both tasks must
    // refer to the same iPhone.
    const QString udid = s->id;
    const QString fichero = m.carpetaSalida() + QStringLiteral("/bateria.json");
    // The callbacks guard the model and don't touch the panel, so leaving this page midway doesn't
    // stop the sequence.
    const QPointer<Modelo> modelo(&m);
    // The measurement is written into the history first; the reading that
    // shows it starts when that run has ended, never while it runs.
    m.tarea().apuntarBateria(udid, fichero, [modelo, udid, fichero](const QString &) {
        if (!modelo)
            return;
        modelo->tarea().despues([modelo, udid, fichero] {
            if (!modelo)
                return;
            modelo->tarea().mirarBateria(udid, fichero, [modelo, udid](const DatosBateria &d, const std::optional<DatosBateria::Historial> &h) {
                // A reading of an iPhone that is no longer the selected one is not shown.
                if (!modelo || !modelo->seleccionado() || modelo->seleccionado()->id != udid)
                    return;
                // The data and history are stored before the flag is raised, so the sheet finds
                // both in place when it opens.
                modelo->ponerBateria(d);
                modelo->ponerBateriaHistorial(h);
                modelo->ponerVerBateria(true);
            });
        });
    });
}

void PanelControl::actuar()
{
    const auto &s = m.seleccionado();
    if (!s)
        return;
    // Checked before the prompt so that the owner isn't asked to approve something that can't
    // start.
    if (m.tarea().enMarcha()) {
        if (avisar)
            avisar(Tarea::kYaHayAlgo);
        return;
    }
    // Runs up to the owner's prompt now and carries on by itself.
    reiniciarSiConfirma(s->id, esApagar);
}

// Both arguments are taken by value, since the coroutine outlives the call that started it. The
// command therefore goes to the iPhone and the action that were confirmed, even if the selection
// or esApagar changes during the wait.
QCoro::Task<> PanelControl::reiniciarSiConfirma(QString udid, bool apagar)
{
    // The panel may be destroyed while the prompt is up, so yo is tested before any member is used
    // after the co_await.
    const QPointer<PanelControl> yo(this);
    const bool confirmado = co_await Cerradura::confirmar(motivo(apagar));
    if (!yo || !confirmado)
        co_return;
    // Repeated because the wait can be long: a task started while the prompt was showing would
    // pass the check in actuar but is caught here.
    if (m.tarea().enMarcha()) {
        if (avisar)
            avisar(Tarea::kYaHayAlgo);
        co_return;
    }
    cerradura.marcarUso();
    m.tarea().reiniciarIPhone(udid, apagar);
}

QString PanelControl::titulo(bool apagar)
{
    return apagar ? QStringLiteral("¿Apagar el iPhone?") : QStringLiteral("¿Reiniciar el iPhone?");
}

QString PanelControl::mensaje(bool apagar)
{
    return apagar ? QStringLiteral("El iPhone se apagará y tendrás que encenderlo tú con el botón.")
                  : QStringLiteral("El iPhone se reiniciará. Tarda un minuto en volver.");
}

QString PanelControl::textoActuar(bool apagar)
{
    return apagar ? QStringLiteral("Apagar") : QStringLiteral("Reiniciar");
}

// A phrase without capital or full stop, unlike the dialog texts, because it is handed to
// Cerradura::confirmar as the reason for asking.
QString PanelControl::motivo(bool apagar)
{
    return apagar ? QStringLiteral("apagar tu iPhone") : QStringLiteral("reiniciar tu iPhone");
}
