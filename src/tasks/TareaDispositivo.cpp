/*
 * Turns requests about an iPhone into engine commands and the engine's notices into Spanish text
 * on the task. Each public method builds a handler that tells notices apart by type, then passes
 * it to lanzarOperacion with the command's arguments, a title and the notice type that carries the
 * outcome; the bool returned is lanzarOperacion's own. Progress, detail and log lines are
 * therefore written as notices come in, not by the method itself. The handlers capture this, so
 * the task must outlive them, and where a caller wants the outcome too, a callback receives it
 * from inside the handler.
 */
#include "tasks/Tarea.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "platform/Escritorio.h"
#include "tasks/LecturaAviso.h"

#include <QFileInfo>

#include <limits>

using LecturaAviso::cifra;
using LecturaAviso::entero;
using LecturaAviso::texto;

namespace {

// Exact, case-sensitive match; tipo is read as Latin-1, so the names compared here should stay
// plain ASCII.
bool es(const Motor::Aviso &a, const char *tipo)
{
    return a.tipo == QLatin1String(tipo);
}

// Works on the path text alone, so the file need not exist yet: "/a/b.png" gives "/a". A relative
// path is resolved against the current directory.
QString carpetaDe(const QString &fichero)
{
    return QFileInfo(fichero).absolutePath();
}

} // namespace

bool Tarea::traerInformesDeFallos(const QString &udid, const QString &destino)
{
    auto alAvisar = [this](const Motor::Aviso &a) {
        if (es(a, "crashes")) {
            // The count is optional: a notice without it and one that says 0 both end in the "no
            // crashes" text, and the test before the dereference keeps an absent value from being
            // read.
            const auto n = a.entero(QStringLiteral("informes"));
            ponerDetalle(n && *n != 0 ? Formato::concuerda(*n, "%n informe guardado", "%n informes guardados")
                                      : QStringLiteral("Ningún fallo registrado"));
        } else if (es(a, "error")) {
            apunta(texto(a, "motivo"));
        }
    };
    // destino is itself the folder here, so it goes last unchanged; the methods that write a
    // single file pass carpetaDe of it instead.
    return lanzarOperacion({QStringLiteral("crashes"), udid, destino}, QStringLiteral("Trayendo informes de fallos"), false,
                           std::move(alAvisar), {QStringLiteral("crashes")}, destino);
}

bool Tarea::traerIconos(const QString &udid, const QString &destino)
{
    auto alAvisar = [this](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            // Progress follows "hechos" while the text counts "copiados", two separate figures:
            // with 40 done and 37 copied, the detail speaks of 37 icons.
            ponerDetalle(Formato::concuerda(entero(a, "copiados"), "%n icono", "%n iconos"));
        } else if (es(a, "fin")) {
            ponerDetalle(Formato::concuerda(entero(a, "iconos"), "%n icono guardado", "%n iconos guardados"));
        }
    };
    return lanzarOperacion({QStringLiteral("iconos"), udid, destino}, QStringLiteral("Trayendo los iconos de tus apps"),
                           false, std::move(alAvisar), {QStringLiteral("fin")});
}

bool Tarea::traerFondoDePantalla(const QString &udid, const QString &destino)
{
    // destino is captured by value because the handler can run after this method has returned,
    // when a reference would dangle.
    auto alAvisar = [this, destino](const Motor::Aviso &a) {
        if (es(a, "fin")) {
            ponerDetalle(QStringLiteral("Fondo guardado"));
            Escritorio::actual().mostrarEnCarpeta(destino);
        } else if (es(a, "error")) {
            apunta(texto(a, "motivo"));
        }
    };
    return lanzarOperacion({QStringLiteral("fondo"), udid, destino}, QStringLiteral("Trayendo tu fondo de pantalla"), false,
                           std::move(alAvisar), {QStringLiteral("fin")}, carpetaDe(destino));
}

// One flag picks the command, the title and the closing detail, so the three have to be changed
// together.
bool Tarea::reiniciarIPhone(const QString &udid, bool apagar)
{
    auto alAvisar = [this, apagar](const Motor::Aviso &a) {
        if (es(a, "fin")) {
            ponerDetalle(apagar ? QStringLiteral("Orden de apagado enviada") : QStringLiteral("Orden de reinicio enviada"));
            apunta(QStringLiteral("El iPhone tardará un minuto en volver."));
        } else if (es(a, "error")) {
            apunta(texto(a, "motivo"));
        }
    };
    return lanzarOperacion({apagar ? QStringLiteral("apagar") : QStringLiteral("reiniciar"), udid},
                           apagar ? QStringLiteral("Apagando el iPhone") : QStringLiteral("Reiniciando el iPhone"), false,
                           std::move(alAvisar), {QStringLiteral("fin")});
}

bool Tarea::enviarAlIPhone(const QString &udid, const QStringList &ficheros)
{
    auto alAvisar = [this](const Motor::Aviso &a) {
        if (es(a, "total")) {
            ponerDeTotal(entero(a, "n"));
        } else if (es(a, "progreso")) {
            ponerHechos(entero(a, "hechos"));
            ponerDetalle(texto(a, "fichero"));
        } else if (es(a, "fin")) {
            ponerDetalle(Formato::concuerda(entero(a, "enviados"), "%n archivo en el carrete del iPhone",
                                            "%n archivos en el carrete del iPhone"));
        }
    };
    // Every file becomes an argument of its own after the command and the UDID, so names with
    // spaces need no quoting; two files make four arguments.
    return lanzarOperacion(QStringList{QStringLiteral("enviar"), udid} + ficheros, QStringLiteral("Mandando archivos al iPhone"),
                           false, std::move(alAvisar), {QStringLiteral("fin")});
}

bool Tarea::revisarPermisos(const QString &udid, const QString &salida,
                            std::function<void(const InformePermisos &)> resumen)
{
    // salida is copied because the launch below still needs it; resumen is moved, so from here on
    // only the handler's copy may be used.
    auto alAvisar = [this, salida, resumen = std::move(resumen)](const Motor::Aviso &a) {
        if (!es(a, "permisos"))
            return;
        const InformePermisos informe = InformePermisos::desdeAviso(a, salida);
        // Two phrases agreed in number separately and then joined: 12 apps with 1 tracker reads
        // "12 apps · 1 quiere rastrearte".
        ponerDetalle(Formato::concuerda(informe.apps.size(), "%n app · ", "%n apps · ")
                     + Formato::concuerda(informe.rastreadoras, "%n quiere rastrearte", "%n quieren rastrearte"));
        apunta(QStringLiteral("Informe guardado en ") + QFileInfo(salida).fileName());
        // The callback is optional, and calling an empty std::function would throw.
        if (resumen)
            resumen(informe);
    };
    return lanzarOperacion({QStringLiteral("permisos"), udid, salida}, QStringLiteral("Mirando qué pide cada app"), false,
                           std::move(alAvisar), {QStringLiteral("permisos")}, carpetaDe(salida));
}

bool Tarea::apuntarBateria(const QString &udid, const QString &fichero, AlResumir resumen)
{
    auto alAvisar = [this, resumen = std::move(resumen)](const Motor::Aviso &a) {
        if (es(a, "historial")) {
            // This count, the start date and the first health figure stay optional, since a
            // comparison makes sense only when all three are present.
            const auto mediciones = a.entero(QStringLiteral("mediciones"));
            const qint64 salud = entero(a, "salud");
            const qint64 ciclos = entero(a, "ciclos");
            const auto desde = a.texto(QStringLiteral("desde"));
            const auto inicial = a.entero(QStringLiteral("salud_inicial"));
            ponerDetalle(cifra(salud) + QStringLiteral("% de salud, ")
                         + Formato::concuerda(ciclos, "%n ciclo", "%n ciclos"));
            QString frase = QStringLiteral("Tu batería está al ") + cifra(salud)
                            + QStringLiteral("% de cuando era nueva, con ")
                            + Formato::concuerda(ciclos, "%n ciclo de carga.", "%n ciclos de carga.");
            // One measurement has nothing to be compared with, so the trend needs at least two;
            // otherwise the sentence invites the person to measure again.
            if (mediciones && *mediciones >= 2 && desde && inicial) {
                // Both come from the engine: a drop past the 64-bit range is no drop to speak of.
                qint64 bajada = 0;
                // Normally this just subtracts: 100 at first and 91 now gives 9 points. On
                // overflow the wrapped result is meaningless, so the sign is taken from comparing
                // the operands: a rise becomes 0, a fall the largest value.
                if (qSubOverflow(*inicial, salud, &bajada))
                    bajada = *inicial < salud ? 0 : std::numeric_limits<qint64>::max();
                // Covers a rise as well as no change: 88 then 90 gives -2, told as "no ha bajado".
                if (bajada < 1)
                    frase += QStringLiteral("\n\nDesde el ") + *desde + QStringLiteral(" no ha bajado.");
                else
                    frase += QStringLiteral("\n\nDesde el ") + *desde
                             + Formato::concuerda(bajada, " ha bajado %n punto.", " ha bajado %n puntos.");
            } else {
                frase += QStringLiteral("\n\nEsta es la primera medición. Repítelo de vez en cuando y podrás ver cómo evoluciona.");
            }
            // Strictly below: 79 adds the advice, 80 does not.
            if (salud < 80)
                frase += QStringLiteral("\n\nPor debajo del 80% Apple considera que toca cambiarla.");
            if (resumen)
                resumen(frase);
        } else if (es(a, "error")) {
            apunta(texto(a, "motivo"));
        }
    };
    return lanzarOperacion({QStringLiteral("bateria-historial"), udid, fichero},
                           QStringLiteral("Apuntando la salud de la batería"), false, std::move(alAvisar), {QStringLiteral("historial")});
}

bool Tarea::buscarAppsDormidas(const QString &udid, const QString &carpetaCopias, AlDormidas resultado)
{
    auto alAvisar = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (!es(a, "apps_sin_usar"))
            return;
        const QList<AppDormida> apps = AppDormida::listaDesde(a.datos.value(QStringLiteral("lista")));
        // Reads as "3 dormidas de 120"; only the first number decides singular or plural.
        ponerDetalle(Formato::concuerda(entero(a, "dormidas"), "%n dormida de ", "%n dormidas de ")
                     + cifra(entero(a, "total")));
        if (resultado)
            resultado(apps, LecturaAviso::cierto(a, "con_tamanos"), entero(a, "sin_dato"));
    };
    // The UDID names one folder inside the backups folder and nothing else.
    const QString copiaDelIPhone = carpetaCopias + QLatin1Char('/') + Modelo::nombreDeCarpeta(udid);
    // The command is spelled with hyphens and its notice with underscores; both are matched as
    // literal text, so neither spelling can replace the other.
    return lanzarOperacion({QStringLiteral("apps-sin-usar"), udid, copiaDelIPhone}, QStringLiteral("Mirando qué apps no abres"),
                           false, std::move(alAvisar), {QStringLiteral("apps_sin_usar")});
}

bool Tarea::informeDeSalud(const QString &udid, const QString &salida, AlResumir resumen)
{
    auto alAvisar = [this, salida, resumen = std::move(resumen)](const Motor::Aviso &a) {
        if (!es(a, "informe_salud"))
            return;
        ponerDetalle(QStringLiteral("Informe listo · batería al ") + cifra(entero(a, "salud_bateria")) + QStringLiteral("%"));
        // Opened before the summary goes out, because that text tells the person the report is
        // already open in the browser.
        abrirLoEscrito(salida);
        QString frase = QStringLiteral("Informe listo. Se ha abierto en el navegador: para guardarlo en PDF, Archivo › "
                                       "Imprimir › Guardar como PDF.");
        // The warning is appended to the same sentence, so the callback is called once with the
        // whole text.
        if (LecturaAviso::cierto(a, "bloqueado"))
            frase += QStringLiteral("\n\n⚠️ Recuerda: tienes «Buscar mi iPhone» activo. Apágalo antes de vender.");
        if (resumen)
            resumen(frase);
    };
    return lanzarOperacion({QStringLiteral("informe-salud"), udid, salida}, QStringLiteral("Preparando el informe del iPhone"),
                           false, std::move(alAvisar), {QStringLiteral("informe_salud")}, carpetaDe(salida));
}
