#include "platform/MotorDeMedios.h"

#include <QByteArray>
#include <QtGlobal>

void MotorDeMedios::elegir()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}
