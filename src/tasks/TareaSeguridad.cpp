/*
 * Asks the engine about an iPhone's security, its locator and whether it can be sold, and removes
 * a profile from it. Each answer becomes a detail line and a typed result for the caller. The
 * review and the profile removal go through lanzarOperacion; the other three share lanzarLectura,
 * which waits for one type of notice, closes the task itself and tells alAcabar how the run ended.
 * Its lambdas share one small state, because the answer, the engine's end and the task's closing
 * arrive at different moments.
 */
#include "tasks/Tarea.h"

#include "core/Formato.h"
#include "tasks/LecturaAviso.h"

#include <QPointer>

#include <algorithm>
#include <memory>

using LecturaAviso::cifra;

bool Tarea::revisarSeguridad(const QString &udid, std::function<void(const RevisionSeguridad &)> resultado)
{
    auto alAvisar = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (a.tipo != QLatin1String("seguridad"))
            return;
        const RevisionSeguridad revision = RevisionSeguridad::desdeAviso(a);
        // The verdict rests on avisos alone: three profiles and no warnings still log that nothing
        // odd was seen, and the profiles are merely counted in the detail line.
        if (revision.avisos.isEmpty()) {
            apunta(QStringLiteral("No he visto nada raro."));
            ponerDetalle(Formato::concuerda(revision.perfiles.size(), "%n perfil, que no es sospechoso",
                                            "%n perfiles, ninguno sospechoso"));
        } else {
            apunta(Formato::concuerda(revision.avisos.size(), "Hay %n cosa que conviene mirar.",
                                      "Hay %n cosas que conviene mirar."));
            for (const QString &aviso : revision.avisos)
                apunta(QStringLiteral("• ") + aviso);
            ponerDetalle(Formato::concuerda(revision.avisos.size(), "%n aviso", "%n avisos"));
        }
        // Called after the log and the detail line are written, so a callback that looks at the
        // task finds this review's texts.
        if (resultado)
            resultado(revision);
    };
    return lanzarOperacion({QStringLiteral("seguridad"), udid}, QStringLiteral("Revisando la seguridad del iPhone"), false,
                           std::move(alAvisar), {QStringLiteral("seguridad")});
}

bool Tarea::quitarPerfil(const QString &udid, const QString &nombre,
                         std::function<void(bool quitado, const QString &frase)> resumen)
{
    // nombre is captured by value, since a notice may come when the caller's string is gone.
    // resumen hears of either ending: true on "fin", or false with the engine's reason, for which
    // a fixed sentence is the fallback.
    auto alAvisar = [this, nombre, resumen = std::move(resumen)](const Motor::Aviso &a) {
        if (a.tipo == QLatin1String("fin")) {
            ponerDetalle(QStringLiteral("Perfil quitado"));
            if (resumen)
                resumen(true, QStringLiteral("Perfil «") + nombre + QStringLiteral("» quitado del iPhone."));
        } else if (a.tipo == QLatin1String("error")) {
            ponerDetalle(QStringLiteral("No se pudo"));
            if (resumen)
                resumen(false, LecturaAviso::texto(a, "motivo", QStringLiteral("No se pudo quitar el perfil.")));
        }
    };
    // The name goes whole as one argument, spaces and all.
    return lanzarOperacion({QStringLiteral("quitar-perfil"), udid, nombre}, QStringLiteral("Quitando el perfil"), false,
                           std::move(alAvisar), {QStringLiteral("fin")});
}

bool Tarea::testLocalizador(const QString &udid, std::function<void(const QList<PuntoLocalizador> &)> resultado,
                            AlAcabarLectura alAcabar)
{
    auto alRespuesta = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        const auto puntos = PuntoLocalizador::listaDesde(a);
        // A notice of the right type that holds no readable list returns false, so lanzarLectura
        // does not take it for the answer.
        if (!puntos)
            return false;
        // Three good points out of four read "3/4 bien". A poor result such as 0/4 is still a
        // valid answer and returns true.
        const auto bien = std::count_if(puntos->cbegin(), puntos->cend(), [](const PuntoLocalizador &p) { return p.bien; });
        ponerDetalle(cifra(bien) + QLatin1Char('/') + cifra(puntos->size()) + QStringLiteral(" bien"));
        if (resultado)
            resultado(*puntos);
        return true;
    };
    return lanzarLectura({QStringLiteral("test-localizador"), udid}, QStringLiteral("Probando el localizador"),
                         QStringLiteral("test_localizador"), std::move(alRespuesta), std::move(alAcabar));
}

bool Tarea::chequeoSeguridad(const QString &udid, const QString &carpetaCopias,
                             std::function<void(const ChequeoSeguridad &)> resultado, AlAcabarLectura alAcabar)
{
    auto alRespuesta = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        // desdeAviso gives an object and not an optional, so here a notice of the expected type is
        // enough to count as the answer.
        const ChequeoSeguridad chequeo = ChequeoSeguridad::desdeAviso(a);
        ponerDetalle(QStringLiteral("Nota: ") + cifra(chequeo.nota) + QStringLiteral("/100"));
        if (resultado)
            resultado(chequeo);
        return true;
    };
    // The UDID serves twice, as the phone to ask and as the name of its folder under
    // carpetaCopias. Whether that folder exists is not checked here.
    return lanzarLectura({QStringLiteral("chequeo-seguridad"), udid, carpetaCopias + QLatin1Char('/') + udid},
                         QStringLiteral("Revisando la seguridad"), QStringLiteral("chequeo_seguridad"),
                         std::move(alRespuesta), std::move(alAcabar));
}

bool Tarea::mirarSiSePuedeVender(const QString &udid, std::function<void(const EstadoParaVender &)> resultado,
                                 AlAcabarLectura alAcabar)
{
    auto alRespuesta = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        const EstadoParaVender estado = EstadoParaVender::desdeAviso(a);
        ponerDetalle(estado.bloqueado ? QStringLiteral("Bloqueado por «Buscar mi iPhone»") : QStringLiteral("Listo para borrar"));
        if (resultado)
            resultado(estado);
        // True says that the reading arrived, not that the phone can be sold: a locked iPhone is a
        // complete answer too.
        return true;
    };
    return lanzarLectura({QStringLiteral("estado-venta"), udid}, QStringLiteral("Comprobando el iPhone"),
                         QStringLiteral("estado_venta"), std::move(alRespuesta), std::move(alAcabar));
}

// alRespuesta decides by its return value whether a notice of type tipo counts as the answer. When
// this method returns false, nothing was started and alAcabar is not called.
bool Tarea::lanzarLectura(const QStringList &args, const QString &titulo, const QString &tipo,
                          std::function<bool(const Motor::Aviso &)> alRespuesta, AlAcabarLectura alAcabar)
{
    struct Estado
    {
        // Goes from false to true and never back, so a later unreadable notice does not undo an
        // answer already received.
        bool respuesta = false;
        // The last error the engine gave, or the fixed sentence set at its end. It can be filled
        // even when an answer came.
        QString motivo;
    };
    auto estado = std::make_shared<Estado>();

    auto alAvisar = [estado, tipo, alRespuesta = std::move(alRespuesta)](const Motor::Aviso &a) {
        if (a.tipo == tipo) {
            if (alRespuesta && alRespuesta(a))
                estado->respuesta = true;
        } else if (a.tipo == QLatin1String("error")) {
            estado->motivo = LecturaAviso::texto(a, "motivo");
        }
    };
    // The engine may end after the task has been destroyed; the QPointer is then null and nothing
    // is touched.
    auto alTerminar = [yo = QPointer<Tarea>(this), estado](int salida) {
        if (!yo)
            return;
        if (!estado->respuesta) {
            // Filled in before cerrar, because the handler for the task's closing reads this same
            // motivo.
            if (estado->motivo.isEmpty())
                estado->motivo = QStringLiteral("El iPhone no dio la respuesta.");
            // Kept as the closing text of the task and of its activity entry.
            yo->ponerDetalle(estado->motivo);
        }
        // Exit code 0 without an answer is a failure, and so is an answer followed by another
        // code. alAcabar is given respuesta alone, so in the second case it still hears true.
        yo->cerrar(salida == 0 && estado->respuesta);
    };

    // The order matters: || stops at the first true, so a busy task is turned away before the
    // callbacks are moved and the engine launched.
    if (rechazarSiOcupada() || !lanzarMotorPublico(args, titulo, false, std::move(alAvisar), std::move(alTerminar)))
        return false;

    // Heard from the task's own ending, so that a cancel, which no longer
    // listens to the engine, ends the wait as well.
    const Corrida corrida = corridaActual;
    // The handler needs its own connection to cut it, but that exists only once connect returns.
    // It therefore captures this pointer while empty, and the assignment fills it.
    auto conexion = std::make_shared<QMetaObject::Connection>();
    *conexion = connect(this, &Tarea::corridaCerrada, this,
                        [corrida, conexion, estado, alAcabar = std::move(alAcabar)](quint64 cerrada, bool) {
                            // The signal carries the number of the run that closed; another run's
                            // ending must not be taken for this one's.
                            if (cerrada != corrida)
                                return;
                            // Cut before alAcabar is called, so if that starts another reading,
                            // this handler is no longer listening.
                            QObject::disconnect(*conexion);
                            if (!alAcabar)
                                return;
                            // With neither an answer nor a reason, the run was stopped before
                            // alTerminar could fill motivo, as after a cancel, and the fixed
                            // sentence says so.
                            alAcabar(estado->respuesta, estado->respuesta || !estado->motivo.isEmpty()
                                                            ? estado->motivo
                                                            : QStringLiteral("Se paró antes de la respuesta."));
                        });
    return true;
}
