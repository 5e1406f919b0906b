/*
 * Gives a fuzz harness, for the life of its process, one temporary file, one temporary folder and
 * one Qt application object. Both paths are made on first use, kept in function statics and
 * removed by exit handlers. Their contents last only until the next call, which truncates and
 * rewrites the file or empties the folder. A failure here aborts, as it is no fault of the input.
 */
#include "Fichero.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>

#include <unistd.h>

QString comoFichero(const uint8_t *datos, size_t largo)
{
    // Never destroyed: the removal at exit runs after the statics are gone.
    static const QString &ruta = *[] {
        QByteArray plantilla = QFile::encodeName(QDir::tempPath()) + "/brezal-fuzz-XXXXXX";
        const int fd = mkstemp(plantilla.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        auto *r = new QString(QFile::decodeName(plantilla));
        std::atexit([] { QFile::remove(ruta); });
        return r;
    }();
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char *>(datos), qint64(largo)) != qint64(largo))
        std::abort();
    return ruta;
}

QString carpetaVacia()
{
    static const QString &ruta = *[] {
        QByteArray plantilla = QFile::encodeName(QDir::tempPath()) + "/brezal-fuzz-carpeta-XXXXXX";
        if (!mkdtemp(plantilla.data()))
            std::abort();
        auto *r = new QString(QFile::decodeName(plantilla));
        std::atexit([] { QDir(ruta).removeRecursively(); });
        return r;
    }();
    QDir d(ruta);
    if (!d.removeRecursively() || !QDir().mkpath(ruta))
        std::abort();
    return ruta;
}

void conAplicacion()
{
    // QCoreApplication keeps using argc and argv after its constructor, so they must live as long
    // as it does.
    static int argc = 1;
    static char nombre[] = "fuzz";
    static char *argv[] = {nombre, nullptr};
    // Left to the end of the process, as the readers' threads may be.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}
