/*
 * Answers where the application's folders, its executable, the process list and the clock are,
 * letting a value set beforehand replace the real one. The replacements live in one object shared
 * by the whole process and guarded by one mutex; the getters copy a value out under the lock and
 * work out the default after letting it go. Some defaults build on others, so replacing the home
 * folder also moves the folders derived from it, unless an XDG variable decides them. Replacements
 * have to be in place before the code that uses them asks, since paths already handed out do not
 * change.
 */
#include "platform/Entorno.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty path, or an empty clock, means that nothing was replaced.
struct Ajustes
{
    std::mutex cerrojo;
    QString home;
    QString recursos;
    QString datos;
    QString temporal;
    QString enDisco;
    QString cache;
    QString procesos;
    QString ejecutable;
    QString comoFat;
    QStringList rutas;
    std::function<QDateTime()> reloj;
};

// Built on the first call, which C++ makes safe even when several threads arrive at once.
Ajustes &ajustes()
{
    static Ajustes a;
    return a;
}

// The member pointer picks the field, so one function does the locking for all the texts. It
// returns a copy, and the mutex is not recursive: calling this with the lock already held would
// deadlock.
QString leer(QString Ajustes::*campo)
{
    auto &a = ajustes();
    std::lock_guard bloqueo(a.cerrojo);
    return a.*campo;
}

void poner(QString Ajustes::*campo, const QString &valor)
{
    auto &a = ajustes();
    std::lock_guard bloqueo(a.cerrojo);
    a.*campo = valor;
}

} // namespace

bool Entorno::crearPrivada(const QString &ruta)
{
    const QByteArray nativa = QFile::encodeName(ruta);
    // Made 0700 from the start, so that it is never open to others, not even
    // for a moment; the folders above it are ordinary.
    if (!QDir().mkpath(QFileInfo(ruta).absolutePath())
        || (::mkdir(nativa.constData(), 0700) != 0 && errno != EEXIST))
        return false;
    // EEXIST was let through above, so what stands there may be anything. lstat does not follow a
    // link, which therefore fails the folder test.
    struct stat st {};
    if (::lstat(nativa.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // mkdir's mode is narrowed by the umask, and a folder that already existed may have any mode.
    return ::chmod(nativa.constData(), 0700) == 0;
}

QString Entorno::home()
{
    const QString h = leer(&Ajustes::home);
    return h.isEmpty() ? QDir::homePath() : h;
}

QString Entorno::recursos()
{
    const QString r = leer(&Ajustes::recursos);
    if (!r.isEmpty())
        return r;
    // The real executable's folder, even when ponerEjecutable has set another: /opt/x/bin gives
    // /opt/x/share/brezal.
    const QString bin = QCoreApplication::applicationDirPath();
    return QDir::cleanPath(bin + QStringLiteral("/../share/brezal"));
}

QString Entorno::datosUsuario()
{
    const QString d = leer(&Ajustes::datos);
    if (!d.isEmpty())
        return d;
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative path is ignored, as the XDG specification asks.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return home() + QStringLiteral("/.local/share");
}

QString Entorno::temporalPrivado()
{
    QString t = leer(&Ajustes::temporal);
    if (t.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
            t = runtime + QStringLiteral("/brezal");
        else
            t = home() + QStringLiteral("/.cache/brezal/tmp");
    }
    // Done on each call, so a folder removed while the application runs is made again.
    crearPrivada(t);
    return t;
}

namespace {

QString cacheDelSistema()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base = !cache.isEmpty() && QDir::isAbsolutePath(cache) ? cache : Entorno::home() + QStringLiteral("/.cache");
    return base + QStringLiteral("/brezal");
}

} // namespace

QString Entorno::temporalEnDisco()
{
    QString t = leer(&Ajustes::enDisco);
    if (t.isEmpty())
        t = cacheDelSistema() + QStringLiteral("/trabajo");
    crearPrivada(t);
    return t;
}

QString Entorno::cache()
{
    QString c = leer(&Ajustes::cache);
    if (c.isEmpty())
        c = cacheDelSistema();
    crearPrivada(c);
    return c;
}

QString Entorno::temporalSistema()
{
    const QString t = QDir::tempPath();
    const QString canonica = QFileInfo(t).canonicalFilePath();
    // The canonical path is empty when the folder does not exist; the plain one is given then.
    return canonica.isEmpty() ? t : canonica;
}

namespace {

QString pythonEn(const QString &venvs)
{
    const QString bin = venvs + QStringLiteral("/pymobiledevice3/bin/");
    for (const QString &nombre : {QStringLiteral("python3"), QStringLiteral("python")}) {
        const QFileInfo info(bin + nombre);
        // Both tests follow links, but the path returned is the one inside the venv: Python finds
        // its venv from the path it is started by.
        if (info.isFile() && info.isExecutable())
            return bin + nombre;
    }
    return {};
}

// pipx has moved its venvs between releases: PIPX_HOME wins when set; 1.3 and
// later use the data folder, while Debian 12's 1.1 (and any later pipx that
// finds that folder already there) keeps ~/.local/pipx.
QStringList candidatosPipx()
{
    QStringList venvs;
    const QString pipxHome = qEnvironmentVariable("PIPX_HOME");
    if (!pipxHome.isEmpty() && QDir::isAbsolutePath(pipxHome))
        venvs << pipxHome + QStringLiteral("/venvs");
    // These two are added whatever the environment says, so the list is never empty and venvsPipx
    // can take its first.
    venvs << Entorno::datosUsuario() + QStringLiteral("/pipx/venvs")
          << Entorno::home() + QStringLiteral("/.local/pipx/venvs");
    return venvs;
}

} // namespace

QString Entorno::venvsPipx()
{
    const QStringList candidatos = candidatosPipx();
    for (const QString &venvs : candidatos) {
        if (!pythonEn(venvs).isEmpty())
            return venvs;
    }
    return candidatos.first();
}

QString Entorno::pythonPipx()
{
    for (const QString &venvs : candidatosPipx()) {
        const QString python = pythonEn(venvs);
        if (!python.isEmpty())
            return python;
    }
    return {};
}

QDateTime Entorno::ahora()
{
    std::function<QDateTime()> reloj;
    {
        auto &a = ajustes();
        std::lock_guard bloqueo(a.cerrojo);
        reloj = a.reloj;
    }
    // Called on a copy with the lock released, so a replaced clock may itself use Entorno without
    // deadlocking.
    return reloj ? reloj() : QDateTime::currentDateTime();
}

QStringList Entorno::rutasBusquedaFijadas()
{
    auto &a = ajustes();
    std::lock_guard bloqueo(a.cerrojo);
    return a.rutas;
}

void Entorno::ponerRutasBusqueda(const QStringList &rutas)
{
    auto &a = ajustes();
    std::lock_guard bloqueo(a.cerrojo);
    a.rutas = rutas;
}

QString Entorno::procesos()
{
    const QString p = leer(&Ajustes::procesos);
    return p.isEmpty() ? QStringLiteral("/proc") : p;
}

QString Entorno::carpetaRaiz()
{
    return home() + QStringLiteral("/Brezal");
}

QString Entorno::ejecutable()
{
    const QString e = leer(&Ajustes::ejecutable);
    return e.isEmpty() ? QCoreApplication::applicationFilePath() : e;
}

QString Entorno::carpetaInstalada()
{
    // /opt/brezal/bin/brezal gives /opt/brezal.
    return QDir::cleanPath(QFileInfo(ejecutable()).absolutePath() + QStringLiteral("/.."));
}

// Setting an empty path brings the default back.
void Entorno::ponerHome(const QString &ruta) { poner(&Ajustes::home, ruta); }
void Entorno::ponerRecursos(const QString &ruta) { poner(&Ajustes::recursos, ruta); }
void Entorno::ponerDatosUsuario(const QString &ruta) { poner(&Ajustes::datos, ruta); }
void Entorno::ponerTemporalPrivado(const QString &ruta) { poner(&Ajustes::temporal, ruta); }
void Entorno::ponerTemporalEnDisco(const QString &ruta) { poner(&Ajustes::enDisco, ruta); }
void Entorno::ponerCache(const QString &ruta) { poner(&Ajustes::cache, ruta); }
void Entorno::ponerProcesos(const QString &ruta) { poner(&Ajustes::procesos, ruta); }
void Entorno::ponerEjecutable(const QString &ruta) { poner(&Ajustes::ejecutable, ruta); }
void Entorno::ponerComoFat(const QString &ruta) { poner(&Ajustes::comoFat, ruta); }

QString Entorno::comoFat()
{
    return leer(&Ajustes::comoFat);
}

void Entorno::ponerReloj(std::function<QDateTime()> reloj)
{
    auto &a = ajustes();
    std::lock_guard bloqueo(a.cerrojo);
    a.reloj = std::move(reloj);
}

// A field added to Ajustes has to be cleared here too, or its value would carry over into the next
// test.
void Entorno::restablecer()
{
    auto &a = ajustes();
    std::lock_guard bloqueo(a.cerrojo);
    a.home.clear();
    a.recursos.clear();
    a.datos.clear();
    a.temporal.clear();
    a.enDisco.clear();
    a.cache.clear();
    a.procesos.clear();
    a.ejecutable.clear();
    a.comoFat.clear();
    a.rutas.clear();
    a.reloj = nullptr;
}
