/*
 * Lists the iPhone's camera roll and copies or deletes the photos marked in it, by launching
 * subcommands of the engine and turning the typed notices it sends back into counters, detail text
 * and log lines. Listing goes straight to lanzarOperacion. Copying and both kinds of deletion
 * share lanzarConLista, which puts the marked paths in a list file, passes that file's path to the
 * engine and holds on to it until the run closes. Their notice handlers also fill in the closing
 * sentence, and only when "fin" arrives.
 */
#include "tasks/Tarea.h"

#include "core/Formato.h"
#include "core/ListaParaMotor.h"
#include "tasks/LecturaAviso.h"

#include <memory>

using LecturaAviso::cierto;
using LecturaAviso::cifra;
using LecturaAviso::entero;
using LecturaAviso::texto;

namespace {

bool es(const Motor::Aviso &a, const char *tipo)
{
    return a.tipo == QLatin1String(tipo);
}

} // namespace

// Gives back the handle of the written list, or null when it could not be written; lanzarConLista
// turns null into a failed task.
std::shared_ptr<ListaParaMotor> Tarea::apuntarRutas(const QStringList &rutas)
{
    return ListaParaMotor::escribir(QStringLiteral("zurano-elegidas.txt"), rutas);
}

// The photos come back through `resultado`, not the return value, which only reports the launch. A
// list that desdeLista cannot read leaves the detail untouched and never reaches `resultado`.
bool Tarea::listarCarrete(const QString &udid, const QString &carpetaLocal, AlListar resultado)
{
    auto alAvisar = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (!es(a, "carrete"))
            return;
        const auto fotos = FotoDelCarrete::desdeLista(a.datos.value(QStringLiteral("lista")));
        if (!fotos)
            return;
        ponerDetalle(Formato::concuerda(fotos->size(), QStringLiteral("%n archivo en el carrete"),
                                        QStringLiteral("%n archivos en el carrete")));
        if (resultado)
            resultado(*fotos);
    };
    return lanzarOperacion({QStringLiteral("listar-carrete"), udid, carpetaLocal}, QStringLiteral("Leyendo el carrete"),
                           false, std::move(alAvisar), {QStringLiteral("carrete")});
}

// `destino` goes in twice: as the engine's argument after the list path, and as the result folder
// of the run.
bool Tarea::copiarElegidas(const QString &udid, const QStringList &rutas, const QString &destino, AlResumen resumen)
{
    auto alAvisar = [this](const Motor::Aviso &a, std::optional<QString> &frase) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            // Two separate figures: "hechos" moves the counter, while "copiados" only feeds the
            // text. With hechos 5 and copiados 3 the counter stands at 5 and the detail starts "3
            // copiadas · ".
            ponerHechos(entero(a, "hechos"));
            const qint64 copiadas = entero(a, "copiados");
            ponerDetalle(Formato::concuerda(copiadas, QStringLiteral("%n copiada · "), QStringLiteral("%n copiadas · "))
                         + texto(a, "fichero"));
        } else if (es(a, "fin")) {
            const qint64 n = entero(a, "copiados");
            ponerDetalle(
                Formato::concuerda(n, QStringLiteral("%n archivo copiado"), QStringLiteral("%n archivos copiados")));
            frase = Formato::concuerda(n, QStringLiteral("Copiado %n archivo al ordenador."),
                                       QStringLiteral("Copiados %n archivos al ordenador."));
        }
    };
    return lanzarConLista(QStringLiteral("copiar-elegidas"), udid, rutas, {destino},
                          QStringLiteral("Copiando lo que has marcado"), false, std::move(alAvisar), std::move(resumen),
                          destino);
}

// Besides the files, this deletion drops the Photos app's own list, which is why its success text
// asks for a restart. It is the one caller that passes `confirmado` as true.
bool Tarea::borrarElegidasDeVerdad(const QString &udid, const QStringList &rutas, AlResumen resumen)
{
    auto alAvisar = [this](const Motor::Aviso &a, std::optional<QString> &frase) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            // While deleting, the running count arrives under "copiados", the same key as in a
            // copy; "borrados" is read only from the "fin" notice.
            const qint64 borrados = entero(a, "copiados");
            ponerDetalle(Formato::concuerda(borrados, QStringLiteral("%n borrado · "), QStringLiteral("%n borrados · "))
                         + texto(a, "fichero"));
        } else if (es(a, "error")) {
            // An error goes to the log and does not settle the outcome: the figures in "fin"
            // decide that.
            apunta(texto(a, "motivo"));
        } else if (es(a, "fin")) {
            const qint64 borrados = entero(a, "borrados");
            const qint64 siguen = entero(a, "siguen_ahi");
            const qint64 quedan = entero(a, "quedan_en_carrete");
            const bool listaBorrada = cierto(a, "lista_borrada");
            apunta(Formato::concuerda(borrados, QStringLiteral("Borrado %n archivo."),
                                      QStringLiteral("Borrados %n archivos."))
                   + QLatin1Char(' ')
                   + Formato::concuerda(quedan, QStringLiteral("Queda %n foto en el carrete."),
                                        QStringLiteral("Quedan %n fotos en el carrete.")));
            // Both conditions are needed: with the files gone but the list still there, the
            // restart advice would be wrong. With borrados 8, siguen 2 and the list dropped, the
            // other branch says "He borrado 8 archivos, pero 2 siguen ahí."
            if (siguen == 0 && listaBorrada) {
                ponerDetalle(Formato::concuerda(quedan, QStringLiteral("Borrado · queda %n foto"),
                                                QStringLiteral("Borrado · quedan %n fotos")));
                // The article sits outside the counted phrase, so it has to follow the same
                // number: "la 1 foto que queda", "las 40 fotos que quedan".
                frase = QStringLiteral("Listo. He borrado lo que marcaste y he tirado la lista de la app Fotos.\n\n"
                                       "👉 REINICIA EL IPHONE. Al arrancar, la app Fotos se reconstruye con ")
                        + (quedan == 1 ? QStringLiteral("la ") : QStringLiteral("las "))
                        + Formato::concuerda(quedan, QStringLiteral("%n foto que queda; lo borrado no vuelve."),
                                             QStringLiteral("%n fotos que quedan; lo borrado no vuelve."));
            } else {
                ponerDetalle(QStringLiteral("Borrado incompleto"));
                QString t
                    = Formato::concuerda(borrados, QStringLiteral("He borrado %n archivo, pero "),
                                         QStringLiteral("He borrado %n archivos, pero "))
                      + Formato::concuerda(siguen, QStringLiteral("%n sigue ahí"), QStringLiteral("%n siguen ahí"));
                if (!listaBorrada)
                    t += QStringLiteral(" y no pude tirar la lista de la app Fotos");
                t += QStringLiteral(".\n\nDesbloquea el iPhone, cierra la app Fotos y prueba otra vez.");
                frase = t;
            }
        }
    };
    return lanzarConLista(QStringLiteral("borrar-elegidas-de-verdad"), udid, rutas, {},
                          QStringLiteral("Borrando lo que has marcado"), true, std::move(alAvisar), std::move(resumen));
}

// Deletes the files but leaves the Photos app's list alone, so the success text warns that old
// entries may still show there for a while.
bool Tarea::borrarElegidas(const QString &udid, const QStringList &rutas, AlResumen resumen)
{
    auto alAvisar = [this](const Motor::Aviso &a, std::optional<QString> &frase) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            // Reads back the total stored by the "total" notice, so that one has to come first:
            // after a total of 12, copiados 3 gives "Borradas 3 de 12".
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), QStringLiteral("Borrada %n de "),
                                            QStringLiteral("Borradas %n de "))
                         + cifra(deTotal()));
        } else if (es(a, "error")) {
            apunta(texto(a, "motivo"));
        } else if (es(a, "fin")) {
            const qint64 borrados = entero(a, "borrados");
            const qint64 siguen = entero(a, "siguen_ahi");
            // What is still on the iPhone decides between success and failure; `borrados` only
            // supplies the number in the text.
            if (siguen < 1) {
                ponerDetalle(Formato::concuerda(borrados, QStringLiteral("%n archivo borrado del iPhone"),
                                                QStringLiteral("%n archivos borrados del iPhone")));
                frase = Formato::concuerda(
                    borrados,
                    QStringLiteral(
                        "Borrado %n archivo del carrete. Comprobado: ya no está.\n\nLa app Fotos del iPhone puede "
                        "seguir enseñándola un rato: es una entrada vieja de su lista. Para que "
                        "desaparezca del todo hay que borrarla desde la propia app Fotos del teléfono."),
                    QStringLiteral(
                        "Borrados %n archivos del carrete. Comprobado: ya no están.\n\nLa app Fotos del iPhone puede "
                        "seguir enseñándolas un rato: son entradas viejas de su lista. Para que "
                        "desaparezcan del todo hay que borrarlas desde la propia app Fotos del teléfono."));
            } else {
                ponerDetalle(
                    Formato::concuerda(borrados, QStringLiteral("%n borrada, pero "),
                                       QStringLiteral("%n borradas, pero "))
                    + Formato::concuerda(siguen, QStringLiteral("%n sigue ahí"), QStringLiteral("%n siguen ahí")));
                frase = QStringLiteral("He borrado ") + cifra(borrados) + QStringLiteral(", pero ")
                        + Formato::concuerda(
                            siguen,
                            QStringLiteral(
                                "%n sigue en el iPhone. Puede que esté en uso: desbloquéalo y prueba otra vez."),
                            QStringLiteral(
                                "%n siguen en el iPhone. Puede que estén en uso: desbloquéalo y prueba otra vez."));
            }
        }
    };
    return lanzarConLista(QStringLiteral("borrar-elegidas"), udid, rutas, {}, QStringLiteral("Borrando lo que has marcado"),
                          false, std::move(alAvisar), std::move(resumen));
}

// Returns true only once the engine is launched. The arguments go in a fixed order: subcommand,
// udid, list path, then `despues`, so a copy ends with its destination and a deletion with the
// list path.
bool Tarea::lanzarConLista(const QString &subcomando, const QString &udid, const QStringList &rutas,
                           const QStringList &despues, const QString &titulo, bool confirmado,
                           std::function<void(const Motor::Aviso &, std::optional<QString> &resumen)> alAvisar,
                           AlResumen resumen, const std::optional<QString> &carpetaResultado)
{
    // Looked at before anything is written: a refusal leaves the running
    // task and its list exactly as they were.
    if (rechazarSiOcupada())
        return false;
    // The list holds one path per line, so a path with a line break inside would read as two, and
    // a deletion could then name a file nobody marked.
    if (!ListaParaMotor::unaPorLinea(rutas)) {
        fallarSinArrancar(titulo, kNombreConSalto);
        return false;
    }
    const auto lista = apuntarRutas(rutas);
    if (!lista) {
        fallarSinArrancar(titulo, QStringLiteral("No pude escribir la lista de lo que has marcado, así que no he empezado. "
                                                 "Mira si queda sitio en el disco."));
        return false;
    }
    const QStringList args = QStringList{subcomando, udid, lista->ruta()} + despues;
    // Each of them answers with its "fin".
    if (!lanzarConResumen(args, titulo, confirmado, std::move(alAvisar), {QStringLiteral("fin")}, std::move(resumen),
                          carpetaResultado))
        return false;
    // Has to follow the launch, because it ties the list to whichever run is current at that
    // moment.
    guardarHastaElFinal(lista);
    return true;
}

// Shows a task that never started as a finished, failed one. It overwrites the title, counters and
// log, so the caller must first make sure no task is running. The reason is logged after the log
// is emptied, or it would be wiped too.
void Tarea::fallarSinArrancar(const QString &titulo, const QString &motivo)
{
    ponerTitulo(titulo);
    ponerDetalle(QString());
    vaciarRegistro();
    ponerHechos(0);
    ponerDeTotal(0);
    ponerOculta(false);
    apunta(motivo);
    cerrar(false);
}

// Keeps `recurso` alive until the current run closes. With no run open it takes no hold, and the
// resource lives only as long as its other owners.
void Tarea::guardarHastaElFinal(std::shared_ptr<void> recurso)
{
    // Copied now because corridaActual may name another run by the time the signal comes.
    const Corrida corrida = corridaActual;
    if (corrida == 0)
        return;
    // Child of the task, so if the task is destroyed first, the watcher, its connection and the
    // resource go with it.
    auto *vigia = new QObject(this);
    // The extra shared_ptr is a box the lambda can empty: its captures are const, so a directly
    // captured pointer could not be reset.
    auto guardado = std::make_shared<std::shared_ptr<void>>(std::move(recurso));
    connect(this, &Tarea::corridaCerrada, vigia, [vigia, corrida, guardado](quint64 cerrada, bool) {
        if (cerrada != corrida)
            return;
        // Lets go of the resource at once, while the watcher waits for the event loop: deleting it
        // here would destroy the connection whose lambda is still running.
        guardado->reset();
        vigia->deleteLater();
    });
}
