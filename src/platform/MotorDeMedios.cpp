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

int MotorDeMedios::acotarHilos()
{
    // Once a run: the count is FFmpeg's own, kept for every decoder it opens.
    static const int contados = [] {
        if (qgetenv("QT_MEDIA_BACKEND") != "ffmpeg")
            return 0;
        // The library Qt's FFmpeg back-end is built against, and which it
        // loads with the first player anyway.
        QString error;
        auto forzar = reinterpret_cast<void (*)(int)>(
            Modulos::delSistema(QStringLiteral("avutil"), 57, "av_cpu_force_count", &error));
        if (!forzar) {
            qWarning("Los descodificadores de vídeo usarán un hilo por procesador: %s", qPrintable(error));
            return 0;
        }
        // Two counted, FFmpeg runs three threads: a 1080p phone video then
        // decodes several times faster than it plays.
        const int n = std::clamp(QThread::idealThreadCount(), 1, kProcesadoresParaDescodificar);
        forzar(n);
        return n;
    }();
    return contados;
}
