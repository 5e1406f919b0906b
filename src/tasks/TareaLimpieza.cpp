/*
 * Takes stock of what is saved on the computer and deletes parts of it, brings the camera roll out
 * of a backup, and counts or deletes the iPhone's photos. The inventory runs in the background and
 * answers through its callback alone; the engine runs use lambdas that turn notices into counters,
 * detail line and log. Runs started with lanzarConResumen also fill frase, the closing sentence
 * for the summary, while those started with lanzarOperacion have none. The parts an inventory
 * finds can be passed on for deletion, where they are checked against the base folder again.
 */
#include "tasks/Tarea.h"

#include "core/Ejecutor.h"
#include "core/Formato.h"
#include "core/SegundoPlano.h"
#include "tasks/LecturaAviso.h"

#include <QFileInfo>
#include <QPointer>

using LecturaAviso::cierto;
using LecturaAviso::cifra;
using LecturaAviso::entero;
using LecturaAviso::texto;

namespace {

// tipo must be a null-terminated Latin-1 literal.
bool es(const Motor::Aviso &a, const char *tipo)
{
    // The literal is wrapped without being copied, so the comparison builds no QString.
    return a.tipo == QLatin1String(tipo);
}

// The inventory walks the person's folders; past this the engine is stopped
// and what it said so far is read.
constexpr double kSegundosInventario = 180;

// What a whole deletion left behind ("quedan 2 fotos y 1 miniatura"); the
// verb agrees with the nearer count.
QString quedanFotosYMiniaturas(qint64 fotos, qint64 minis, const QString &dondeFotos = {})
{
    // dondeFotos lands between the two counts and must bring its own leading space: with " en el
    // carrete", 2 and 1 give "quedan 2 fotos en el carrete y 1 miniatura". The verb follows fotos
    // alone, so 1 and 5 give "queda 1 foto y 5 miniaturas".
    return Formato::concuerda(fotos, QStringLiteral("queda %n foto"), QStringLiteral("quedan %n fotos")) + dondeFotos
           + QStringLiteral(" y ") + Formato::concuerda(minis, "%n miniatura", "%n miniaturas");
}

} // namespace

// One constant for both the log line and the rehusado callback of recuperarCarrete, so the two
// texts cannot drift apart.
const QString Tarea::kSinCopiaQueRecuperar = QStringLiteral("No hay ninguna copia de seguridad de la que sacarlas.");

// True means that the search was started, not that it found something. On false there is no engine
// to launch and resultado is not called.
bool Tarea::mirarQueHayEnElOrdenador(const QString &carpetaBase, AlInventario resultado)
{
    const auto lanzamiento = Motor::lanzamiento();
    if (!lanzamiento)
        return false;
    // The work captures copies and leaves the task alone, so it shares no state with it while it
    // runs; the second lambda passes on what it returns.
    SegundoPlano::correr(
        this,
        [lanzamiento = *lanzamiento, carpetaBase] {
            // lanzamiento holds the program and its own leading arguments, which have to come
            // before the command. The "x" fills the place where the iPhone commands carry the
            // UDID.
            const QStringList args = lanzamiento.second
                                     + QStringList{QStringLiteral("inventario-mac"), QStringLiteral("x"), carpetaBase};
            const QString salida = Ejecutor::rapido(lanzamiento.first, args, kSegundosInventario);
            // No value means that the output could not be read as an inventory, and it is passed
            // on as it is. An empty list is a different answer: there was a reading, but it left
            // no part inside carpetaBase.
            auto partes = ParteGuardada::desdeSalida(salida);
            if (partes)
                partes = ParteGuardada::dentroDe(*partes, carpetaBase);
            return partes;
        },
        [resultado = std::move(resultado)](const std::optional<QList<ParteGuardada>> &partes) {
            if (resultado)
                resultado(partes);
        });
    return true;
}

bool Tarea::borrarDelOrdenador(const QString &carpetaBase, const QList<ParteGuardada> &partes, AlResumen resumen)
{
    // Looked at again now: what the inventory found inside may since have
    // become a link to somewhere else. A few look-ups, one per part.
    QStringList rutas;
    for (const ParteGuardada &p : ParteGuardada::dentroDe(partes, carpetaBase))
        rutas << p.ruta;
    // With no part left the engine is not started and resumen is not called; otherwise the command
    // would go out without a single path.
    if (rutas.isEmpty())
        return false;
    // Counted after the filter, so dropped parts do not inflate the total: 5 parts with 2 dropped
    // give 3.
    const qint64 total = rutas.size();
    auto alAvisar = [this, total](const Motor::Aviso &a, std::optional<QString> &frase) {
        if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            // The total is known before the run and this callback handles no "total" notice, so it
            // is set here, again at each step.
            ponerDeTotal(total);
            ponerDetalle(QStringLiteral("Borrando ") + texto(a, "fichero"));
        } else if (es(a, "fin")) {
            // What the engine reports as deleted, which need not match the total asked for, since
            // parts that fail are reported one by one through "fallo".
            const qint64 borradas = entero(a, "borradas");
            const QString liberado = Formato::tamano(entero(a, "liberado"));
            ponerDetalle(Formato::concuerda(borradas, "%n carpeta borrada · ", "%n carpetas borradas · ") + liberado
                         + QStringLiteral(" recuperados"));
            frase = Formato::concuerda(borradas, "Se ha borrado %n carpeta del ordenador y has recuperado ",
                                       "Se han borrado %n carpetas del ordenador y has recuperado ")
                    + liberado + QStringLiteral(".");
        } else if (es(a, "fallo")) {
            apunta(QStringLiteral("No pude con ") + texto(a, "fichero") + QStringLiteral(": ") + texto(a, "motivo"));
        }
    };
    // Each path travels as an argument of its own after the command and the "x", so spaces in it
    // do not split it.
    return lanzarConResumen(QStringList{QStringLiteral("borrar-del-mac"), QStringLiteral("x")} + rutas,
                            QStringLiteral("Borrando del ordenador"), false, std::move(alAvisar), {QStringLiteral("fin")},
                            std::move(resumen));
}

std::optional<QDateTime> Tarea::copiaCompleta(const QString &carpetaCopias, const QString &udid)
{
    // The UDID names one folder inside carpetaCopias and nothing else.
    if (udid.isEmpty() || udid == QLatin1String(".") || udid == QLatin1String("..") || udid.contains(QLatin1Char('/')))
        return std::nullopt;
    // A backup counts as complete when its Manifest.db is a file. The content is not opened, and
    // the modification time is handed back as the backup's date; a missing file, or a folder of
    // that name, gives no value.
    const QFileInfo manifiesto(carpetaCopias + QLatin1Char('/') + udid + QStringLiteral("/Manifest.db"));
    if (!manifiesto.isFile())
        return std::nullopt;
    return manifiesto.lastModified();
}

bool Tarea::recuperarCarrete(const QString &udid, const QString &carpetaCopias, const QString &destino,
                             AlResumen resumen, AlResumen rehusado)
{
    // Checked before anything is launched. For the UDID "ABC" it looks for ABC/Manifest.db under
    // carpetaCopias, in the same folder that the engine is given below.
    if (!copiaCompleta(carpetaCopias, udid)) {
        // A backup or any other run going on keeps its panel: the refusal is
        // told apart, and only an idle task shows it as its own result.
        if (!enMarcha()) {
            ponerTitulo(QStringLiteral("Recuperar las fotos"));
            // The old log is emptied before the refusal is written, or that line would go with it.
            // cerrar(false) comes last, once the title, counters and texts are those of this
            // refusal.
            vaciarRegistro();
            ponerHechos(0);
            ponerDeTotal(0);
            ponerOculta(false);
            apunta(kSinCopiaQueRecuperar);
            ponerDetalle(QStringLiteral("No hay copia de seguridad"));
            cerrar(false);
        }
        // Called whether the task was idle or busy. It is called nowhere else, so a false return
        // without it comes from lanzarConResumen.
        if (rehusado)
            rehusado(kSinCopiaQueRecuperar);
        return false;
    }
    auto alAvisar = [this](const Motor::Aviso &a, std::optional<QString> &frase) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
            apunta(Formato::concuerda(deTotal(), "La copia trae %n foto o vídeo.", "La copia trae %n fotos y vídeos."));
        } else if (es(a, "progreso")) {
            // Two different figures: hechos moves the counter against the total, while the text
            // shows only what was actually recovered.
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n recuperada", "%n recuperadas"));
        } else if (es(a, "fin")) {
            const qint64 recuperadas = entero(a, "recuperadas");
            const qint64 saltadas = entero(a, "saltadas");
            // Both must be zero to conclude that the backup had no camera roll. Zero recovered
            // with 40 skipped is a repeated run whose files were already there, and it gets the
            // normal summary.
            if (recuperadas == 0 && saltadas == 0) {
                ponerDetalle(QStringLiteral("Esta copia no traía el carrete"));
                frase = QStringLiteral("Esta copia de seguridad no incluye las fotos.");
                return;
            }
            const QString bytes = Formato::tamano(entero(a, "bytes"));
            ponerDetalle(Formato::concuerda(recuperadas, "%n foto recuperada · ", "%n fotos recuperadas · ") + bytes);
            // Built in pieces so that the skipped files are named only when there are some: with
            // 12 and 3 the sentence goes on after the size with ", y 3 ya estaban".
            QString t = Formato::concuerda(recuperadas, "He sacado %n foto o vídeo de la copia (",
                                           "He sacado %n fotos y vídeos de la copia (")
                        + bytes + QStringLiteral(")");
            if (saltadas > 0)
                t += QStringLiteral(", y ") + Formato::concuerda(saltadas, "%n ya estaba", "%n ya estaban");
            t += QStringLiteral(".\n\nEstán en «Fotos recuperadas», con las mismas carpetas que tenían en el iPhone.");
            frase = t;
        } else if (es(a, "error")) {
            apunta(texto(a, "motivo"));
        }
    };
    // copiaCompleta has already turned down an empty UDID, ".", ".." and one with a slash, so this
    // path names an entry directly under carpetaCopias.
    const QString copia = carpetaCopias + QLatin1Char('/') + udid;
    return lanzarConResumen({QStringLiteral("recuperar-carrete"), udid, copia, destino},
                            QStringLiteral("Recuperando las fotos de la copia"), false, std::move(alAvisar),
                            {QStringLiteral("fin")}, std::move(resumen), destino);
}

bool Tarea::borrarBibliotecaDeFotos(const QString &udid, AlResumen resumen)
{
    auto alAvisar = [this](const Motor::Aviso &a, std::optional<QString> &frase) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
            apunta(QStringLiteral("Voy por partes: carrete, miniaturas, ediciones y la lista de la app Fotos."));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(QStringLiteral("Borrando ") + texto(a, "fichero") + QStringLiteral("… ")
                         + Formato::concuerda(entero(a, "copiados"), "%n archivo", "%n archivos"));
        } else if (es(a, "fin")) {
            // The result is judged by what the engine says is left, not by how much was deleted.
            const qint64 borrados = entero(a, "borrados");
            const qint64 fotos = entero(a, "quedan_fotos");
            const qint64 minis = entero(a, "quedan_miniaturas");
            const bool lista = cierto(a, "lista_borrada");
            // These lines are logged before the outcome is decided, so a full and a partial
            // deletion leave the same figures in the log.
            apunta(Formato::concuerda(borrados, "Borrado %n archivo en total.", "Borrados %n archivos en total."));
            apunta(QStringLiteral("Comprobación: ")
                   + quedanFotosYMiniaturas(fotos, minis, QStringLiteral(" en el carrete")) + QStringLiteral("."));
            apunta(lista ? QStringLiteral("La lista de la app Fotos está borrada.")
                         : QStringLiteral("No pude borrar la lista de la app Fotos."));
            // All three are required. With no photos and no thumbnails but the list still there,
            // the deletion counts as incomplete, and the person is told to try again instead of
            // restarting.
            if (fotos == 0 && minis == 0 && lista) {
                ponerDetalle(QStringLiteral("Todo borrado · ")
                             + Formato::concuerda(borrados, "%n archivo", "%n archivos"));
                frase = QStringLiteral("Listo: ")
                        + Formato::concuerda(borrados, "%n archivo borrado.", "%n archivos borrados.")
                        + QStringLiteral(" No queda ni una foto, ni una miniatura, ni la lista.\n\n"
                                         "👉 REINICIA EL IPHONE AHORA. Al arrancar, la app Fotos se reconstruye vacía.");
                return;
            }
            ponerDetalle(QStringLiteral("Borrado incompleto"));
            // With 90 deleted, 2 photos and 1 thumbnail left, this begins "He borrado 90 archivos,
            // pero quedan 2 fotos y 1 miniatura"; the clause about the list is added only when the
            // list is still there.
            QString t = Formato::concuerda(borrados, "He borrado %n archivo", "He borrado %n archivos")
                        + QStringLiteral(", pero ") + quedanFotosYMiniaturas(fotos, minis);
            if (!lista)
                t += QStringLiteral(", y la lista de la app Fotos sigue ahí");
            t += QStringLiteral(".\n\nSuele ser porque el iPhone está usando esos archivos. Desbloquéalo, cierra la app "
                                "Fotos y dale otra vez.");
            frase = t;
        } else if (es(a, "error")) {
            // frase stays unset here: the reason goes to the log, and what the summary then says
            // is up to lanzarConResumen.
            apunta(texto(a, "motivo"));
        }
    };
    return lanzarConResumen({QStringLiteral("borrar-biblioteca-fotos"), udid}, QStringLiteral("Borrando TODAS las fotos del iPhone"),
                            true, std::move(alAvisar), {QStringLiteral("fin")}, std::move(resumen));
}

bool Tarea::planBorrarTodasLasFotos(const QString &udid, std::function<void(qint64 archivos, qint64 bytes)> resultado)
{
    auto alAvisar = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        // Other notices are ignored, so resultado is called only if a plan arrives.
        if (!es(a, "plan"))
            return;
        const qint64 archivos = entero(a, "a_borrar");
        ponerDetalle(Formato::concuerda(archivos, "%n archivo en el carrete", "%n archivos en el carrete"));
        if (resultado)
            resultado(archivos, entero(a, "bytes"));
    };
    // borrarTodasLasFotos sends these same arguments. Apart from the title and the callback, the
    // two calls differ in the bool and in "plan" against "fin", so the pair must not be mixed up
    // when either is edited.
    return lanzarOperacion({QStringLiteral("borrar-fotos-iphone"), udid}, QStringLiteral("Mirando el carrete del iPhone"), false,
                           std::move(alAvisar), {QStringLiteral("plan")});
}

bool Tarea::borrarTodasLasFotos(const QString &udid)
{
    auto alAvisar = [this](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            // hechos() was stored on the line before and also chooses singular or plural: 1 of 50
            // reads "Borrada 1 de 50".
            ponerDetalle(Formato::concuerda(hechos(), "Borrada %n de ", "Borradas %n de ") + cifra(deTotal()));
        } else if (es(a, "fin")) {
            const qint64 borrados = entero(a, "borrados");
            const QString libres = Formato::tamano(entero(a, "liberados"));
            ponerDetalle(Formato::concuerda(borrados, "%n archivo borrado · ", "%n archivos borrados · ") + libres
                         + QStringLiteral(" libres"));
            apunta(Formato::concuerda(borrados, "Borrado %n archivo. Espacio recuperado: ",
                                      "Borrados %n archivos. Espacio recuperado: ")
                   + libres + QStringLiteral("."));
            // An empty log line sets the figures apart from the warning that follows.
            apunta(QString());
            // Logged at each "fin": unlike borrarBibliotecaDeFotos, this callback reads no flag
            // about the Photos app's list that could change the advice.
            apunta(QStringLiteral("OJO: la app Fotos del iPhone va a SEGUIR enseñándolas un rato."));
            apunta(QStringLiteral("Son entradas viejas de su lista, sin la foto detrás: al abrirlas saldrán en blanco o "
                                  "darán error."));
            apunta(QStringLiteral("Se limpian solas al reiniciar el iPhone. Si después de reiniciar siguen ahí, hay que "
                                  "borrarlas desde la propia app Fotos del teléfono."));
        }
    };
    return lanzarOperacion({QStringLiteral("borrar-fotos-iphone"), udid}, QStringLiteral("Vaciando el carrete del iPhone"), true,
                           std::move(alAvisar), {QStringLiteral("fin")});
}
