// A movie's boxes, down to its first video track's header.
#include "platform/GiroDeVideo.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    QByteArray bytes(reinterpret_cast<const char *>(datos), qsizetype(largo));
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    const int g = GiroDeVideo::grados(b);
    if (g != 0 && g != 90 && g != 180 && g != 270)
        __builtin_trap();
    return 0;
}
