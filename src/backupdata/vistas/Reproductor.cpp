/*
 * Reaches the player through a function looked up by name in a module loaded at run time, so
 * nothing here links to the player's class. The loading can be done ahead with cargar; crear looks
 * the function up again, gathers the look and calls it.
 */
#include "backupdata/vistas/Reproductor.h"

#include "platform/Modulos.h"
#include "platform/MotorDeMedios.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

namespace {

// Has to match the extern "C" function the media module exports; a mismatch shows only at run
// time, as a failed lookup.
constexpr const char *kCrear = "brezal_crear_reproductor";

}

bool Reproductor::listo()
{
    return Modulos::cargado(QStringLiteral("medios"));
}

QString Reproductor::cargar()
{
    QString error;
    // A lookup that fails without a reason gets one here, so that an empty result is left to mean
    // success.
    if (!Modulos::funcion(QStringLiteral("medios"), kCrear, &error) && error.isEmpty())
        error = QStringLiteral("sin %1").arg(QLatin1String(kCrear));
    return error;
}

QString Reproductor::sinModulo(bool esVideo, const QString &error)
{
    qWarning("Sin el módulo de medios: %s", qPrintable(error));
    return (esVideo ? QStringLiteral("No se puede reproducir este vídeo: ")
                    : QStringLiteral("No se puede reproducir este audio: "))
        + QStringLiteral("falta el módulo de reproducción de Brezal; vuelve a instalar Brezal.");
}

Reproductor *Reproductor::crear(const QUrl &ruta, bool esVideo, QWidget *padre, QString *porQueNo)
{
    using Crear = Reproductor *(*)(const QUrl &, bool, const AspectoReproductor &, QWidget *);
    QString error;
    // The cast is unchecked: Crear must keep the exported function's exact parameters and return
    // type.
    auto crear = reinterpret_cast<Crear>(Modulos::funcion(QStringLiteral("medios"), kCrear, &error));
    if (!crear) {
        // sinModulo also writes the log line, so a caller passing null for porQueNo gets neither
        // sentence nor log.
        if (porQueNo)
            *porQueNo = sinModulo(esVideo, error);
        return nullptr;
    }
    // Before the player's back-end opens a decoder: a video sets them again
    // for what it holds.
    MotorDeMedios::acotarHilos();
    AspectoReproductor aspecto;
    aspecto.reproducir = Simbolos::icono(QStringLiteral("play.fill"), Qt::white);
    aspecto.pausa = Simbolos::icono(QStringLiteral("pause.fill"), Qt::white);
    aspecto.onda = Simbolos::imagen(QStringLiteral("waveform"), Colores::textoTerciario(), 96);
    aspecto.aviso = Colores::naranja();
    aspecto.normal = Letra::normal();
    aspecto.pequena = Letra::pequena();
    aspecto.antesDeAbrirVideo = [](QSize tamano, double cuadros) { MotorDeMedios::acotarHilos(tamano, cuadros); };
    return crear(ruta, esVideo, aspecto, padre);
}
