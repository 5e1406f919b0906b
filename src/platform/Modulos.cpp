#include "platform/Modulos.h"

#include "platform/Memoria.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QMutex>

#include <functional>
#include <memory>

namespace {

QMutex cerrojo;
// Never unloaded: what a module made (a backend, its threads' state) may
// outlive any one caller.
QHash<QString, std::shared_ptr<QLibrary>> cargados;
// For each module, the libraries mapped before it was first loaded: what
// came since came with it (or with what it loaded later, a media back-end).
QHash<QString, QSet<QString>> previas;

}

QString Modulos::carpeta()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/brezal/modulos"));
}

namespace {

QFunctionPointer resolver(const QString &clave, const std::function<QLibrary *()> &crear, const char *funcion,
                          QString *error, bool esModulo)
{
    std::shared_ptr<QLibrary> modulo;
    {
        QMutexLocker l(&cerrojo);
        std::shared_ptr<QLibrary> &m = cargados[clave];
        if (!m) {
            if (esModulo && !previas.contains(clave))
                previas.insert(clave, Memoria::bibliotecas());
            m.reset(crear());
            m->load();
        }
        modulo = m;
        if (!modulo->isLoaded()) {
            if (error)
                *error = modulo->errorString();
            // Tried again next time: a module installed meanwhile is found.
            cargados.remove(clave);
            return nullptr;
        }
    }
    QFunctionPointer f = modulo->resolve(funcion);
    if (!f && error)
        *error = modulo->errorString();
    return f;
}

QString rutaDe(const QString &nombre)
{
    // By its full path only: no search path can put another file in its place.
    return Modulos::carpeta() + QLatin1Char('/') + nombre + QStringLiteral(".so");
}

}

QFunctionPointer Modulos::funcion(const QString &nombre, const char *funcion, QString *error)
{
    const QString ruta = rutaDe(nombre);
    return resolver(ruta, [&ruta] { return new QLibrary(ruta); }, funcion, error, true);
}

qint64 Modulos::soltarPaginas(const QString &nombre)
{
    QSet<QString> salvo;
    {
        QMutexLocker l(&cerrojo);
        const auto p = previas.constFind(rutaDe(nombre));
        if (p == previas.constEnd())
            return 0;
        salvo = *p;
    }
    return Memoria::soltarPaginasDeBibliotecas(salvo);
}

QFunctionPointer Modulos::delSistema(const QString &biblioteca, int version, const char *funcion, QString *error)
{
    // By its file name with the major version: QLibrary given the version
    // apart would fall back to the unversioned name, which a development
    // package points at whatever version it has.
    const QString archivo = QStringLiteral("lib%1.so.%2").arg(biblioteca).arg(version);
    return resolver(archivo, [&archivo] { return new QLibrary(archivo); }, funcion, error, false);
}
