#include "tasks/Tarea.h"

#include "core/Formato.h"
#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"
#include "platform/Entorno.h"
#include "platform/Escritorio.h"
#include "tasks/Desvelador.h"
#include "tasks/Diario.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr qsizetype kLineasDeRegistro = 400;

// What one engine run says, handed on in the order it was said, and only
// while the run is current. A step reserved for a notice whose payload is
// still being read holds back everything said after it, the ending included.
class EnOrden
{
public:
    struct Paso
    {
        std::function<void()> hacer;
        bool listo = true;
    };

    std::function<bool()> vigente;

    void poner(std::function<void()> hacer)
    {
        auto paso = std::make_shared<Paso>();
        paso->hacer = std::move(hacer);
        cola.append(std::move(paso));
        vaciar();
    }

    std::shared_ptr<Paso> reservar()
    {
        auto paso = std::make_shared<Paso>();
        paso->listo = false;
        cola.append(paso);
        return paso;
    }

    void vaciar()
    {
        if (vaciando)
            return;
        vaciando = true;
        while (!cola.isEmpty() && cola.first()->listo) {
            const auto paso = cola.takeFirst();
            if (vigente && !vigente()) {
                cola.clear();
                break;
            }
            if (paso->hacer)
                paso->hacer();
        }
        vaciando = false;
    }

private:
    QList<std::shared_ptr<Paso>> cola;
    bool vaciando = false;
};

} // namespace

const QString Tarea::kYaHayAlgo = QStringLiteral("Ya hay algo en marcha. Espera a que termine.");
const QString Tarea::kNombreConSalto = QStringLiteral(
    "Uno de los nombres marcados lleva un salto de línea y no se puede pasar al motor sin riesgo de tocar otro archivo, "
    "así que no he empezado. Desmárcalo y prueba otra vez.");
const QString Tarea::kSinMotor = QStringLiteral("No encuentro el motor del iPhone dentro de la app.");
const QString Tarea::kSinRespuesta =
    QStringLiteral("El motor del iPhone terminó sin dar su respuesta, así que no sé cómo ha ido.");
const QString Tarea::kFalloSinMotivo = QStringLiteral("El motor del iPhone dijo que no se pudo, sin decir por qué.");
const QString Tarea::kRespuestaIlegible =
    QStringLiteral("El motor del iPhone dio su respuesta en un archivo que no he podido leer, así que no sé cómo ha ido.");

Tarea::Tarea(QObject *padre)
    : QObject(padre)
    , copias(new Ejecutor(this))
    , motor(new Ejecutor(this))
    , desvela(new Desvelador(this))
{
}

Tarea::~Tarea() = default;

void Tarea::ponerTitulo(const QString &titulo)
{
    if (campos.titulo == titulo)
        return;
    campos.titulo = titulo;
    Q_EMIT cambiado();
}

void Tarea::ponerDetalle(const QString &detalle)
{
    const QString previo = campos.detalle;
    campos.detalle = detalle;
    if (campos.idActividad && !detalle.isEmpty() && detalle != previo)
        Diario::compartido().actualizar(*campos.idActividad, detalle);
    if (detalle != previo)
        Q_EMIT cambiado();
}

void Tarea::ponerEnMarcha(bool enMarcha)
{
    const bool previo = campos.enMarcha;
    campos.enMarcha = enMarcha;
    if (enMarcha && !previo) {
        const QString titulo = campos.titulo.isEmpty() ? QStringLiteral("Trabajando") : campos.titulo;
        campos.idActividad = Diario::compartido().empezar(titulo);
    }
    if (enMarcha != previo)
        Q_EMIT cambiado();
}

void Tarea::ponerHechos(qint64 hechos)
{
    if (campos.hechos == hechos)
        return;
    campos.hechos = hechos;
    Q_EMIT cambiado();
}

void Tarea::ponerDeTotal(qint64 deTotal)
{
    if (campos.deTotal == deTotal)
        return;
    campos.deTotal = deTotal;
    Q_EMIT cambiado();
}

void Tarea::ponerTerminadaBien(std::optional<bool> terminadaBien)
{
    if (campos.terminadaBien == terminadaBien)
        return;
    campos.terminadaBien = terminadaBien;
    Q_EMIT cambiado();
}

void Tarea::ponerCarpetaResultado(const std::optional<QString> &carpeta)
{
    if (campos.carpetaResultado == carpeta)
        return;
    campos.carpetaResultado = carpeta;
    Q_EMIT cambiado();
}

void Tarea::ponerInicio(const std::optional<QDateTime> &inicio)
{
    if (campos.inicio == inicio)
        return;
    campos.inicio = inicio;
    Q_EMIT cambiado();
}

void Tarea::ponerOculta(bool oculta)
{
    if (campos.oculta == oculta)
        return;
    campos.oculta = oculta;
    Q_EMIT cambiado();
}

void Tarea::vaciarRegistro()
{
    if (campos.registro.isEmpty())
        return;
    campos.registro.clear();
    Q_EMIT cambiado();
}

void Tarea::apunta(const QString &linea)
{
    campos.registro.append(linea);
    if (campos.registro.size() > kLineasDeRegistro)
        campos.registro.remove(0, campos.registro.size() - kLineasDeRegistro);
    Q_EMIT cambiado();
}

void Tarea::cerrar(bool bien)
{
    const Corrida cerrada = corridaActual;
    // Whatever the ended run still says from now on is not heard.
    corridaActual = 0;
    desvela->puedeDormir();
    // One change for both: a reader between the two would see a task neither
    // running nor finished, and the window would take the panel away.
    const bool cambia = campos.enMarcha || campos.terminadaBien != bien;
    campos.enMarcha = false;
    campos.terminadaBien = bien;
    if (cambia)
        Q_EMIT cambiado();
    if (campos.idActividad) {
        QString final = campos.detalle;
        if (final.isEmpty())
            final = bien ? QStringLiteral("Terminado") : QStringLiteral("No se completó");
        Diario::compartido().terminar(*campos.idActividad, bien, final, campos.carpetaResultado);
        campos.idActividad.reset();
    }
    if (cerrada != 0)
        Q_EMIT corridaCerrada(cerrada, bien);
    // What waited for this ending starts now; once one of them has started a
    // run, the rest wait for that run's ending in turn.
    while (!campos.enMarcha && !siguientes.isEmpty()) {
        const auto siguiente = siguientes.takeFirst();
        if (siguiente)
            siguiente();
    }
}

void Tarea::despues(std::function<void()> siguiente)
{
    if (!siguiente)
        return;
    if (campos.enMarcha)
        siguientes.append(std::move(siguiente));
    else
        siguiente();
}

void Tarea::cancelar()
{
    // The user wants the work to stop, not the next step to begin.
    siguientes.clear();
    cancelada = true;
    copias->cancelar();
    motor->cancelar();
    apunta(QStringLiteral("Cancelado por ti."));
    cerrar(false);
}

void Tarea::cerrarAviso()
{
    ponerOculta(true);
    ponerTerminadaBien(std::nullopt);
    ponerDetalle(QString());
    vaciarRegistro();
}

std::optional<int> Tarea::porcentaje() const
{
    if (campos.deTotal < 1)
        return std::nullopt;
    const double fraccion = double(std::min(campos.hechos, campos.deTotal)) / double(campos.deTotal);
    return int(std::trunc(fraccion * 100.0));
}

std::optional<QString> Tarea::tiempoRestante() const
{
    if (!campos.enMarcha || !campos.inicio)
        return std::nullopt;
    if (campos.deTotal <= 0 || campos.hechos <= 0)
        return std::nullopt;
    const double fraccion = double(campos.hechos) / double(campos.deTotal);
    if (!(fraccion > 0.02))
        return std::nullopt;
    const double transcurrido = double(campos.inicio->msecsTo(Entorno::ahora())) / 1000.0;
    if (!(transcurrido > 8.0))
        return std::nullopt;
    return enPalabras(transcurrido / fraccion - transcurrido);
}

QString Tarea::enPalabras(double segundos)
{
    if (!(segundos >= 45.0))
        return QStringLiteral("menos de un minuto");
    // Bounded so that the conversion to a whole number stays defined.
    const qint64 m = qint64(std::round(std::min(segundos / 60.0, 1e15)));
    if (m <= 59)
        return Formato::concuerda(m, "un minuto", "unos %n minutos");
    const qint64 h = m / 60;
    if (m % 60 != 0)
        return QStringLiteral("%1 h %2 min").arg(h).arg(m % 60);
    return Formato::concuerda(h, "una hora", "unas %n horas");
}

qint64 Tarea::contarFicheros(const QString &carpeta)
{
    // Without QDir::Hidden the walk neither lists hidden files nor enters
    // hidden folders; links are not regular files and are not followed.
    QDirIterator it(carpeta, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    qint64 cuenta = 0;
    while (it.hasNext()) {
        it.next();
        ++cuenta;
    }
    return cuenta;
}

bool Tarea::rechazarSiOcupada()
{
    if (!campos.enMarcha)
        return false;
    apunta(kYaHayAlgo);
    return true;
}

std::optional<Tarea::Corrida> Tarea::empezarCorrida(const Arranque &arranque)
{
    if (rechazarSiOcupada())
        return std::nullopt;

    ponerTitulo(arranque.titulo);
    // Set while no entry is open, so the activity entry starts with its own text.
    ponerDetalle(arranque.detalle);
    ponerCarpetaResultado(arranque.carpetaResultado);
    ponerInicio(arranque.conInicio ? std::optional(Entorno::ahora()) : std::nullopt);
    cancelada = false;
    if (arranque.desvelar)
        desvela->despierta();

    const Corrida corrida = ++ultimaCorrida;
    corridaActual = corrida;
    ponerEnMarcha(true);
    ponerTerminadaBien(std::nullopt);
    ponerOculta(false);
    if (arranque.contadoresACero) {
        ponerHechos(0);
        ponerDeTotal(0);
    }
    vaciarRegistro();
    return corrida;
}

bool Tarea::esActual(Corrida corrida) const
{
    return corrida != 0 && corrida == corridaActual;
}

Ejecutor::Linea Tarea::lineasDe(Corrida corrida, Ejecutor::Linea linea)
{
    return [yo = QPointer<Tarea>(this), corrida, linea = std::move(linea)](const QString &l) {
        if (yo && yo->esActual(corrida) && linea)
            linea(l);
    };
}

Ejecutor::Final Tarea::finalDe(Corrida corrida, Ejecutor::Final final)
{
    return [yo = QPointer<Tarea>(this), corrida, final = std::move(final)](int estado) {
        if (yo && yo->esActual(corrida) && final)
            final(estado);
    };
}

Tarea::AlTerminar Tarea::cierreComun()
{
    return [yo = QPointer<Tarea>(this)](int estado) {
        if (yo)
            yo->cerrar(estado == 0);
    };
}

bool Tarea::lanzarMotorPublico(const QStringList &args, const QString &titulo, bool confirmado,
                               AlAvisar alAvisar, AlTerminar alTerminar,
                               const QProcessEnvironment &entornoDeLaCorrida,
                               std::function<bool(const QString &)> callar, const QStringList &respuesta)
{
    return lanzarMotor(args, titulo, confirmado, std::move(alAvisar), std::move(alTerminar), entornoDeLaCorrida,
                       std::nullopt, std::move(callar), respuesta);
}

bool Tarea::lanzarMotor(const QStringList &args, const QString &titulo, bool confirmado, AlAvisar alAvisar,
                        AlTerminar alTerminar, const QProcessEnvironment &entornoDeLaCorrida,
                        const std::optional<QString> &carpetaResultado,
                        std::function<bool(const QString &)> callar, const QStringList &respuesta)
{
    if (rechazarSiOcupada())
        return false;

    const auto lanzamiento = Motor::lanzamiento();
    if (!lanzamiento) {
        // What the previous task left would read as this failure's; and a
        // result the user had dismissed must not hide this one.
        ponerTitulo(titulo);
        ponerDetalle(QString());
        vaciarRegistro();
        ponerHechos(0);
        ponerDeTotal(0);
        // The folder this run was for, which its caller may have made.
        ponerCarpetaResultado(carpetaResultado);
        ponerInicio(std::nullopt);
        ponerOculta(false);
        apunta(kSinMotor);
        cerrar(false);
        return false;
    }

    Arranque arranque;
    arranque.titulo = titulo;
    arranque.detalle = QStringLiteral("Conectando con el iPhone…");
    arranque.desvelar = true;
    arranque.carpetaResultado = carpetaResultado;
    const auto corrida = empezarCorrida(arranque);
    if (!corrida)
        return false;
    arrancarMotor(*corrida, *lanzamiento, args, confirmado, std::move(alAvisar), std::move(alTerminar),
                  entornoDeLaCorrida, std::move(callar), respuesta);
    return true;
}

void Tarea::arrancarMotor(Corrida corrida, const std::pair<QString, QStringList> &lanzamiento,
                          const QStringList &args, bool confirmado, AlAvisar alAvisar, AlTerminar alTerminar,
                          const QProcessEnvironment &entornoDeLaCorrida, std::function<bool(const QString &)> callar,
                          const QStringList &respuesta)
{
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    for (const QString &clave : entornoDeLaCorrida.keys())
        entorno.insert(clave, entornoDeLaCorrida.value(clave));
    // Without confirmation the engine only plans: the variable must be absent,
    // whatever the application's own environment holds.
    entorno.remove(QStringLiteral("CONFIRMADO"));
    if (confirmado)
        entorno.insert(QStringLiteral("CONFIRMADO"), QStringLiteral("SI"));
    motor->entornoExtra = entorno;

    const QStringList argumentos = lanzamiento.second + args;
    auto orden = std::make_shared<EnOrden>();
    orden->vigente = [yo = QPointer<Tarea>(this), corrida] { return yo && yo->esActual(corrida); };
    // What the run has heard of its answer, in the order it was said.
    struct Oido
    {
        bool respondio = false;
        bool ilegible = false;
        bool error = false;
        QString motivo;   // the engine's own reason, from its last "error"
    };
    auto oido = std::make_shared<Oido>();
    auto avisar = std::make_shared<AlAvisar>([oido, respuesta, alAvisar = std::move(alAvisar)](const Motor::Aviso &a) {
        if (respuesta.contains(a.tipo))
            oido->respondio = true;
        else if (a.tipo == QLatin1String("error")) {
            oido->error = true;
            oido->motivo = a.texto(QStringLiteral("motivo")).value_or(QString()).trimmed();
        }
        if (alAvisar)
            alAvisar(a);
    });
    auto alLinea = [this, orden, avisar, oido, callar = std::move(callar)](const QString &l) {
        std::optional<QString> fichero;
        auto aviso = Motor::interpretarLinea(l, fichero);
        if (!aviso) {
            if (!l.isEmpty() && !(callar && callar(l)))
                orden->poner([this, l] { apunta(l); });
            return;
        }
        if (!fichero) {
            orden->poner([avisar, a = *aviso] {
                if (*avisar)
                    (*avisar)(a);
            });
            return;
        }
        // A payload file can be as large as the person's data: it is read on
        // a worker, and what the engine said after it waits its turn.
        auto paso = orden->reservar();
        // A notice whose payload cannot be read is no answer: handed on, it
        // would read as an empty list or a zero.
        SegundoPlano::correr(
            this,
            [a = *aviso, f = *fichero]() mutable {
                const bool leido = Motor::completar(a, f);
                return std::pair{a, leido};
            },
            [orden, paso, avisar, oido](const std::pair<Motor::Aviso, bool> &leida) {
                paso->hacer = [avisar, oido, leida] {
                    if (!leida.second) {
                        oido->ilegible = true;
                        return;
                    }
                    if (*avisar)
                        (*avisar)(leida.first);
                };
                paso->listo = true;
                orden->vaciar();
            });
    };
    auto alFinal = [this, orden, oido, hayRespuesta = !respuesta.isEmpty(),
                    alTerminar = std::move(alTerminar)](int estado) {
        orden->poner([this, oido, hayRespuesta, alTerminar, estado] {
            int final = estado;
            if (hayRespuesta && !oido->respondio) {
                // Never "Terminado" under the opening text: the detail, which
                // the activity entry keeps, says what went wrong.
                const QString motivo = !oido->motivo.isEmpty() ? oido->motivo
                                       : oido->error           ? kFalloSinMotivo
                                       : oido->ilegible        ? kRespuestaIlegible
                                                               : kSinRespuesta;
                ponerDetalle(motivo);
                // A run that failed by its status keeps the engine's own last
                // words last in the log, where pages look for the reason.
                if (final == 0) {
                    if (motivo != oido->motivo)
                        apunta(motivo);
                    final = kEstadoSinRespuesta;
                }
            }
            if (alTerminar)
                alTerminar(final);
        });
    };
    motor->lanzar(lanzamiento.first, argumentos, lineasDe(corrida, std::move(alLinea)),
                  finalDe(corrida, std::move(alFinal)));
}

bool Tarea::lanzarOperacion(const QStringList &args, const QString &titulo, bool confirmado, AlAvisar alAvisar,
                            const QStringList &respuesta, const std::optional<QString> &carpetaResultado)
{
    return lanzarMotor(args, titulo, confirmado, std::move(alAvisar), cierreComun(), {}, carpetaResultado, {},
                       respuesta);
}

bool Tarea::lanzarConResumen(const QStringList &args, const QString &titulo, bool confirmado,
                             std::function<void(const Motor::Aviso &, std::optional<QString> &resumen)> alAvisar,
                             const QStringList &respuesta, AlResumen resumen,
                             const std::optional<QString> &carpetaResultado)
{
    auto frase = std::make_shared<std::optional<QString>>();
    auto avisos = [frase, alAvisar = std::move(alAvisar)](const Motor::Aviso &a) {
        if (alAvisar)
            alAvisar(a, *frase);
    };
    auto alTerminar = [this, frase, resumen = std::move(resumen)](int estado) {
        if (estado == 0 && *frase && resumen)
            resumen(**frase);
        cerrar(estado == 0);
    };
    return lanzarMotor(args, titulo, confirmado, std::move(avisos), std::move(alTerminar), {}, carpetaResultado, {},
                       respuesta);
}

void Tarea::abrirLoEscrito(const QString &fichero)
{
    // The engine may have left a link in place of the page; whatever it points
    // at outside the folder is not opened with the desktop's default program.
    const auto real = RutaSegura::ficheroDentroDe(fichero, QFileInfo(fichero).absolutePath());
    if (!real) {
        apunta(QStringLiteral("No abro ") + QFileInfo(fichero).fileName()
               + QStringLiteral(": no está donde debía."));
        return;
    }
    Escritorio::actual().abrir(QUrl::fromLocalFile(*real));
}
