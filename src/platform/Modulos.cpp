#include "platform/Modulos.h"

#include "core/SegundoPlano.h"
#include "platform/Memoria.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>

#include <functional>
#include <memory>

namespace {

// Held only to find or add an entry, never across a load: the window's
// thread may open a small library while a worker loads a module of ninety.
QMutex cerrojo;
struct Cargado
{
    QMutex cerrojo;   // held across this library's load
    std::shared_ptr<QLibrary> biblioteca;
};
// Never unloaded: what a module made (a backend, its threads' state) may
// outlive any one caller.
QHash<QString, std::shared_ptr<Cargado>> cargados;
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
    std::shared_ptr<Cargado> entrada;
    {
        QMutexLocker l(&cerrojo);
        std::shared_ptr<Cargado> &e = cargados[clave];
        if (!e)
            e = std::make_shared<Cargado>();
        entrada = e;
    }
    std::shared_ptr<QLibrary> modulo;
    {
        QMutexLocker l(&entrada->cerrojo);
        if (!entrada->biblioteca) {
            if (esModulo) {
                bool falta;
                {
                    QMutexLocker g(&cerrojo);
                    falta = !previas.contains(clave);
                }
                if (falta) {
                    QSet<QString> antes = Memoria::bibliotecas();
                    QMutexLocker g(&cerrojo);
                    previas.insert(clave, std::move(antes));
                }
            }
            std::shared_ptr<QLibrary> nueva(crear());
            nueva->load();
            if (!nueva->isLoaded()) {
                if (error)
                    *error = nueva->errorString();
                // Tried again next time: a module installed meanwhile is found.
                return nullptr;
            }
            entrada->biblioteca = std::move(nueva);
        }
        modulo = entrada->biblioteca;
    }
    QFunctionPointer f = modulo->resolve(funcion);
    if (!f && error)
        *error = modulo->errorString();
    return f;
}

// The libraries a module's own should meet first, in the program's global
// scope, where this machine has them: dlib, in the vision module, multiplies
// through BLAS, and the serial OpenBLAS does it several times faster than the
// reference BLAS, with no threads of its own beside the analysis' workers.
// dlib binds its calls when it is loaded, and looks in the global scope
// before its own libraries, whatever BLAS the machine's libblas.so.3 is.
// Without it dlib keeps that one. Kept for the rest of the run, as the module.
void adelantar(const QString &nombre)
{
    if (nombre != QLatin1String("vision"))
        return;
    const QString ruta = QStringLiteral(BREZAL_OPENBLAS_SERIE);
    if (!QFileInfo(ruta).isFile())
        return;
    static QLibrary blas(ruta);
    blas.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (!blas.load())
        qWarning("La visión sigue con el BLAS del sistema: %s", qPrintable(blas.errorString()));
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
    return resolver(
        ruta,
        [&ruta, &nombre] {
            adelantar(nombre);
            return new QLibrary(ruta);
        },
        funcion, error, true);
}

QThreadPool &Modulos::cargador()
{
    static QThreadPool &p = SegundoPlano::grupoPropio(1);
    return p;
}

bool Modulos::cargado(const QString &nombre)
{
    std::shared_ptr<Cargado> entrada;
    {
        QMutexLocker l(&cerrojo);
        entrada = cargados.value(rutaDe(nombre));
    }
    if (!entrada || !entrada->cerrojo.tryLock())
        return false;
    const bool hay = entrada->biblioteca != nullptr;
    entrada->cerrojo.unlock();
    return hay;
}

qint64 Modulos::soltarPaginas(const QString &nombre)
{
    const QString ruta = rutaDe(nombre);
    // The process's map names the module by its real path; asked of the
    // file system before the lock, which the window's thread takes too.
    const QString mapeado = QFileInfo(ruta).canonicalFilePath();
    QSet<QString> salvo;
    QList<QSet<QString>> despues;
    {
        QMutexLocker l(&cerrojo);
        const auto p = previas.constFind(ruta);
        if (p == previas.constEnd())
            return 0;
        salvo = *p;
        // The modules first loaded while this one was.
        for (auto m = previas.cbegin(); m != previas.cend(); ++m) {
            if (m.key() != ruta && !mapeado.isEmpty() && m->contains(mapeado))
                despues << *m;
        }
    }
    // What came with a module loaded since is that module's to let go, once
    // its own users are done: a video playing or an analysis under way
    // would fault its libraries' pages back in.
    if (!despues.isEmpty()) {
        const QSet<QString> ahora = Memoria::bibliotecas();
        for (const QSet<QString> &antes : std::as_const(despues)) {
            for (const QString &b : ahora) {
                if (!antes.contains(b))
                    salvo.insert(b);
            }
        }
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
