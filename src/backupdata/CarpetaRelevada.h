#pragma once

#include "backupdata/NombresEnDisco.h"
#include "backupdata/RegistroDeEscritos.h"

#include <QString>

#include <optional>

#include <sys/stat.h>

namespace Extraccion {
struct NoGuardados;
}

// A folder of chat files that each reading brings up to date, one file at a
// time: every file it writes goes beside its name first and takes that name
// in one step, so that whoever reads the folder (or a reading killed at any
// moment) finds the earlier file or the new one, whole. Nothing else of the
// folder is touched but its record of what was written (RegistroDeEscritos):
// the backup is refreshed in place, so the file of a chat that is no longer
// in it may be the only copy left, and whatever the person keeps there is
// theirs.
//
// The folder may be a link to a folder elsewhere (another disk): each file is
// written beside its name, inside the folder the link leads to, so that the
// last step never crosses from one file system to another.
class CarpetaRelevada
{
public:
    // Also puts right what a reading of `destino` killed half-way left, and
    // keeps other readings of the same folder (this process's or another's)
    // out until it is dropped.
    explicit CarpetaRelevada(QString destino);
    ~CarpetaRelevada();
    CarpetaRelevada(const CarpetaRelevada &) = delete;
    CarpetaRelevada &operator=(const CarpetaRelevada &) = delete;

    // False when the folder cannot take chat files (`porque` says why).
    bool valida() const { return fallo.isEmpty(); }
    const QString &porque() const { return fallo; }

    // The names the folder holds, as its file system holds them (the folder
    // is made, to ask it).
    Extraccion::NombresEn &nombres();
    // Whose the file under `nombre` is, for the chat that a reading marks
    // `marca` and whose text is now `texto`: nobody's (nothing is there);
    // that chat's, by the mark kept with it, or by the folder's record when
    // its bytes are still those written for that chat; another chat's, by
    // its mark or the record; a chat file that shows whose it is in neither
    // way nor by its lines, or whose bytes the person changed since; or the
    // person's (a file of other words, a folder, a link). Only the first two
    // may take the name. Without mark nor record, a file is that chat's only
    // when no other chat of the reading makes its name (`compartido` false)
    // and each of its lines is one of the text's or older than all of them.
    enum class DeQuien
    {
        nadie,
        suyo,
        deOtro,
        sinSaber,
        dePersona,
    };
    DeQuien deQuien(const QString &nombre, QByteArrayView marca, const QByteArray &texto, bool compartido) const;
    // The file `nombre` holds `bytes`, the chat `marca`'s: so the folder's
    // record will say, once guardarRegistro() puts it there, with the time
    // `utf8ComoQuedo` gives, when given (RegistroDeEscritos::anotar()).
    void anotar(const QString &nombre, QByteArrayView marca, const QByteArray &bytes,
                const struct stat *utf8ComoQuedo = nullptr);
    bool guardarRegistro();
    // Whether an earlier file stands under `nombre`.
    bool hay(const QString &nombre) const;
    // The earlier file under `nombre`, as it is; empty when there is none or
    // it cannot be read.
    QByteArray anterior(const QString &nombre) const;
    // Writes `bytes` whole under `nombre`, creating the folder when needed.
    // False, with the earlier file as it was, when it could not; `porque`
    // then says why. `comoQuedo`, when given, receives the file as it
    // stands holding those bytes: the new file
    // (Extraccion::EscritorPublico::comoQuedo()), or the one left alone
    // as it already held them, as it was when compared with them; none
    // when that cannot be told.
    // `marca` is kept with the file (Extraccion::escribirBytes).
    bool escribir(const QString &nombre, const QByteArray &bytes, QString *porque,
                  std::optional<struct stat> *comoQuedo = nullptr, QByteArrayView marca = {});
    // Copies the tree below `desde` into the folder, each file over the one
    // of the same name; what the folder held besides stays. Gives the number
    // of files copied; those that were not go into `noGuardados`
    // (Extraccion::copiarCarpeta).
    qint64 copiar(const QString &desde, Extraccion::NoGuardados *noGuardados = nullptr);

    // Puts right what a reading of `destino` killed half-way left beside it
    // or in it; does nothing while a reading of that folder is at work.
    static void recuperar(const QString &destino);
    // The same for every chat and media folder of a data folder ("Mis
    // datos"): what the start of the application runs, off the window's
    // thread.
    static void recuperarDatos(const QString &datos);

private:
    void bloquear();

    QString destino;
    QString fallo;
    int cerrojo = -1;
    std::optional<Extraccion::NombresEn> nombresEn;
    std::optional<RegistroDeEscritos> registro;
};
