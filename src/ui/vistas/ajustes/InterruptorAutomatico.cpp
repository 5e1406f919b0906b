/*
 * Carries out slow on/off requests away from the interface thread and shows their outcome.
 * alConmutar collects the request's data, disables the switch and queues the work on the shared
 * Cola; a watcher then brings the result back to the interface thread, where the switch is
 * corrected and released. A page created while work is pending waits for vacia instead and reads
 * the state afresh. Separately, model changes refresh the line with the age of the last copy
 * through a short timer.
 */
#include "ui/vistas/ajustes/InterruptorAutomatico.h"

#include "core/Modelo.h"
#include "tasks/Automatico.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/ajustes/FilaInterruptor.h"
#include "ui/vistas/ajustes/Interruptor.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// Every switch of the weekly backup shares one worker, so that an enable and a
// disable asked from two pages never run at once and end in the order asked.
class Cola : public QObject
{
    Q_OBJECT
public:
    static Cola &una()
    {
        static Cola *c = [] {
            auto *nueva = new Cola;
            // As a child of the application object, the queue goes when the application does, and
            // its pool's destructor waits for running work.
            nueva->setParent(QCoreApplication::instance());
            return nueva;
        }();
        return *c;
    }

    QThreadPool hilos;
    // Changed in alConmutar and in the watcher's handler, both on the interface thread, so it
    // needs no lock.
    int pendientes = 0;

Q_SIGNALS:
    void vacia();

private:
    Cola() { hilos.setMaxThreadCount(1); }
};

} // namespace

InterruptorAutomatico::InterruptorAutomatico(Modelo &modelo, std::function<void(const QString &)> avisar, QWidget *padre)
    : CajaAjustes(8, padre)
    , m(modelo)
    , avisar(std::move(avisar))
    , filaInterruptor(new FilaInterruptor(titulo(), QStringLiteral("Cada semana, sola, cuando el iPhone esté conectado")))
    , espera(new IndicadorEspera(16))
    , linea(new QLabel)
{
    linea->setObjectName(QStringLiteral("ultimaCopia"));
    linea->setTextFormat(Qt::PlainText);
    linea->setFont(Letra::pequena());
    QPalette p = linea->palette();
    p.setColor(QPalette::WindowText, Colores::textoSecundario());
    linea->setPalette(p);

    anadir(filaInterruptor);
    anadir(linea);
    anadir(espera);
    espera->hide();

    pronto.setSingleShot(true);
    pronto.setInterval(100);
    connect(&pronto, &QTimer::timeout, this, &InterruptorAutomatico::repasarLinea);
    // The timer is not restarted while it runs: a burst of changes ends in one refresh 100 ms
    // after its first, and a steady stream cannot postpone it.
    connect(&m, &Modelo::cambiado, this, [this] {
        if (!pronto.isActive())
            pronto.start();
    });
    repasarLinea();

    // A change asked from another page may still be under way: its outcome is
    // where this switch starts.
    if (Cola::una().pendientes > 0) {
        esperandoCola = true;
        ponerOcupado(true);
        connect(&Cola::una(), &Cola::vacia, this, &InterruptorAutomatico::alTerminarCola, Qt::SingleShotConnection);
    } else {
        filaInterruptor->ponerCallado(Automatico::activa());
    }
    connect(filaInterruptor, &FilaInterruptor::conmutado, this, &InterruptorAutomatico::alConmutar);
}

bool InterruptorAutomatico::encendido() const
{
    return filaInterruptor->encendido();
}

bool InterruptorAutomatico::ocupado() const
{
    return !filaInterruptor->interruptor()->isEnabled();
}

QString InterruptorAutomatico::lineaCopia() const
{
    // isHidden reports the line's own flag, so this also works while the page itself is not on
    // screen.
    return linea->isHidden() ? QString() : linea->text();
}

void InterruptorAutomatico::repasarLinea()
{
    const auto texto = Automatico::lineaUltimaCopia(m.diasDesdeLaCopia());
    linea->setText(texto.value_or(QString()));
    linea->setVisible(texto.has_value());
}

void InterruptorAutomatico::ponerOcupado(bool ocupado)
{
    filaInterruptor->interruptor()->setEnabled(!ocupado);
    espera->setVisible(ocupado);
}

void InterruptorAutomatico::alConmutar(bool encender)
{
    // What the change is for is taken now, as the person sees it.
    std::optional<QString> udid;
    if (m.seleccionado())
        udid = m.seleccionado()->id;
    const QString destino = m.carpetaCopias();

    ponerOcupado(true);
    Cola &cola = Cola::una();
    ++cola.pendientes;
    QPointer<InterruptorAutomatico> yo(this);
    // The lambda holds copies, so the worker touches neither the widget nor the model.
    const auto trabajo = QtConcurrent::run(&cola.hilos, [encender, udid, destino] {
        return Automatico::conmutar(encender, udid, destino);
    });
    // Owned by the queue and not by the switch, so pendientes still goes down when the page has
    // been destroyed meanwhile.
    auto *vigia = new QFutureWatcher<Automatico::Cambio>(&cola);
    connect(vigia, &QFutureWatcherBase::finished, &cola, [vigia, yo, &cola] {
        vigia->deleteLater();
        const Automatico::Cambio cambio = vigia->result();
        --cola.pendientes;
        if (yo) {
            // The removal after a failure is already done: the switch only
            // shows where it ended.
            yo->filaInterruptor->ponerCallado(cambio.encendido);
            yo->ponerOcupado(false);
            if (cambio.aviso && yo->avisar)
                yo->avisar(*cambio.aviso);
            Q_EMIT yo->terminado();
        }
        // With two requests queued, the first to finish leaves 1 and stays quiet; the second
        // reaches 0 and wakes the waiting pages.
        if (cola.pendientes == 0)
            Q_EMIT cola.vacia();
    });
    // Set after connecting, so that finished cannot be missed however fast the work ends.
    vigia->setFuture(trabajo);
}

void InterruptorAutomatico::alTerminarCola()
{
    esperandoCola = false;
    filaInterruptor->ponerCallado(Automatico::activa());
    ponerOcupado(false);
    Q_EMIT terminado();
}

#include "InterruptorAutomatico.moc"
