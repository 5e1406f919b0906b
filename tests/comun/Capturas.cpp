/*
 * Gives a test run one folder for its pictures: the first request makes it and later ones get the
 * same path. When the folder is a temporary one, an exit handler is registered with it, which
 * deletes it only on exit status 0.
 */
#include "Capturas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Runs at the process's exit with main's result: Qt Test's is the number of
// tests that failed.
void alAcabar(int estado, void *dato)
{
    const auto *ruta = static_cast<const std::string *>(dato);
    if (estado == 0) {
        std::error_code ignorado;
        std::filesystem::remove_all(*ruta, ignorado);
    } else {
        std::fprintf(stderr, "Las capturas de esta prueba quedan en %s\n", ruta->c_str());
    }
    delete ruta;
}

QString hacerCarpeta()
{
    const QString fija = qEnvironmentVariable("BREZAL_CAPTURAS");
    if (!fija.isEmpty()) {
        QDir().mkpath(fija);
        return fija;
    }
    QString prueba = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (prueba.isEmpty())
        prueba = QStringLiteral("prueba");
    QTemporaryDir dir(QDir::tempPath() + QLatin1Char('/') + prueba + QStringLiteral("-capturas-XXXXXX"));
    if (!dir.isValid())
        qFatal("No puedo crear la carpeta de las capturas en %s", qPrintable(QDir::tempPath()));
    // Whether it goes is known only at the exit.
    dir.setAutoRemove(false);
    // Unlike atexit, on_exit passes the exit status to the handler. The path travels as a heap
    // copy, which the handler frees, because `dir` is destroyed on return; a fixed folder returned
    // earlier never gets here.
    on_exit(alAcabar, new std::string(QFile::encodeName(dir.path()).toStdString()));
    return dir.path();
}

}

namespace Capturas {

QString carpeta()
{
    static const QString hecha = hacerCarpeta();
    return hecha;
}

QString ruta(const QString &nombre)
{
    return carpeta() + QLatin1Char('/') + nombre;
}

}
