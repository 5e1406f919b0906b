#include "platform/Vision.h"

#include "platform/VisionLocal.h"

#include <QMutex>

namespace {

QMutex cerrojo;
std::shared_ptr<Vision> puesta;

}

std::shared_ptr<Vision> Vision::actual()
{
    QMutexLocker l(&cerrojo);
    if (!puesta)
        puesta = std::make_shared<VisionLocal>();
    return puesta;
}

void Vision::poner(std::shared_ptr<Vision> otra)
{
    QMutexLocker l(&cerrojo);
    puesta = std::move(otra);
}
