#pragma once

#include "backupdata/CarpetaDatos.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// What the disk a reading writes to makes of the names it gives, and the mark
// it keeps with each file it writes, so that a later reading knows whose the
// file is.
namespace Extraccion {

// The mark kept with the regular file `fichero` (escribirBytes); none where
// there is none or its file system keeps none.
std::optional<QByteArray> marcaDe(const QString &fichero);
// Keeps `marca` with the regular file `fichero`, where it can.
void marcar(const QString &fichero, QByteArrayView marca);

// How the file system of the existing folder `carpeta` takes names, asked
// by trying: a file of ours made there, made again under its name in the
// other letter case (refused as taken where the two are one), and one whose
// name holds what FAT refuses. Nothing of
// it stays, even when the application is killed on the way (esAMedias).
CarpetaDatos::ComoNombra comoNombra(const QString &carpeta);

// The names of one folder as its file system holds them, for a reading that
// puts items of a backup there under names made from theirs: which name the
// folder already holds as the one asked for (letter case aside, where it
// folds it), and which names this reading has given.
class NombresEn
{
public:
    // `como`, when given, is how the folder's file system takes names, known
    // already (a folder inside another of the same disk).
    explicit NombresEn(QString carpeta, std::optional<CarpetaDatos::ComoNombra> como = std::nullopt);
    // Asked of the folder the first time, which must then exist.
    CarpetaDatos::ComoNombra como();
    // The name under which the folder holds `nombre`: that one, or the one
    // it holds as the same; none when nothing bears it; empty when something
    // does under a name that cannot be told.
    std::optional<QString> comoSeLlama(const QString &nombre);
    // Whether this reading gave that name (or one the folder holds as it).
    bool dado(const QString &nombre);
    // This reading gives `nombre` to an item.
    void dar(const QString &nombre);
    // Gives an item of the backup called `nombre` (a folder, when `carpeta`)
    // its name in the folder: its own as the folder takes it, where nothing
    // else is, or what an earlier reading put there under that very name;
    // else that name with " (2)", and so on. The same items give the same
    // names at every reading; two never share one. A file already under a
    // name is taken only when `esSuyo` (given that name) says it is this
    // item's: a copied file is never replaced by another item's bytes.
    QString paraCopia(const QString &nombre, bool carpeta,
                      const std::function<bool(const QString &)> &esSuyo = {});

private:
    QString carpeta;
    std::optional<CarpetaDatos::ComoNombra> sabido;
    std::optional<QHash<QString, QString>> hay;   // comparable name -> name held
    QSet<QString> dados;
};

// Keeps `marca` with the open file `fd` that will be `fichero`, where it can.
void marcarAbierto(int fd, const QString &fichero, QByteArrayView marca);

}
