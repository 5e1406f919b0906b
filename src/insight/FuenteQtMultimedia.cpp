/*
 * Passes video calls on to a capture engine created by a loadable module, and turns that engine's
 * callbacks into this object's signals. The first call that needs the engine loads it through
 * motorCargado, which tries once and keeps either the engine or the reason it is missing. Stopping
 * and closing work with the engine already there and do not load one.
 */
#include "insight/FuenteQtMultimedia.h"

#include "insight/MotorCaptura.h"
#include "platform/Modulos.h"

FuenteQtMultimedia::FuenteQtMultimedia() = default;

FuenteQtMultimedia::~FuenteQtMultimedia() = default;

MotorCaptura *FuenteQtMultimedia::motorCargado()
{
    if (probado)
        return motor.get();
    // Set before the attempt, so that a failed load is not repeated: later calls get the null
    // motor, and falta keeps the reason for them.
    probado = true;
    using Crear = MotorCaptura *(*)(const MotorCaptura::Avisos &);
    QString error;
    auto crear = reinterpret_cast<Crear>(Modulos::funcion(QStringLiteral("medios"), "brezal_crear_captura", &error));
    if (!crear) {
        qWarning("Sin el módulo de medios: %s", qPrintable(error));
        falta = QStringLiteral("falta el módulo de vídeo de Brezal; vuelve a instalar Brezal.");
        return nullptr;
    }
    MotorCaptura::Avisos avisos;
    avisos.fotograma = [this](const QImage &imagen) { enviar(imagen); };
    // Lets the engine ask beforehand whether a picture would be taken, since enviar drops one that
    // comes while the last is still untaken.
    avisos.quiereFotograma = [this] { return esperaFotograma(); };
    avisos.grabacionTerminada = [this](const QString &error, const QString &ruta) {
        Q_EMIT grabacionTerminada(error, ruta);
    };
    avisos.perdida = [this](const QString &motivo) { Q_EMIT perdida(motivo); };
    avisos.cerrado = [this] { deleteLater(); };
    motor.reset(crear(avisos));
    return motor.get();
}

std::optional<QString> FuenteQtMultimedia::impedimento()
{
    if (motorCargado())
        return std::nullopt;
    return falta;
}

QList<EntradaVideo> FuenteQtMultimedia::entradas()
{
    MotorCaptura *m = motorCargado();
    return m ? m->entradas() : QList<EntradaVideo>();
}

std::optional<QString> FuenteQtMultimedia::montar(const EntradaVideo &entrada)
{
    MotorCaptura *m = motorCargado();
    return m ? m->montar(entrada) : std::optional<QString>(falta);
}

void FuenteQtMultimedia::parar()
{
    if (motor)
        motor->parar();
}

std::optional<QString> FuenteQtMultimedia::grabar(const QString &ruta)
{
    MotorCaptura *m = motorCargado();
    return m ? m->grabar(ruta) : std::optional<QString>(falta);
}

void FuenteQtMultimedia::pararGrabacion()
{
    if (motor)
        motor->pararGrabacion();
}

QString FuenteQtMultimedia::extension()
{
    MotorCaptura *m = motorCargado();
    return m ? m->extension() : QStringLiteral("mp4");
}

// With an engine, deletion waits for its cerrado callback. Without one there is no recording to
// wait for, so the object goes at once.
void FuenteQtMultimedia::cerrar()
{
    // The module says when a running recording has closed its file.
    if (motor)
        motor->cerrar();
    else
        deleteLater();
}
