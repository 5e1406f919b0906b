#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "core/RutaSegura.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

// Reminders of iOS 13 and later: the Reminders app keeps them in stores of
// its own, one Core Data database per account (iCloud, the phone alone, each
// CalDAV account), in its app group's Container_v1/Stores as Data-<id>.sqlite.

namespace {

using Extraccion::Fila;

const QString kCarpetaDeIOS = QStringLiteral("AppDomainGroup-group.com.apple.reminders/Container_v1/Stores");

bool esAlmacen(const QFileInfo &info)
{
    const QString nombre = info.fileName();
    return info.isFile() && !info.isSymLink() && nombre.startsWith(QLatin1String("Data-"))
           && nombre.endsWith(QLatin1String(".sqlite"));
}

// Every store, in the order of their paths, so that the list never depends
// on how the file system lists a folder. Where the unpacked backup keeps the
// app group elsewhere, any Container_v1/Stores of a reminders group serves.
QStringList almacenes(const QString &desde)
{
    QStringList hallados;
    if (const auto carpeta = Extraccion::carpetaDentro(desde, kCarpetaDeIOS)) {
        const QFileInfoList entradas =
            QDir(*carpeta).entryInfoList({QStringLiteral("Data-*.sqlite")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &info : entradas) {
            if (esAlmacen(info) && RutaSegura::ficheroDentroDe(info.absoluteFilePath(), desde))
                hallados << info.absoluteFilePath();
        }
    } else {
        QDirIterator it(desde, {QStringLiteral("Data-*.sqlite")},
                        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString ruta = it.next();
            const QString padre = QFileInfo(ruta).path();
            if (padre.endsWith(QLatin1String("/Container_v1/Stores")) && padre.contains(QLatin1String("com.apple.reminders"))
                && esAlmacen(it.fileInfo()))
                hallados << ruta;
        }
    }
    std::sort(hallados.begin(), hallados.end());
    return hallados;
}

// Title, done ("1" or not), due date as stored, notes, all-day ("1" or not).
// A reminder marked for deletion is left out, and so is every reminder of a
// list marked for deletion: the list takes its reminders with it.
QString consulta(const BaseDeDatos &base)
{
    auto col = [&base](const char *tabla, const char *alias, const char *columna) {
        return QString::fromLatin1(Extraccion::columnaOpcional(base, tabla, alias, columna));
    };
    // Since iOS 14 reminders have a table of their own and lists another;
    // iOS 13 kept every object of the store in one table, reminders with
    // their title in ZTITLE1 and their list as a row of the same table.
    QString tabla, titulo, listas;
    if (Extraccion::hayTabla(base, "ZREMCDREMINDER")) {
        tabla = QStringLiteral("ZREMCDREMINDER");
        titulo = QStringLiteral("r.ZTITLE");
        listas = QStringLiteral("ZREMCDBASELIST");
    } else if (Extraccion::hayColumna(base, "ZREMCDOBJECT", "ZTITLE1")) {
        tabla = QStringLiteral("ZREMCDOBJECT");
        titulo = QStringLiteral("r.ZTITLE1");
        listas = QStringLiteral("ZREMCDOBJECT");
    } else {
        return {};
    }
    const QByteArray t = tabla.toLatin1();
    const QByteArray tl = listas.toLatin1();
    QString conLista, listaViva = QStringLiteral("1");
    if (Extraccion::hayColumna(base, t.constData(), "ZLIST") && Extraccion::hayColumna(base, tl.constData(), "Z_PK")
        && Extraccion::hayColumna(base, tl.constData(), "ZMARKEDFORDELETION")) {
        conLista = QStringLiteral(" LEFT JOIN %1 l ON l.Z_PK = r.ZLIST").arg(listas);
        listaViva = QStringLiteral("IFNULL(l.ZMARKEDFORDELETION, 0) = 0");
    }
    const QString vence = col(t.constData(), "r", "ZDUEDATE");
    // The iOS 14 table keeps reminders with a date and no title; iOS 13's
    // one table holds lists and other objects too, which have no ZTITLE1.
    const QString cuales = tabla == QLatin1String("ZREMCDREMINDER")
                               ? QStringLiteral("(%1 IS NOT NULL OR %2 IS NOT NULL)").arg(titulo, vence)
                               : titulo + QStringLiteral(" IS NOT NULL");
    return QStringLiteral("SELECT IFNULL(%1,''), IFNULL(%2, 0) = 1 OR %3 IS NOT NULL, %4, IFNULL(%5,''), IFNULL(%6, 0) = 1 "
                          "FROM %7 r%8 WHERE IFNULL(%9, 0) = 0 AND %10 AND %11")
        .arg(titulo, col(t.constData(), "r", "ZCOMPLETED"), col(t.constData(), "r", "ZCOMPLETIONDATE"), vence,
             col(t.constData(), "r", "ZNOTES"), col(t.constData(), "r", "ZALLDAY"), tabla, conLista,
             col(t.constData(), "r", "ZMARKEDFORDELETION"))
        .arg(listaViva, cuales);
}

double comoNumero(const QString &texto, bool *hay)
{
    const double valor = texto.toDouble(hay);
    if (*hay && !std::isfinite(valor))
        *hay = false;
    return valor;
}

} // namespace

namespace Extraccion {

std::optional<QList<QStringList>> recordatoriosDeIOS13(const QString &desde)
{
    const QStringList rutas = almacenes(desde);
    if (rutas.isEmpty())
        return std::nullopt;
    QList<Fila> filas;
    bool alguno = false;
    for (const QString &ruta : rutas) {
        if (!seguir())
            return std::nullopt;
        const BaseDeDatos base = abrirPublico(ruta);
        if (!base) {
            noPudeLeer(ruta, porQueNoSeLee(base));
            continue;
        }
        // A file that is no database at all only shows at its first statement.
        QString fallo;
        recorrerFilas(base, QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"), {}, [](const Fila &) { return false; },
                      &fallo);
        if (!fallo.isEmpty()) {
            noPudeLeer(ruta, fallo);
            continue;
        }
        const QString sql = consulta(base);
        if (sql.isEmpty())
            continue;
        alguno = true;
        recorrerFilas(base, sql, {}, [&filas](const Fila &f) {
            filas << f;
            return true;
        }, &fallo);
        if (!fallo.isEmpty())
            noPudeLeer(ruta, fallo);
    }
    if (!alguno || !seguir())
        return std::nullopt;
    // As the calendar's reminders are listed: those with a due date first, the
    // latest first, then those without one, each group by title.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila &a, const Fila &b) {
        bool hayA = false, hayB = false;
        const double va = comoNumero(a.value(2), &hayA);
        const double vb = comoNumero(b.value(2), &hayB);
        if (hayA != hayB)
            return hayA;
        if (hayA && va != vb)
            return va > vb;
        return a.value(0) < b.value(0);
    });
    return filas;
}

} // namespace Extraccion
