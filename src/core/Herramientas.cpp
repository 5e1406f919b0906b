/*
 * Looks for the command-line tools in an ordered list of folders and keeps the answers in one
 * record shared by the whole process. The first call that needs the record fills all of it through
 * listos(); later calls read it without touching the disk, so a tool installed meanwhile stays
 * unseen until olvidar(). localizar() shares the folder list but tests the disk on each call.
 */
#include "core/Herramientas.h"

#include "platform/Entorno.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace {

// Once `hechos` is true, an empty optional means the tool was looked for and not found.
struct Hallazgos
{
    std::mutex cerrojo;
    bool hechos = false;
    QStringList rutas;
    std::optional<QString> id, info, backup2, pymobile, mvt, pipx;
    bool listasMvt = false;
};

Hallazgos &hallazgos()
{
    // Built on first use, and C++ guarantees that threads arriving together see it built once.
    static Hallazgos h;
    return h;
}

QStringList calcularRutas()
{
    // A fixed list replaces the usual folders entirely; nothing is appended to it.
    const QStringList fijadas = Entorno::rutasBusquedaFijadas();
    if (!fijadas.isEmpty())
        return fijadas;
    QStringList rutas;
    const QString recursos = Entorno::recursos();
    // Order is priority: a tool under the resources folder wins over one installed in the system.
    if (QFileInfo(recursos).isDir()) {
        rutas << recursos + QStringLiteral("/motor/bin") << recursos + QStringLiteral("/motor");
    }
    rutas << QStringLiteral("/usr/local/bin") << QStringLiteral("/opt/homebrew/bin")
          << Entorno::home() + QStringLiteral("/.local/bin") << QStringLiteral("/usr/bin");
    return rutas;
}

std::optional<QString> buscarEn(const QStringList &rutas, const QString &nombre)
{
    for (const QString &carpeta : rutas) {
        const QString ruta = carpeta + QLatin1Char('/') + nombre;
        const QFileInfo info(ruta);
        // Folders usually carry the execute permission too, so isExecutable() alone would accept a
        // folder with the tool's name.
        if (info.isFile() && info.isExecutable())
            return ruta;
    }
    return std::nullopt;
}

// mvt keeps the lists it downloads in its data folder (appdirs'
// user_data_dir: $XDG_DATA_HOME/mvt) under "indicators", and reads every file
// there whose name ends in ".stix2", in any case. A handful of files.
bool hayListasMvt()
{
    // A folder that does not exist lists no names, which gives false.
    const QDir carpeta(Entorno::datosUsuario() + QStringLiteral("/mvt/indicators"));
    const QStringList nombres = carpeta.entryList(QDir::Files | QDir::Hidden);
    return std::any_of(nombres.cbegin(), nombres.cend(),
                       [](const QString &n) { return n.endsWith(QLatin1String(".stix2"), Qt::CaseInsensitive); });
}

Hallazgos &listos()
{
    auto &h = hallazgos();
    // Held during the whole search, so a second thread waits for the results instead of searching
    // again.
    std::lock_guard bloqueo(h.cerrojo);
    if (!h.hechos) {
        h.rutas = calcularRutas();
        h.id = buscarEn(h.rutas, QStringLiteral("idevice_id"));
        h.info = buscarEn(h.rutas, QStringLiteral("ideviceinfo"));
        h.backup2 = buscarEn(h.rutas, QStringLiteral("idevicebackup2"));
        h.pymobile = buscarEn(h.rutas, QStringLiteral("pymobiledevice3"));
        h.mvt = buscarEn(h.rutas, QStringLiteral("mvt-ios"));
        h.pipx = buscarEn(h.rutas, QStringLiteral("pipx"));
        h.listasMvt = hayListasMvt();
        h.hechos = true;
    }
    return h;
}

} // namespace

QStringList Herramientas::rutasBusqueda() { return listos().rutas; }

std::optional<QString> Herramientas::localizar(const QString &nombre)
{
    return buscarEn(rutasBusqueda(), nombre);
}

std::optional<QString> Herramientas::ideviceID() { return listos().id; }
std::optional<QString> Herramientas::ideviceInfo() { return listos().info; }
std::optional<QString> Herramientas::idevicebackup2() { return listos().backup2; }
std::optional<QString> Herramientas::pymobiledevice() { return listos().pymobile; }
std::optional<QString> Herramientas::pipx() { return listos().pipx; }
std::optional<QString> Herramientas::mvtIos() { return listos().mvt; }

QStringList Herramientas::queFalta()
{
    const auto &h = listos();
    QStringList faltan;
    // One entry covers the three programs: with two of them absent the name still appears once.
    if (!h.id || !h.info || !h.backup2)
        faltan << QStringLiteral("libimobiledevice");
    if (!h.pymobile)
        faltan << QStringLiteral("pymobiledevice3");
    return faltan;
}

// Neither pipx nor mvt counts here.
bool Herramientas::todoListo() { return queFalta().isEmpty(); }

QStringList Herramientas::queFaltaParaEspias()
{
    const auto &h = listos();
    QStringList faltan;
    if (!h.mvt)
        faltan << QString::fromLatin1(kMvt);
    if (!h.listasMvt)
        faltan << QString::fromLatin1(kListasMvt);
    return faltan;
}

void Herramientas::olvidar()
{
    auto &h = hallazgos();
    std::lock_guard bloqueo(h.cerrojo);
    // The old values stay in place until listos() overwrites every one of them.
    h.hechos = false;
}
