#include "core/Modelo.h"

#include "core/Detector.h"
#include "core/PrimerMarco.h"
#include "core/Migracion.h"
#include "tasks/Tarea.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

Modelo &Modelo::compartido()
{
    // Lives until the process ends; nothing is saved or stopped at quit.
    static Modelo *modelo = new Modelo;
    return *modelo;
}

Modelo::Modelo(QObject *padre)
    : QObject(padre)
    , tareaUnica(std::make_unique<Tarea>())
{
    Migracion::alArrancar();
    connect(tareaUnica.get(), &Tarea::cambiado, this, &Modelo::cambiado);
    connect(tareaUnica.get(), &Tarea::corridaCerrada, this, &Modelo::alCerrarCorrida);
    // The first frame already says it is looking; the look itself (a child
    // process per tool) starts once that frame is on screen.
    ponerBuscando(true);
    PrimerMarco::luego(this, [this] { refrescar(false); });
    // What the backup folder says is read on a worker from the start: the
    // first pages show it without waiting for the device search.
    mirarCopias();
    reloj.setInterval(kSegundosRefresco * 1000);
    connect(&reloj, &QTimer::timeout, this, &Modelo::tic);
    reloj.start();
}

Modelo::~Modelo() = default;

void Modelo::refrescar(bool silencioso)
{
    if (!silencioso) {
        ponerBuscando(true);
        // The person asked: a network reading that failed may be tried again.
        redFallida.clear();
    }
    buscar(c.seleccionado ? std::optional(c.seleccionado->id) : std::nullopt);
}

void Modelo::tic()
{
    if (tareaUnica->enMarcha())
        return;
    // An iPhone that does not answer holds the last search or its checks for
    // as long as their time-outs: another one now would only queue behind it.
    if (busquedaEnCurso || accesoEnCurso || bateriaEnCurso)
        return;
    buscar(c.seleccionado ? std::optional(c.seleccionado->id) : std::nullopt);
}

void Modelo::buscar(std::optional<QString> elegido)
{
    // One search at a time. One the person asks for while another goes runs
    // once that one has merged, so that what they plugged in since is seen.
    if (busquedaEnCurso) {
        otraBusquedaPedida = true;
        return;
    }
    busquedaEnCurso = true;
    auto *vigia = new QFutureWatcher<QList<Dispositivo>>(this);
    const quint64 eleccionAlEmpezar = elecciones;
    connect(vigia, &QFutureWatcherBase::finished, this, [this, vigia, elegido, eleccionAlEmpezar] {
        vigia->deleteLater();
        busquedaEnCurso = false;
        // A pick the user made while this search ran wins over the selection
        // the search started with.
        std::optional<QString> base = elegido;
        if (elecciones != eleccionAlEmpezar)
            base = c.seleccionado ? std::optional(c.seleccionado->id) : std::nullopt;
        fusionar(vigia->result(), base);
        if (otraBusquedaPedida) {
            otraBusquedaPedida = false;
            buscar(c.seleccionado ? std::optional(c.seleccionado->id) : std::nullopt);
        }
    });
    vigia->setFuture(QtConcurrent::run(&Detector::hilos(), [] {
        QList<Dispositivo> leidos;
        for (const QString &udid : Detector::conectados()) {
            if (auto d = Detector::leer(udid))
                leidos << *d;
        }
        return leidos;
    }));
}

void Modelo::fusionar(const QList<Dispositivo> &leidos, std::optional<QString> elegido)
{
    QList<Dispositivo> lista;
    lista.reserve(leidos.size());
    for (Dispositivo nuevo : leidos) {
        const auto previo = std::find_if(c.dispositivos.cbegin(), c.dispositivos.cend(),
                                         [&](const Dispositivo &d) { return d.id == nuevo.id; });
        if (previo != c.dispositivos.cend()) {
            if (!nuevo.bateria)
                nuevo.bateria = previo->bateria;
            if (!nuevo.libresBytes)
                nuevo.libresBytes = previo->libresBytes;
            if (!nuevo.totalBytes)
                nuevo.totalBytes = previo->totalBytes;
            if (nuevo.modeloCrudo == QLatin1String("desconocido"))
                nuevo.modeloCrudo = previo->modeloCrudo;
        }
        lista << nuevo;
    }
    cambiar(c.dispositivos, lista);
    ponerBuscando(false);

    auto leido = [&leidos](const QString &id) -> std::optional<Dispositivo> {
        for (const Dispositivo &d : leidos)
            if (d.id == id)
                return d;
        return std::nullopt;
    };
    if (elegido && leido(*elegido)) {
        seleccionar(leido(*elegido));
    } else if (c.seleccionado && leido(c.seleccionado->id)) {
        // Still connected: the selection stays as it was.
    } else {
        seleccionar(leidos.isEmpty() ? std::nullopt : std::optional(leidos.first()));
        ponerApps({});
    }

    // Its checks say when the search is over: the backup on plug-in waits
    // for the backup folder to be read.
    comprobarTrasBusqueda(leidos, elegido);
}

void Modelo::elegir(const QString &udid)
{
    for (const Dispositivo &d : c.dispositivos) {
        if (d.id == udid) {
            ++elecciones;
            redFallida.remove(udid);
            seleccionar(d);
            ponerApps({});
            ponerBateriaSalud(std::nullopt);
            mirarCopias();
            return;
        }
    }
}

void Modelo::seleccionar(std::optional<Dispositivo> nuevo)
{
    const bool otroIPhone = (c.seleccionado ? c.seleccionado->id : QString()) != (nuevo ? nuevo->id : QString());
    cambiar(c.seleccionado, std::move(nuevo));
    if (otroIPhone)
        olvidarDatosDelIPhone();
}

void Modelo::olvidarDatosDelIPhone()
{
    // Facts belong to the iPhone they were read from; none of them may show
    // beside another one.
    ++cargaApps;
    ponerCargandoApps(false);
    ponerApps({});
    ponerMotivoApps(std::nullopt);
    ponerAppsConTamano(false);
    ponerAvisoAcceso(std::nullopt);
    ponerBateriaCiclos(std::nullopt);
    ponerBateriaSalud(std::nullopt);
    ponerBateriaGrados(std::nullopt);
    ponerRed(std::nullopt);
    ponerBateria(std::nullopt);
    ponerCifraLasCopias(std::nullopt);
    cifradoLeidoDe.clear();
    ponerBateriaHistorial(DatosBateria::Historial());
    ponerParaVender(std::nullopt);
    ponerMotivoVenta(std::nullopt);
    ponerPlanLiberar(std::nullopt);
    ponerConfirmandoLiberar(false);
    ponerPermisos(std::nullopt);
    ponerDormidas({});
    ponerDormidasConTamanos(false);
    ponerDormidasSinDato(0);
    ponerDormidasUdid({});
}
