/*
 * Copies a file or a folder tree to a chosen place, or a list of files into one folder, keeping a
 * count that another thread can read. parte resolves both paths, refuses overlapping ones, builds
 * the copy in a temporary folder next to the destination and only then swaps it in. aCarpeta
 * copies straight into the folder under names found by nombreLibre, and goes on after a failure.
 * Both count through contarUno, which adds to hechos and never resets it, so each copy needs a
 * fresh Avance.
 */
#include "backupdata/CopiarDatos.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {

bool dentroO(const QString &a, const QString &b)
{
    // The slash keeps siblings apart: "/a/fotos/x" starts with "/a/fotos/", "/a/fotos2" does not.
    // The root already ends in one.
    return a == b || a.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

// The real path of what `ruta` would be: its folder resolved, its name as given.
QString real(const QString &ruta)
{
    const QFileInfo i(ruta);
    const QString carpeta = QFileInfo(i.absolutePath()).canonicalFilePath();
    if (carpeta.isEmpty())
        return QDir::cleanPath(i.absoluteFilePath());
    // A link keeps its own path instead of its target's, so that parte replaces the link and not
    // what it points to.
    if (i.exists() && !i.isSymLink())
        return i.canonicalFilePath();
    return QDir(carpeta).filePath(i.fileName());
}

std::function<void(int)> &trasCadaFichero()
{
    // Shared by all threads without a lock, so it must be set while no copy is running.
    static std::function<void(int)> oyente;
    return oyente;
}

void contarUno(CopiarDatos::Avance *avance)
{
    // Without an Avance the listener is not called either.
    if (!avance)
        return;
    const int hechos = avance->hechos.fetch_add(1, std::memory_order_relaxed) + 1;
    if (trasCadaFichero())
        trasCadaFichero()(hechos);
}

// Used by both the count and the copy, so that the total matches the files copied.
constexpr QDir::Filters kTodoSinEnlaces =
    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks;

// The files a copy of the folder will take, counted before it starts so that
// its progress can say "de M".
int contarFicheros(const QString &origen)
{
    int n = 0;
    QDirIterator it(origen, kTodoSinEnlaces, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isFile())
            ++n;
    }
    return n;
}

bool copiarArbol(const QString &origen, const QString &destino, CopiarDatos::Avance *avance)
{
    // Done before looking for entries, so that an empty folder still gives a folder.
    if (!QDir().mkpath(destino))
        return false;
    QDirIterator it(origen, kTodoSinEnlaces, QDirIterator::Subdirectories);
    const QDir base(origen);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QFileInfo i = it.fileInfo();
        // With origen "/o" and destino "/d", "/o/x/y.jpg" goes to "/d/x/y.jpg".
        const QString a = QDir(destino).filePath(base.relativeFilePath(ruta));
        if (i.isDir()) {
            if (!QDir().mkpath(a))
                return false;
        } else if (i.isFile()) {
            if (!QFile::copy(ruta, a))
                return false;
            contarUno(avance);
        }
    }
    return true;
}

} // namespace

QString CopiarDatos::textoAvance(const Avance &avance)
{
    const int total = avance.total.load(std::memory_order_relaxed);
    if (total == 0)
        return QStringLiteral("Copiando…");
    // Files may appear after the count: 12 done of 10 is shown as 10 of 10.
    const int hechos = std::min(avance.hechos.load(std::memory_order_relaxed), total);
    return QStringLiteral("Copiando %1 de %2…").arg(hechos).arg(total);
}

void CopiarDatos::ponerTrasCadaFichero(std::function<void(int)> oyente)
{
    trasCadaFichero() = std::move(oyente);
}

std::optional<QString> CopiarDatos::parte(const QString &origen, const QString &destino, Avance *avance)
{
    const QFileInfo fuente(origen);
    // exists() follows links, so a link to a live file needs the second test.
    if (!fuente.exists() || fuente.isSymLink())
        return QStringLiteral("ya no está lo que querías copiar.");
    const QString desde = fuente.canonicalFilePath();
    const QString hacia = real(destino);
    if (dentroO(hacia, desde) || dentroO(desde, hacia))
        return QStringLiteral("elige un sitio fuera de lo que quieres copiar.");

    const QFileInfo destinoInfo(hacia);
    // The copy is made beside the destination and put in its place only when
    // whole, so that a failure leaves what was there untouched.
    QTemporaryDir junto(destinoInfo.absolutePath() + QStringLiteral("/.brezal-copia-XXXXXX"));
    if (!junto.isValid())
        return QStringLiteral("no se puede escribir en esa carpeta.");
    // junto deletes itself and whatever is still in it at every return from here on.
    const QString provisional = junto.filePath(destinoInfo.fileName());
    // An empty folder leaves the total at 0, which textoAvance shows as still counting.
    if (avance)
        avance->total = fuente.isDir() ? contarFicheros(desde) : 1;
    bool copiado = false;
    if (fuente.isDir()) {
        copiado = copiarArbol(desde, provisional, avance);
    } else {
        copiado = QFile::copy(desde, provisional);
        if (copiado)
            contarUno(avance);
    }
    if (!copiado)
        return QStringLiteral("no se pudo copiar todo (¿queda sitio en el disco?).");
    // A link whose target is gone does not "exist", yet it holds the name.
    if (destinoInfo.exists() || destinoInfo.isSymLink()) {
        // A link to a folder is removed as a file, leaving the folder's contents alone.
        const bool quitado = destinoInfo.isDir() && !destinoInfo.isSymLink() ? QDir(hacia).removeRecursively()
                                                                             : QFile::remove(hacia);
        if (!quitado)
            return QStringLiteral("no se pudo quitar lo que ya había con ese nombre.");
    }
    // This rename does not replace an existing item, so the old one has to go first.
    if (!QDir().rename(provisional, hacia))
        return QStringLiteral("no se pudo dejar la copia en su sitio.");
    return std::nullopt;
}

QString CopiarDatos::nombreLibre(const QString &nombre, const std::function<bool(const QString &)> &libre)
{
    if (libre(nombre))
        return nombre;
    const QFileInfo i(nombre);
    // Only the last extension is set apart: "a.tar.gz" gives "a.tar (2).gz".
    const QString base = i.completeBaseName();
    const QString ext = i.suffix();
    // Ends only when libre accepts a name.
    for (int n = 2;; ++n) {
        QString otro = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        if (!ext.isEmpty())
            otro += QLatin1Char('.') + ext;
        if (libre(otro))
            return otro;
    }
}

CopiarDatos::Cuenta CopiarDatos::aCarpeta(const QStringList &ficheros, const QString &carpeta, Avance *avance)
{
    Cuenta c;
    if (avance)
        avance->total = int(ficheros.size());
    const QDir destino(carpeta);
    for (const QString &f : ficheros) {
        // The disk is asked for each file, so a second "a.jpg" in the list becomes "a (2).jpg".
        const QString nombre = nombreLibre(QFileInfo(f).fileName(), [&destino](const QString &n) {
            const QFileInfo i(destino.filePath(n));
            return !i.exists() && !i.isSymLink();
        });
        if (QFileInfo(f).isFile() && QFile::copy(f, destino.filePath(nombre)))
            ++c.copiados;
        else
            ++c.fallidos;
        // Failures count too, so that hechos reaches the total.
        contarUno(avance);
    }
    return c;
}
