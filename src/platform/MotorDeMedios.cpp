#include "platform/MotorDeMedios.h"

#include "platform/Modulos.h"

#include <QByteArray>
#include <QThread>
#include <QtGlobal>

#include <algorithm>

void MotorDeMedios::elegir()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

int MotorDeMedios::procesadoresPara(QSize tamano, double cuadros)
{
    if (tamano.isValid() && !tamano.isEmpty() && cuadros > 0
        && double(tamano.width()) * tamano.height() * cuadros <= kPixelesPorSegundoDeUnHilo)
        return 1;
    // Two counted, FFmpeg runs three threads: a 1080p phone video at 60
    // pictures a second, or a 4K one, then decodes faster than it plays.
    return std::clamp(QThread::idealThreadCount(), 1, kProcesadoresParaDescodificar);
}

int MotorDeMedios::acotarHilos(QSize tamano, double cuadros)
{
    // The count is FFmpeg's own, read by each decoder as it opens.
    using Forzar = void (*)(int);
    static const Forzar forzar = [] () -> Forzar {
        if (qgetenv("QT_MEDIA_BACKEND") != "ffmpeg")
            return nullptr;
        // The library Qt's FFmpeg back-end is built against, and which it
        // loads with the first player anyway.
        QString error;
        auto f = reinterpret_cast<Forzar>(Modulos::delSistema(QStringLiteral("avutil"), 57, "av_cpu_force_count", &error));
        if (!f)
            qWarning("Los descodificadores de vídeo usarán un hilo por procesador: %s", qPrintable(error));
        return f;
    }();
    if (!forzar)
        return 0;
    const int n = procesadoresPara(tamano, cuadros);
    forzar(n);
    return n;
}
