#include "platform/Modulos.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QMutex>

#include <memory>

namespace {

QMutex cerrojo;
// Never unloaded: what a module made (a backend, its threads' state) may
// outlive any one caller.
QHash<QString, std::shared_ptr<QLibrary>> cargados;

}

QString Modulos::carpeta()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/brezal/modulos"));
}

QFunctionPointer Modulos::funcion(const QString &nombre, const char *funcion, QString *error)
{
    std::shared_ptr<QLibrary> modulo;
    {
        QMutexLocker l(&cerrojo);
        std::shared_ptr<QLibrary> &m = cargados[nombre];
        if (!m) {
            // By its full path only: no search path can put another file in
            // its place.
            m = std::make_shared<QLibrary>(carpeta() + QLatin1Char('/') + nombre + QStringLiteral(".so"));
            m->load();
        }
        modulo = m;
        if (!modulo->isLoaded()) {
            if (error)
                *error = modulo->errorString();
            // Tried again next time: a module installed meanwhile is found.
            cargados.remove(nombre);
            return nullptr;
        }
    }
    QFunctionPointer f = modulo->resolve(funcion);
    if (!f && error)
        *error = modulo->errorString();
    return f;
}
