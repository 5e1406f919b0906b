/*
 * Runs the photo-folder operations of a task: sorting by date, finding duplicates, converting,
 * mapping, and setting videos or bursts apart. Each method builds a lambda that turns the engine's
 * notices into progress, detail text and log lines, then hands it to lanzarOperacion with the
 * command, a title and the notice type that carries the result. The long operations share one
 * sequence: "total" sets the size of the job, "progreso" moves the count, and a closing notice
 * gives the final figures. The two counting operations answer with a single notice and pass its
 * numbers to a callback. Optional callbacks are tested before they are called, so a caller may
 * leave them empty.
 */
#include "tasks/Tarea.h"

#include "core/Formato.h"
#include "tasks/LecturaAviso.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

using LecturaAviso::entero;
using LecturaAviso::texto;

namespace {

// Second argument of each folder command here, in the position where mirarBateria passes a udid.
// The folder has to stay third, so this word cannot simply be dropped from the list.
const QString kX = QStringLiteral("x");

// The folder the engine puts an operation's output in, inside the photo folder.
QString dentro(const QString &carpeta, const QString &nombre)
{
    // cleanPath removes the doubled slash left when carpeta already ends in one: "/fotos/" and
    // "JPG" join as "/fotos//JPG" and come out as "/fotos/JPG". The name must match the folder the
    // engine writes to, accents included.
    return QDir::cleanPath(carpeta + QLatin1Char('/') + nombre);
}

// Used when the caller chose the output file, so the folder to report is the one holding it:
// "/tmp/mapa.html" gives "/tmp". The file need not exist yet, and a relative path is resolved
// against the current directory.
QString carpetaDe(const QString &fichero)
{
    return QFileInfo(fichero).absolutePath();
}

// a − d without overflowing, for sizes the engine reports.
qint64 diferencia(qint64 a, qint64 d)
{
    // Holds the true difference only when qSubOverflow returns false, so it is not read on the
    // overflow path.
    qint64 r = 0;
    // The sign of d tells which end was passed. Taking away a negative number can only overflow
    // upwards, so the largest value minus -1 stays at the largest; taking away a positive one can
    // only overflow downwards. Zero never overflows.
    if (qSubOverflow(a, d, &r))
        return d < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

// Exact, case-sensitive match against a Latin-1 literal, so the comparison needs no temporary
// QString. A notice whose type matches no branch of a lambda is ignored by it.
bool es(const Motor::Aviso &a, const char *tipo)
{
    return a.tipo == QLatin1String(tipo);
}

} // namespace

// Files are arranged inside the given folder, so carpeta itself is the output folder passed on,
// with no subfolder added.
bool Tarea::ordenarFotos(const QString &carpeta)
{
    auto alAvisar = [this](const Motor::Aviso &a) {
        if (es(a, "total")) {
            // The total has to be stored first, because the next line reads it back through
            // deTotal() to word the message.
            ponerDeTotal(entero(a, "n"));
            apunta(Formato::concuerda(deTotal(), "%n archivo por revisar.", "%n archivos por revisar."));
        } else if (es(a, "progreso")) {
            // Two different counts: "hechos" is how many files have been gone through and drives
            // the progress, while "copiados" is how many were sorted. With skipped files the
            // second lags behind the first.
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n foto ordenada · ", "%n fotos ordenadas · ")
                         + Formato::concuerda(entero(a, "saltados"), "%n retoque apartado", "%n retoques apartados"));
        } else if (es(a, "fin")) {
            const qint64 ordenadas = entero(a, "ordenadas");
            const qint64 retoques = entero(a, "retoques");
            const qint64 sinFecha = entero(a, "sin_fecha");
            ponerDetalle(Formato::concuerda(ordenadas, "%n foto por año y mes · ", "%n fotos por año y mes · ")
                         + Formato::concuerda(retoques, "%n retoque aparte", "%n retoques aparte"));
            apunta(QStringLiteral("Listo. ") + Formato::concuerda(ordenadas, "%n ordenada, ", "%n ordenadas, ")
                   + Formato::concuerda(retoques, "%n retoque a la carpeta «Retoques».",
                                        "%n retoques a la carpeta «Retoques»."));
            // Undated photos get a line only when there are some, so a run with none does not
            // mention them. The singular and plural texts are whole sentences because the verb
            // changes too, "se ha quedado" against "se han quedado".
            if (sinFecha >= 1)
                apunta(Formato::concuerda(sinFecha, "%n sin fecha dentro: se ha quedado donde estaba.",
                                          "%n sin fecha dentro: se han quedado donde estaban."));
        } else if (es(a, "error")) {
            apunta(QStringLiteral("Error: ") + texto(a, "motivo"));
        }
    };
    return lanzarOperacion({QStringLiteral("organizar"), kX, carpeta}, QStringLiteral("Ordenando tus fotos"), false,
                           std::move(alAvisar), {QStringLiteral("fin")}, carpeta);
}

bool Tarea::buscarRepetidas(const QString &carpeta, AlContar resultado)
{
    // The callback is moved into the lambda, which then owns it, so it stays valid if notices
    // arrive after this method has returned.
    auto alAvisar = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (!es(a, "duplicados"))
            return;
        const qint64 repetidas = entero(a, "repetidos");
        const qint64 bytes = entero(a, "bytes");
        // Zero has its own phrase, since a size of nothing would read oddly. With 3 repeats the
        // text is the count, then the size they take up.
        ponerDetalle(repetidas == 0 ? QStringLiteral("No hay ninguna repetida")
                                    : Formato::concuerda(repetidas, "%n repetida, ocupando ", "%n repetidas, ocupando ")
                                          + Formato::tamano(bytes) + QStringLiteral(" de más"));
        // Called for zero repeats too, so the caller hears that the search ended and must handle a
        // count of 0 itself.
        if (resultado)
            resultado(repetidas, bytes);
    };
    return lanzarOperacion({QStringLiteral("duplicados"), kX, carpeta}, QStringLiteral("Buscando fotos repetidas"), false,
                           std::move(alAvisar), {QStringLiteral("duplicados")});
}

// The converted files go to the "JPG" subfolder and the originals stay in place, which is what the
// closing message promises.
bool Tarea::convertirAJPG(const QString &carpeta)
{
    auto alAvisar = [this](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
            apunta(Formato::concuerda(deTotal(), "%n foto en formato HEIC.", "%n fotos en formato HEIC."));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n convertida", "%n convertidas"));
        } else if (es(a, "fin")) {
            ponerDetalle(
                Formato::concuerda(entero(a, "convertidas"), "%n foto convertida a JPG", "%n fotos convertidas a JPG"));
            apunta(QStringLiteral("Los originales siguen donde estaban: los JPG van a su propia carpeta."));
        }
    };
    return lanzarOperacion({QStringLiteral("convertir"), kX, carpeta}, QStringLiteral("Convirtiendo a JPG"), false,
                           std::move(alAvisar), {QStringLiteral("fin")}, dentro(carpeta, QStringLiteral("JPG")));
}

// Works on copies: the count in "copiados" is of cleaned copies, written to a subfolder.
bool Tarea::quitarLocalizacion(const QString &carpeta)
{
    auto alAvisar = [this](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n copia limpia", "%n copias limpias"));
        } else if (es(a, "fin")) {
            ponerDetalle(
                Formato::concuerda(entero(a, "limpiadas"), "%n foto sin localización", "%n fotos sin localización"));
            apunta(QStringLiteral("Estas copias ya no dicen dónde se hicieron. Los originales no se han tocado."));
        }
    };
    // The folder's name carries no accent; the texts do.
    return lanzarOperacion({QStringLiteral("sin-gps"), kX, carpeta}, QStringLiteral("Quitando la localización"), false,
                           std::move(alAvisar), {QStringLiteral("fin")}, dentro(carpeta, QStringLiteral("Sin localizacion")));
}

bool Tarea::hacerMapa(const QString &carpeta, const QString &salida)
{
    // salida is captured by copy because it is needed again at the end, when the finished map is
    // opened.
    auto alAvisar = [this, salida](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
            apunta(Formato::concuerda(deTotal(), "Mirando dentro de %n foto…", "Mirando dentro de %n fotos…"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n sitio encontrado", "%n sitios encontrados"));
        } else if (es(a, "fin")) {
            const qint64 puntos = entero(a, "puntos");
            ponerDetalle(Formato::concuerda(puntos, "%n sitio en el mapa", "%n sitios en el mapa"));
            // The map is opened only when it has at least one point; with none, a line explains
            // why there is nothing to see.
            if (puntos < 1)
                apunta(QStringLiteral("Ninguna de tus fotos lleva dónde se hizo."));
            else
                abrirLoEscrito(salida);
        } else if (es(a, "error")) {
            apunta(texto(a, "motivo"));
        }
    };
    // The engine receives the full path of the file, while the last argument is only the folder
    // that holds it.
    return lanzarOperacion({QStringLiteral("mapa"), kX, carpeta, salida}, QStringLiteral("Dibujando el mapa de tus fotos"),
                           false, std::move(alAvisar), {QStringLiteral("fin")}, carpetaDe(salida));
}

// Videos are moved rather than copied, so after this they are no longer at their old paths.
bool Tarea::separarVideos(const QString &carpeta)
{
    auto alAvisar = [this](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n vídeo movido", "%n vídeos movidos"));
        } else if (es(a, "fin")) {
            ponerDetalle(Formato::concuerda(entero(a, "videos"), "%n vídeo en su carpeta", "%n vídeos en su carpeta"));
        }
    };
    return lanzarOperacion({QStringLiteral("separar"), kX, carpeta}, QStringLiteral("Separando los vídeos"), false,
                           std::move(alAvisar), {QStringLiteral("fin")}, dentro(carpeta, QStringLiteral("Vídeos")));
}

bool Tarea::encogerVideos(const QString &carpeta, AlResumir resumen)
{
    auto alAvisar = [this, resumen = std::move(resumen)](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
            apunta(Formato::concuerda(deTotal(), "%n vídeo. Esto tarda: se vuelve a codificar.",
                                      "%n vídeos. Esto tarda: cada uno se vuelve a codificar."));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            // The name of the file in hand is added to the count, as re-encoding is slow and the
            // number alone may stand still for a while.
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n encogido · ", "%n encogidos · ")
                         + texto(a, "fichero"));
        } else if (es(a, "fin")) {
            const qint64 antes = entero(a, "antes");
            const qint64 despues = entero(a, "despues");
            // Worked out once, so the detail and the summary quote the same saving: 900 before and
            // 300 after give 600 in both.
            const qint64 ahorro = diferencia(antes, despues);
            ponerDetalle(Formato::concuerda(entero(a, "encogidos"), "%n vídeo · ", "%n vídeos · ")
                         + Formato::tamano(ahorro) + QStringLiteral(" menos"));
            // The detail is already set by now; without a callback only the longer summary is
            // skipped.
            if (!resumen)
                return;
            // A starting size of zero or less is taken to mean there were no videos, and the
            // before-and-after sentence is replaced.
            if (antes <= 0)
                resumen(QStringLiteral("No había vídeos que encoger."));
            else
                resumen(QStringLiteral("Los vídeos ocupaban ") + Formato::tamano(antes) + QStringLiteral(" y ahora ")
                        + Formato::tamano(despues) + QStringLiteral(": te ahorras ") + Formato::tamano(ahorro)
                        + QStringLiteral(".\n\nLos originales siguen donde estaban. Si te valen los ligeros, puedes "
                                         "borrar los originales tú."));
        }
    };
    return lanzarOperacion({QStringLiteral("encoger"), kX, carpeta}, QStringLiteral("Encogiendo los vídeos"), false,
                           std::move(alAvisar), {QStringLiteral("fin")}, dentro(carpeta, QStringLiteral("Vídeos ligeros")));
}

bool Tarea::buscarFotosMalas(const QString &carpeta, const QString &salida, AlResumir resumen)
{
    auto alAvisar = [this, resumen = std::move(resumen)](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n señalada", "%n señaladas"));
        } else if (es(a, "borrosas")) {
            const qint64 n = entero(a, "encontradas");
            // Both outcomes set the detail and offer a summary, so the caller is told when nothing
            // was found. Photos are only listed in the file at salida; the wording must keep
            // saying that none was deleted.
            if (n == 0) {
                ponerDetalle(QStringLiteral("Ninguna"));
                if (resumen)
                    resumen(QStringLiteral("No he visto ninguna foto sospechosa de estar movida o vacía."));
            } else {
                ponerDetalle(Formato::concuerda(n, "%n señalada", "%n señaladas"));
                if (resumen)
                    resumen(
                        Formato::concuerda(
                            n,
                            "He señalado %n foto con muy poco detalle: suele ser movida, muy oscura o un pantallazo.",
                            "He señalado %n fotos con muy poco detalle: suelen ser movidas, muy oscuras o pantallazos.")
                        + QStringLiteral("\n\nNo he borrado nada. La lista está en el archivo que acabo de guardar, "
                                         "para que las mires tú."));
            }
        }
    };
    return lanzarOperacion({QStringLiteral("borrosas"), kX, carpeta, salida},
                           QStringLiteral("Buscando fotos que a lo mejor no valen"), false, std::move(alAvisar), {QStringLiteral("borrosas")},
                           carpetaDe(salida));
}

// Only counts: it reports the pairs and the space their videos take. apartarLivePhotos is the
// method that moves them.
bool Tarea::mirarLivePhotos(const QString &carpeta, AlContar resultado)
{
    auto alAvisar = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (!es(a, "live_plan"))
            return;
        const qint64 parejas = entero(a, "parejas");
        const qint64 bytes = entero(a, "bytes");
        // As with duplicates, zero gets a fixed phrase without a size, and the callback still
        // receives the numbers.
        ponerDetalle(parejas == 0 ? QStringLiteral("No hay fotos en vivo")
                                  : Formato::concuerda(parejas, "%n foto en vivo · su vídeo ocupa ",
                                                       "%n fotos en vivo · sus vídeos ocupan ")
                                        + Formato::tamano(bytes));
        if (resultado)
            resultado(parejas, bytes);
    };
    return lanzarOperacion({QStringLiteral("live-photos"), kX, carpeta}, QStringLiteral("Buscando fotos en vivo"), false,
                           std::move(alAvisar), {QStringLiteral("live_plan")});
}

bool Tarea::apartarLivePhotos(const QString &carpeta, AlResumir resumen)
{
    auto alAvisar = [this, resumen = std::move(resumen)](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n vídeo apartado", "%n vídeos apartados"));
        } else if (es(a, "fin")) {
            const qint64 apartados = entero(a, "apartados");
            const qint64 bytes = entero(a, "bytes");
            ponerDetalle(Formato::concuerda(apartados, "%n vídeo apartado · ", "%n vídeos apartados · ")
                         + Formato::tamano(bytes));
            if (resumen)
                resumen(Formato::concuerda(apartados, "He apartado %n vídeo de fotos en vivo, ",
                                           "He apartado %n vídeos de fotos en vivo, ")
                        + Formato::tamano(bytes)
                        + QStringLiteral(" en total.\n\nLas fotos siguen donde estaban. Los vídeos están ahora en la "
                                         "carpeta «Live Photos (vídeos)»: míralos y, si no los quieres, bórralos tú y "
                                         "recuperas ese espacio."));
        }
    };
    // The command and its arguments are the same as in mirarLivePhotos. What sets the two apart is
    // the true passed here where that one passes false, and the awaited notice, "fin" instead of
    // "live_plan"; changing the flag would mix up looking and moving.
    return lanzarOperacion({QStringLiteral("live-photos"), kX, carpeta},
                           QStringLiteral("Apartando los vídeos de las fotos en vivo"), true, std::move(alAvisar), {QStringLiteral("fin")},
                           dentro(carpeta, QStringLiteral("Live Photos (vídeos)")));
}

bool Tarea::buscarRafagas(const QString &carpeta, const QString &salida, AlResumir resumen)
{
    auto alAvisar = [this, resumen = std::move(resumen)](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n ráfaga encontrada", "%n ráfagas encontradas"));
        } else if (es(a, "rafagas")) {
            // "grupos" counts bursts, while "sobran" counts the extra photos across them: 2 bursts
            // with 7 spare photos are reported as both figures, followed by their size.
            const qint64 grupos = entero(a, "grupos");
            if (grupos == 0) {
                ponerDetalle(QStringLiteral("No hay ráfagas"));
                if (resumen)
                    resumen(QStringLiteral("No he encontrado fotos hechas en ráfaga."));
            } else {
                ponerDetalle(Formato::concuerda(grupos, "%n ráfaga", "%n ráfagas"));
                // The sentence is built from pieces: the bracket opened after the spare photos is
                // closed by the literal that follows the size, so these texts have to be edited
                // together.
                if (resumen)
                    resumen(
                        Formato::concuerda(grupos, "He encontrado %n ráfaga con ", "He encontrado %n ráfagas con ")
                        + Formato::concuerda(entero(a, "sobran"), "%n foto de más (", "%n fotos de más (")
                        + Formato::tamano(entero(a, "bytes"))
                        + QStringLiteral(").\n\nEn cada grupo he marcado con (*) la que más detalle tiene, que suele "
                                         "ser la mejor. No he borrado nada: la lista está en el archivo que acabo de "
                                         "guardar."));
            }
        } else if (es(a, "error")) {
            apunta(texto(a, "motivo"));
        }
    };
    return lanzarOperacion({QStringLiteral("rafagas"), kX, carpeta, salida}, QStringLiteral("Buscando fotos en ráfaga"),
                           false, std::move(alAvisar), {QStringLiteral("rafagas")}, carpetaDe(salida));
}
