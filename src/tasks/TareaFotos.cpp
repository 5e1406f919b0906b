/*
 * Copies an iPhone's photos to a folder on the computer, counts how many can be deleted from the
 * phone, and deletes them. Each method builds a lambda that turns the engine's notices, told apart
 * by their tipo, into the task's counters, detail line and log, and then hands it to
 * lanzarOperacion, whose result it returns. Counting and deleting send the same "liberar"
 * arguments and differ in the bool and the notice name passed after them. Later notices read back
 * totals that earlier ones stored, so the texts depend on the order in which the engine speaks.
 */
#include "tasks/Tarea.h"

#include "core/Formato.h"
#include "tasks/LecturaAviso.h"

#include <QDir>

#include <memory>

using LecturaAviso::cifra;
using LecturaAviso::entero;
using LecturaAviso::texto;

bool Tarea::copiarFotosRapido(const QString &udid, const QString &destino)
{
    // Made before the start, so the engine finds it; a failure is the
    // engine's to report.
    if (!enMarcha())
        QDir().mkpath(destino);

    // Shared by every notice of this run only.
    auto copiados = std::make_shared<qint64>(0);
    // Held by pointer so that copies of the callback update the same two counts, and so that the
    // lambda, whose captures are const, can still change them.
    auto yaEstaban = std::make_shared<qint64>(0);
    auto alAvisar = [this, copiados, yaEstaban](const Motor::Aviso &a) {
        if (a.tipo == QLatin1String("total")) {
            // The total is stored first and read back for the sentence, so the log and the counter
            // come from one reading.
            ponerDeTotal(entero(a, "n"));
            apunta(Formato::concuerda(deTotal(), "El carrete tiene %n archivo.", "El carrete tiene %n archivos."));
            ponerDetalle(QStringLiteral("Comparando con lo que ya está en el ordenador…"));
        } else if (a.tipo == QLatin1String("progreso")) {
            // A progress notice may leave out either count; value_or then keeps the last one
            // known. After copiados=5, a notice that only brings saltados=3 still shows 5 new and
            // 3 already there.
            ponerHechos(entero(a, "hechos"));
            *copiados = a.entero(QStringLiteral("copiados")).value_or(*copiados);
            *yaEstaban = a.entero(QStringLiteral("saltados")).value_or(*yaEstaban);
            ponerDetalle(Formato::concuerda(*copiados, "%n nuevo · ", "%n nuevos · ")
                         + Formato::concuerda(*yaEstaban, "%n ya estaba · ", "%n ya estaban · ") + texto(a, "fichero"));
        } else if (a.tipo == QLatin1String("fallo")) {
            // One file that fails only adds a log line; the counters and the detail line stay as
            // they were.
            apunta(QStringLiteral("No pude con ") + texto(a, "fichero", QStringLiteral("?")) + QStringLiteral(": ")
                   + texto(a, "motivo"));
        } else if (a.tipo == QLatin1String("fin")) {
            // The closing figures come from this notice and not from the running counts, so a last
            // progress notice that was partial does not matter. With 12, 30 and 1 the log ends "12
            // nuevos, 30 repetidos, 1 con problemas."
            const qint64 c = entero(a, "copiados");
            const qint64 s = entero(a, "saltados");
            const qint64 f = entero(a, "fallos");
            ponerDetalle(Formato::concuerda(c, "%n archivo nuevo copiado, ", "%n archivos nuevos copiados, ")
                         + Formato::concuerda(s, "%n ya lo tenías", "%n ya los tenías"));
            apunta(QStringLiteral("Terminado: ") + Formato::concuerda(c, "%n nuevo, ", "%n nuevos, ")
                   + Formato::concuerda(s, "%n repetido, ", "%n repetidos, ") + cifra(f)
                   + QStringLiteral(" con problemas."));
        } else if (a.tipo == QLatin1String("error")) {
            apunta(QStringLiteral("Error: ") + texto(a, "motivo"));
        }
    };
    return lanzarOperacion({QStringLiteral("copiar"), udid, destino}, QStringLiteral("Copiando fotos y vídeos"), false,
                           std::move(alAvisar), {QStringLiteral("fin")}, destino);
}

bool Tarea::planDeLiberacion(const QString &udid, const QString &carpetaFotos, AlPlan resultado)
{
    // resultado hears of a plan and nothing else: an error goes to the log, so a caller must not
    // count on being called back.
    auto alAvisar = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (a.tipo == QLatin1String("plan")) {
            const qint64 borrables = entero(a, "a_borrar");
            ponerDetalle(Formato::concuerda(borrables, "%n archivo se puede borrar sin riesgo",
                                            "%n archivos se pueden borrar sin riesgo"));
            // Calling an empty std::function throws, so this check is what lets a caller pass
            // none.
            if (resultado)
                resultado(borrables, entero(a, "se_quedan"), entero(a, "bytes"));
        } else if (a.tipo == QLatin1String("error")) {
            apunta(QStringLiteral("Error: ") + texto(a, "motivo"));
        }
    };
    return lanzarOperacion({QStringLiteral("liberar"), udid, carpetaFotos}, QStringLiteral("Calculando qué se puede borrar"),
                           false, std::move(alAvisar), {QStringLiteral("plan")});
}

bool Tarea::liberarEspacio(const QString &udid, const QString &carpetaFotos)
{
    auto alAvisar = [this](const Motor::Aviso &a) {
        if (a.tipo == QLatin1String("plan")) {
            // The plan's a_borrar becomes the total that the progress text uses: 40 done out of
            // 120 reads "Borrados 40 de 120".
            ponerDeTotal(entero(a, "a_borrar"));
            apunta(Formato::concuerda(deTotal(), "Voy a borrar %n archivo que ya está a salvo en el ordenador.",
                                      "Voy a borrar %n archivos que ya están a salvo en el ordenador."));
            // Read as an optional so that a missing figure is told apart from a number; the line
            // is logged from one file upwards.
            const auto quedan = a.entero(QStringLiteral("se_quedan"));
            if (quedan && *quedan >= 1)
                apunta(Formato::concuerda(*quedan, "Dejo %n archivo en el iPhone porque NO está copiado.",
                                          "Dejo %n archivos en el iPhone porque NO están copiados."));
        } else if (a.tipo == QLatin1String("progreso")) {
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(Formato::concuerda(hechos(), "Borrado %n de ", "Borrados %n de ") + cifra(deTotal()));
        } else if (a.tipo == QLatin1String("fin")) {
            const qint64 borrados = entero(a, "borrados");
            // borrados counts files while liberados is a size, hence Formato::tamano for this one
            // alone.
            const qint64 liberados = entero(a, "liberados");
            const qint64 quedan = entero(a, "quedan_en_carrete");
            ponerDetalle(Formato::concuerda(borrados, "%n borrado · ", "%n borrados · ") + Formato::tamano(liberados)
                         + QStringLiteral(" libres"));
            apunta(QStringLiteral("Espacio recuperado: ") + Formato::tamano(liberados) + QStringLiteral("."));
            apunta(Formato::concuerda(quedan, "Queda %n foto en el carrete (la que no estaba copiada).",
                                      "Quedan %n fotos en el carrete (las que no estaban copiadas)."));
            // The files and the Photos app's list are separate results. The figures above are
            // written either way, and this flag only picks the closing advice.
            if (LecturaAviso::cierto(a, "lista_borrada"))
                apunta(QStringLiteral("REINICIA EL IPHONE: la app Fotos se reconstruirá con lo que queda."));
            else
                apunta(QStringLiteral("No pude tirar la lista de la app Fotos; puede que las sigas viendo."));
        } else if (a.tipo == QLatin1String("error")) {
            apunta(QStringLiteral("Error: ") + texto(a, "motivo"));
        }
    };
    return lanzarOperacion({QStringLiteral("liberar"), udid, carpetaFotos}, QStringLiteral("Liberando espacio en el iPhone"),
                           true, std::move(alAvisar), {QStringLiteral("fin")});
}
