/*
 * Copies the audio of an unpacked backup into the data folder: voice memos under names the disk
 * can hold, voicemail under its row numbers beside a text listing of the messages. Both readers
 * find their source, create the destination, then copy file by file while seguir() holds,
 * gathering failures in a NoGuardados that is told once after the loop. The memo reader also works
 * through the destination's record of written files: a name is taken there before its copy is
 * made, and the record is saved after the last one.
 */
#include "backupdata/CarpetaDatos.h"
#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "backupdata/NombresEnDisco.h"
#include "backupdata/RegistroDeEscritos.h"

#include "core/Formato.h"
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

// Voice memos and visual voicemail: the recordings copied out of the backup.

namespace Extraccion {

std::optional<QString> notasDeVoz(const QString &desde, const QString &a)
{
    QString fuente;
    // The first of these folders that exists is the source, even if it holds no recordings; the
    // later ones are then not looked at.
    for (const QString &relativa : {QStringLiteral("Grabadora"),
                                    QStringLiteral("AppDomainGroup-group.com.apple.VoiceMemos.shared/Recordings"),
                                    QStringLiteral("MediaDomain/Recordings")}) {
        if (const auto carpeta = carpetaDentro(desde, relativa)) {
            fuente = *carpeta;
            break;
        }
    }
    if (fuente.isEmpty())
        return std::nullopt;

    const QString destino = a + QLatin1Char('/') + CarpetaDatos::kGrabadora;
    QString sinCarpeta;
    // A failure does not end the reader here: its reason is kept, so that each recording found
    // below is reported as not saved.
    crearCarpeta(destino, &sinCarpeta);
    static const QStringList kExtensiones = {QStringLiteral("m4a"), QStringLiteral("wav"), QStringLiteral("mp3"),
                                             QStringLiteral("caf")};
    // In the order of their paths, so that names the disk holds as one are
    // numbered the same way at every reading.
    QStringList grabaciones;
    QDirIterator it(fuente, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext() && seguir()) {
        const QString ruta = it.next();
        // Compared in lower case and by the last suffix only, so "Nota.M4A" is taken.
        if (kExtensiones.contains(it.fileInfo().suffix().toLower()))
            grabaciones << ruta;
    }
    std::sort(grabaciones.begin(), grabaciones.end());
    NombresEn nombres(destino);
    RegistroDeEscritos registro(destino);
    // Two recordings of one name go to one file, the later copied one
    // remaining; names that only the disk holds as one keep both, and
    // neither takes the other's file.
    QHash<QString, QString> dados;
    // Distinct source names under the form in which the disk compares them. Where it holds
    // "Nota.m4a" and "nota.m4a" as one, that key has two names; two files both called "Nota.m4a"
    // in different folders add just one.
    QHash<QString, QSet<QString>> hacen;
    const auto comparable = [&nombres](const QString &n) {
        return CarpetaDatos::nombreComparable(CarpetaDatos::nombreAdmitido(n, nombres.como()), nombres.como());
    };
    for (const QString &ruta : std::as_const(grabaciones)) {
        const QString nombre = QFileInfo(ruta).fileName();
        hacen[comparable(nombre)].insert(nombre);
    }
    qint64 copiadas = 0;
    // Said, so that a full disk does not read as an iPhone without recordings.
    NoGuardados noGuardadas;
    for (const QString &ruta : grabaciones) {
        if (!seguir())
            break;
        const QString nombre = QFileInfo(ruta).fileName();
        if (!sinCarpeta.isEmpty()) {
            noGuardadas.anotar(nombre, sinCarpeta);
            continue;
        }
        auto dado = dados.find(nombre);
        const QByteArray clave = nombre.toUtf8();
        // The destination name is chosen once per source name, so a second recording of that name
        // reuses it. The record is asked about each candidate; its last argument is true only for
        // the unchanged name, and only when no differently spelled recording here competes for it.
        if (dado == dados.end()) {
            const bool unico = hacen.value(comparable(nombre)).size() == 1;
            dado = dados.insert(nombre, nombres.paraCopia(nombre, false, [&](const QString &otro) {
                return registro.tomar(otro, clave, ruta, unico && otro == nombre);
            }));
        }
        QString porque;
        // A file that already holds these bytes as this item's counts as copied too. A failure
        // after a cancel is not noted, since the cancel is its likely cause.
        if (copiarDeUnItem(registro, ruta, destino + QLatin1Char('/') + *dado, *dado, clave, &porque))
            ++copiadas;
        else if (seguir())
            noGuardadas.anotar(nombre, porque);
    }
    // Reached after a cancel as well, so that the recordings copied before it are not lost from
    // the record.
    registro.guardar();
    noGuardadas.decir(QStringLiteral("la grabación"), QStringLiteral("grabaciones"));
    if (copiadas == 0)
        return std::nullopt;
    return Formato::concuerda(copiadas, "Grabadora: %n grabación (carpeta Grabadora)",
                              "Grabadora: %n grabaciones (carpeta Grabadora)");
}

std::optional<QString> buzonDeVoz(const QString &desde, const QString &a)
{
    const auto ruta = buscarBase(QStringLiteral("voicemail.db"), desde,
                                 {QStringLiteral("HomeDomain/Library/Voicemail/voicemail.db")});
    if (!ruta)
        return std::nullopt;
    const BaseDeDatos base = abrirPublico(*ruta);
    if (!base)
        return std::nullopt;
    // The rows are read by position below: 0 names the audio file, 1 is the caller, 2 the stored
    // date, 3 the duration.
    const QList<Fila> filas =
        filasPublicas(base, QStringLiteral("SELECT ROWID, IFNULL(sender,''), date, duration FROM voicemail"));
    if (filas.isEmpty())
        return std::nullopt;

    // A cancel may have cut the query short; leaving here keeps a partial list from being used and
    // creates no folder.
    if (!seguir())
        return std::nullopt;
    const QString carpeta = a + QLatin1Char('/') + CarpetaDatos::kBuzonDeVoz;
    QString sinCarpeta;
    crearCarpeta(carpeta, &sinCarpeta);
    // One walk of the backup finds every recording, however many records there are.
    QHash<QString, QString> audios;
    QDirIterator it(desde, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext() && seguir()) {
        const QString r = it.next();
        // The first path met for a name is kept; later files of the same name are ignored.
        if (it.fileName().endsWith(QStringLiteral(".amr")) && !audios.contains(it.fileName()))
            audios.insert(it.fileName(), r);
    }

    QString texto = QStringLiteral("BUZÓN DE VOZ\n\n");
    qint64 guardados = 0;
    NoGuardados noGuardados;
    for (const Fila &f : filas) {
        // Leaves before the listing is written, so an earlier one stays whole; audios already
        // copied remain.
        if (!seguir())
            return std::nullopt;
        // The row with ROWID 7 has its recording in "7.amr".
        const QString audio = f.value(0) + QStringLiteral(".amr");
        // The duration as the database holds it; a whole number agrees with its word.
        bool entero = false;
        const qint64 segundos = f.value(3).toLongLong(&entero);
        // Added before the audio is looked up, so a message without a recording is still listed. A
        // duration of "1" gives "1 segundo"; "12.5" is no whole number and is kept as "12.5
        // segundos".
        texto += f.value(1) + QStringLiteral("  —  ") + fechaApplePublica(f.value(2)) + QStringLiteral("  (")
                 + (entero ? Formato::concuerda(segundos, "%n segundo", "%n segundos")
                           : f.value(3) + QStringLiteral(" segundos"))
                 + QStringLiteral(")  →  ") + audio + QLatin1Char('\n');
        // Only a name met in the walk is copied: one path component, never a way out.
        const auto hallado = audios.constFind(audio);
        if (hallado == audios.constEnd())
            continue;
        // Starting from the folder's reason skips the copy when there is no folder to hold it, and
        // that reason is what gets noted.
        QString porque = sinCarpeta;
        if (porque.isEmpty() && copiarEncima(*hallado, carpeta + QLatin1Char('/') + audio, &porque))
            ++guardados;
        else if (seguir())
            noGuardados.anotar(audio, porque);
    }
    noGuardados.decir(QStringLiteral("el audio del buzón de voz"), QStringLiteral("audios del buzón de voz"));
    QString porque = sinCarpeta;
    // The listing decides the result: without it there is no summary line, even when audios were
    // copied.
    if (!porque.isEmpty()
        || !escribirBytes(texto.toUtf8(), carpeta + QLatin1Char('/') + CarpetaDatos::kQuienLlamo, &porque)) {
        if (seguir())
            avisar(QStringLiteral("No pude guardar ") + CarpetaDatos::kBuzonDeVoz + QLatin1Char('/')
                   + CarpetaDatos::kQuienLlamo + QStringLiteral(": ") + porque + QLatin1Char('.'));
        return std::nullopt;
    }
    // The first number counts the messages listed, the second the audios copied, so they differ
    // when a recording is absent or failed.
    return Formato::concuerda(filas.size(), "Buzón de voz: %n mensaje, ", "Buzón de voz: %n mensajes, ")
           + Formato::concuerda(guardados, "%n audio guardado", "%n audios guardados");
}

}
