#include "Fichero.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

#include <unistd.h>

QString comoFichero(const uint8_t *datos, size_t largo)
{
    static const QString ruta = [] {
        QByteArray plantilla = QFile::encodeName(QDir::tempPath()) + "/brezal-fuzz-XXXXXX";
        const int fd = mkstemp(plantilla.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        const QString r = QFile::decodeName(plantilla);
        std::atexit([] { QFile::remove(ruta); });
        return r;
    }();
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char *>(datos), qint64(largo)) != qint64(largo))
        std::abort();
    return ruta;
}
