/*
 * Writes a file's content or ready-made bytes through a QSaveFile, and words the outcome for the
 * person. Both writers narrow the permissions before the first byte goes in, cancel on a failed
 * step and replace the destination only at commit().
 */
#include "backupdata/viewers/GuardarCopia.h"

#include "core/RutaSegura.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace GuardarCopia {

namespace {

// What is saved comes from the person's data: only its owner reads it,
// whatever the umask.
bool soloParaTi(QSaveFile &salida)
{
    return salida.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}

Resultado copiar(const QString &origen, const QString &destino)
{
    const QFileInfo fuente(origen);
    if (!fuente.isFile())
        return Resultado::fallo;
    const QFileInfo meta(destino);
    // Canonical paths see through links, so a destination that links back to the source counts as
    // the same file. A destination not there yet has no canonical path, hence exists() first.
    if (meta.exists() && meta.canonicalFilePath() == fuente.canonicalFilePath())
        return Resultado::mismoFichero;
    QFile entrada;
    if (!RutaSegura::abrirRegular(entrada, origen, RutaSegura::Enlace::seguir))
        return Resultado::fallo;
    QSaveFile salida(destino);
    if (!salida.open(QIODevice::WriteOnly) || !soloParaTi(salida)) {
        salida.cancelWriting();
        return Resultado::fallo;
    }
    QByteArray trozo;
    // Pieces of 1 MiB keep a large file out of memory. read() comes back empty both at the end and
    // on failure.
    while (!(trozo = entrada.read(1 << 20)).isEmpty()) {
        if (salida.write(trozo) != trozo.size()) {
            salida.cancelWriting();
            return Resultado::fallo;
        }
    }
    // Without this check, a read that broke off midway would be committed as a complete copy.
    if (entrada.error() != QFile::NoError) {
        salida.cancelWriting();
        return Resultado::fallo;
    }
    return salida.commit() ? Resultado::hecho : Resultado::fallo;
}

Resultado escribir(const QByteArray &bytes, const QString &destino)
{
    QSaveFile salida(destino);
    if (!salida.open(QIODevice::WriteOnly) || !soloParaTi(salida) || salida.write(bytes) != bytes.size()) {
        salida.cancelWriting();
        return Resultado::fallo;
    }
    return salida.commit() ? Resultado::hecho : Resultado::fallo;
}

QString explicar(Resultado r)
{
    switch (r) {
    case Resultado::hecho:
        return {};
    case Resultado::mismoFichero:
        return QStringLiteral("No se puede guardar encima del propio fichero. Elige otro sitio o nombre.");
    case Resultado::fallo:
        break;
    }
    return QStringLiteral("No pude guardar la copia.");
}

}
