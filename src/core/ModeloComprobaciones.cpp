#include "core/Modelo.h"

#include "core/Detector.h"
#include "core/Ejecutor.h"
#include "core/Herramientas.h"
#include "tasks/Tarea.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QSettings>
#include <QtConcurrent>

// The checks that follow every merge of a device reading: access to the
// iPhone, its battery health, whether it encrypts its backups, its network
// facts, the welcome sheet and the backup on plug-in. Every result carries the UDID it was read for and is
// dropped when another iPhone is selected by the time it arrives.

namespace {

const QString kAvisoAcceso =
    QStringLiteral("El iPhone no me deja entrar. Desbloquéalo y, si te lo pregunta, toca «Confiar».");

} // namespace

void Modelo::comprobarTrasBusqueda(const QList<Dispositivo> &leidos, const std::optional<QString> &elegido)
{
    const bool otraSeleccion = c.seleccionado && (!elegido || *elegido != c.seleccionado->id);
    // The network reading started here takes the task, and the backup on
    // plug-in then finds it busy: so it is for the first selection of an
    // iPhone. But a new selection also clears the facts read for the one
    // before, so an iPhone plugged in again would never get its backup: for
    // one whose facts were read already, the backup goes first and the facts
    // are read again once it is over.
    const bool copiaPrimero = otraSeleccion && conRedLeida.contains(c.seleccionado->id);

    olvidarAusentes(leidos);
    comprobarAcceso();
    if (!c.bateriaSalud)
        cargarSaludBateria();
    leerCifrado();
    if (c.seleccionado && !esConocido(c.seleccionado->id) && !c.iPhoneNuevo)
        ponerIPhoneNuevo(c.seleccionado);
    // The backup on plug-in goes by the age of this iPhone's backup, read
    // from its folder on a worker; where it goes first, the network reading
    // waits for it.
    const bool puedeCopiar = otraSeleccion && copiaAutomatica() && esConocido(c.seleccionado->id);
    const bool redDespues = copiaPrimero && puedeCopiar;
    if (!redDespues && !c.red && c.seleccionado)
        leerRed();
    // A task running now, the network reading this search has just started
    // included, stops the backup on plug-in, and the iPhone is considered
    // again only at a later change of selection: so the first selection
    // after the start makes no backup. Decided here, not once the age comes:
    // on a busy machine the reading may be over by then.
    if (!puedeCopiar || tareaUnica->enMarcha()) {
        mirarCopias({}, false);
        Q_EMIT busquedaTerminada();
        return;
    }
    // Until then a search after this one must not start the network
    // reading: on a busy machine the age comes late, and the backup would
    // find the task taken.
    copiaPorDecidir = true;
    mirarCopias([this, udid = c.seleccionado->id] {
        copiaPorDecidir = false;
        if (sigueElegido(udid)) {
            quizaCopiaAutomatica(*c.seleccionado);
            if (!c.red)
                leerRed();
        }
        Q_EMIT busquedaTerminada();
    }, false);
}

void Modelo::olvidarAusentes(const QList<Dispositivo> &leidos)
{
    QSet<QString> presentes;
    for (const Dispositivo &d : leidos)
        presentes.insert(d.id);
    yaAutoCopiados.intersect(presentes);
    redFallida.intersect(presentes);
}

void Modelo::comprobarAcceso()
{
    const auto pymobiledevice = Herramientas::pymobiledevice();
    if (!c.seleccionado || !pymobiledevice) {
        ponerAvisoAcceso(std::nullopt);
        return;
    }
    // A check takes up to 25 s; another one queued behind it every 15 s would
    // pile up in the thread pool.
    if (accesoEnCurso)
        return;
    accesoEnCurso = true;
    const QString udid = c.seleccionado->id;
    auto *vigia = new QFutureWatcher<QString>(this);
    connect(vigia, &QFutureWatcherBase::finished, this, [this, vigia, udid] {
        vigia->deleteLater();
        accesoEnCurso = false;
        if (!c.seleccionado || c.seleccionado->id != udid)
            return;
        if (vigia->result().contains(QLatin1String("/DCIM")))
            ponerAvisoAcceso(std::nullopt);
        else
            ponerAvisoAcceso(kAvisoAcceso);
    });
    vigia->setFuture(QtConcurrent::run(&Detector::hilos(), [ruta = *pymobiledevice, udid] {
        return Detector::enTurno([&] {
            return Ejecutor::rapido(ruta, {QStringLiteral("afc"), QStringLiteral("ls"), QStringLiteral("/DCIM"),
                                           QStringLiteral("--udid"), udid}, 25);
        });
    }));
}

void Modelo::cargarSaludBateria()
{
    if (!c.seleccionado || bateriaEnCurso)
        return;
    bateriaEnCurso = true;
    const QString udid = c.seleccionado->id;
    using Lectura = std::optional<Tarea::SaludBateria>;
    auto *vigia = new QFutureWatcher<Lectura>(this);
    connect(vigia, &QFutureWatcherBase::finished, this, [this, vigia, udid] {
        vigia->deleteLater();
        bateriaEnCurso = false;
        if (!c.seleccionado || c.seleccionado->id != udid)
            return;
        const Lectura l = vigia->result();
        ponerBateriaCiclos(l ? std::optional(l->ciclos) : std::nullopt);
        ponerBateriaSalud(l ? std::optional(l->salud) : std::nullopt);
        ponerBateriaGrados(l ? std::optional(l->grados) : std::nullopt);
    });
    vigia->setFuture(QtConcurrent::run(&Detector::hilos(), [udid] {
        return Detector::enTurno([&] { return Tarea::saludBateria(udid); });
    }));
}

// Once for each selection of an iPhone that answers: what it does changes
// only when someone switches encryption, here (which sets the fact itself)
// or elsewhere. One that did not (locked, not yet trusted, silent) is asked
// again at the next search and before a backup: until it says, whether its
// backups are encrypted is not known.
void Modelo::leerCifrado()
{
    if (!c.seleccionado || cifradoEnCurso || cifradoLeidoDe == c.seleccionado->id)
        return;
    cifradoEnCurso = true;
    const QString udid = c.seleccionado->id;
    cifradoLeidoDe = udid;
    auto *vigia = new QFutureWatcher<std::optional<bool>>(this);
    connect(vigia, &QFutureWatcherBase::finished, this, [this, vigia, udid] {
        vigia->deleteLater();
        cifradoEnCurso = false;
        const std::optional<bool> cifra = vigia->result();
        if (!cifra && cifradoLeidoDe == udid)
            cifradoLeidoDe.clear();
        if (sigueElegido(udid) && cifra)
            ponerCifraLasCopias(cifra);
    });
    vigia->setFuture(QtConcurrent::run(&Detector::hilos(), [udid] { return Detector::cifraLasCopias(udid); }));
}

void Modelo::leerRed()
{
    const QString udid = c.seleccionado->id;
    // A failed reading is not started again during this connection, or a phone
    // that never answers would add a failed task every 15 seconds.
    if (redFallida.contains(udid))
        return;
    // Started now it would only be refused, and the refusal would land in the
    // log of the run that is going. A backup being decided goes first: the
    // facts are read at a search after it.
    if (tareaUnica->enMarcha() || copiaPedida || copiaPorDecidir)
        return;
    const auto corrida = tareaUnica->mirarRed(udid, [yo = QPointer<Modelo>(this), udid](const InfoRed &info) {
        if (!yo)
            return;
        if (yo->lecturaRed && yo->lecturaRed->udid == udid)
            yo->lecturaRed->recibida = true;
        yo->conRedLeida.insert(udid);
        if (yo->c.seleccionado && yo->c.seleccionado->id == udid)
            yo->ponerRed(info);
    });
    if (!corrida) {
        // The engine is missing: the task has said so once.
        redFallida.insert(udid);
        return;
    }
    lecturaRed = LecturaRed{*corrida, udid, false};
}

void Modelo::alCerrarCorrida(quint64 corrida, bool bien)
{
    Q_UNUSED(bien)
    // A backup, a restore or an unpacking may have changed the folder.
    mirarCopias();
    if (!lecturaRed || lecturaRed->corrida != corrida)
        return;
    if (!lecturaRed->recibida)
        redFallida.insert(lecturaRed->udid);
    lecturaRed.reset();
}

QStringList Modelo::conocidos() const
{
    const QVariant v = QSettings().value(claveConocidos);
    // A list of one is written back as a bare text by the settings file.
    if (v.typeId() == QMetaType::QString) {
        const QString uno = v.toString();
        return uno.isEmpty() ? QStringList() : QStringList{uno};
    }
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList lista;
        for (const QVariant &e : v.toList()) {
            if (e.typeId() != QMetaType::QString)
                return {};
            lista << e.toString();
        }
        return lista;
    }
    return {};
}

bool Modelo::esConocido(const QString &udid) const
{
    return conocidos().contains(udid);
}

void Modelo::marcarConocido(const QString &udid)
{
    QStringList lista = conocidos();
    if (!lista.contains(udid)) {
        lista << udid;
        QSettings().setValue(claveConocidos, lista);
    }
    ponerIPhoneNuevo(std::nullopt);
}

bool Modelo::copiaAutomatica() const
{
    return QSettings().value(claveCopiaAuto, false).toBool();
}

void Modelo::ponerCopiaAutomatica(bool v)
{
    QSettings().setValue(claveCopiaAuto, v);
    Q_EMIT cambiado();
}

void Modelo::quizaCopiaAutomatica(const Dispositivo &nuevo)
{
    const QString udid = nuevo.id;
    if (!copiaAutomatica() || !esConocido(udid))
        return;
    if (tareaUnica->enMarcha() || yaAutoCopiados.contains(udid))
        return;
    yaAutoCopiados.insert(udid);
    const auto dias = diasDesdeLaCopia();
    if (dias && *dias < 1)
        return;
    empezarCopia(udid, carpetaCopias(), false);
}
