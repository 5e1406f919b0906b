/*
 * Puts in a file's place something that blocks, never ends, is huge or cannot be opened, to try
 * code that reads files. One enumerator chooses the row's label, what is made on disk and whether
 * this process could read it anyway, so a table row carries just that value.
 */
#include "NoFichero.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

const char *NoFichero::nombre(Clase clase)
{
    switch (clase) {
    case tuberia:
        return "tubería";
    case enlaceACeros:
        return "enlace a /dev/zero";
    case disperso:
        return "disperso de 4 GB";
    case enlaceATuberia:
        return "enlace a una tubería";
    case carpeta:
        return "carpeta";
    case sinPermiso:
        return "sin permiso de lectura";
    }
    return "";
}

bool NoFichero::poner(const QString &ruta, Clase clase, const QByteArray &contenido)
{
    if (!QDir().mkpath(QFileInfo(ruta).absolutePath()))
        return false;
    switch (clase) {
    case tuberia:
        return ::mkfifo(QFile::encodeName(ruta).constData(), 0600) == 0;
    case enlaceACeros:
        return QFile::link(QStringLiteral("/dev/zero"), ruta);
    case disperso: {
        QFile f(ruta);
        // The cast comes before the shift because 4 << 30 does not fit in 32 bits; the size is
        // 4294967297 bytes, set without writing data.
        return f.open(QIODevice::WriteOnly) && f.resize((qint64(4) << 30) + 1);
    }
    case enlaceATuberia: {
        const QString tubo = ruta + QStringLiteral(".tubo");
        return ::mkfifo(QFile::encodeName(tubo).constData(), 0600) == 0 && QFile::link(tubo, ruta);
    }
    case carpeta:
        return QDir().mkpath(ruta + QStringLiteral("/dentro"));
    case sinPermiso: {
        QFile f(ruta);
        // Permissions go last, since a file of mode 0 could not be opened for writing; the flush
        // brings out write errors before that.
        return f.open(QIODevice::WriteOnly) && f.write(contenido) == contenido.size() && f.flush()
               && ::chmod(QFile::encodeName(ruta).constData(), 0) == 0;
    }
    }
    return false;
}

void NoFichero::filasQueNoSeLeen()
{
    QTest::addColumn<NoFichero::Clase>("que");
    for (const Clase c : {tuberia, enlaceACeros, carpeta, sinPermiso})
        QTest::newRow(nombre(c)) << c;
}

bool NoFichero::seLeeIgual(Clase clase)
{
    return clase == sinPermiso && ::geteuid() == 0;
}
