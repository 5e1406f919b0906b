#pragma once

#include <QSet>
#include <QString>

// A folder whose files each reading writes whole, as the chat files are: the
// reading writes into a fresh folder beside it, which takes the old one's
// place in one step when the reading ends well. The chats of an earlier
// reading that this one did not write again (a chat renamed, a pooled file
// of an older version) go with the old folder; whatever else the person put
// there is moved into the new one, never deleted. A reading killed at any
// point leaves the old set or the new one under the folder's name, never a
// mix; what it left beside it is finished or removed by the next reading of
// the same folder.
//
// Which files of a folder we wrote is kept in a hidden list inside it. A
// folder written before that list existed counts as ours each text file
// that reads as a chat file.
class CarpetaRelevada
{
public:
    explicit CarpetaRelevada(QString destino);
    ~CarpetaRelevada();
    CarpetaRelevada(const CarpetaRelevada &) = delete;
    CarpetaRelevada &operator=(const CarpetaRelevada &) = delete;

    // False when the folder cannot take a new set (`porque` says why).
    bool valida() const { return fallo.isEmpty(); }
    // Where this reading writes, made on the first call, so that a reading
    // that writes nothing makes nothing; empty when it could not be made
    // (`porque` then says why).
    QString carpeta();
    const QString &porque() const { return fallo; }
    // Names of the folder's entries that we did not write: a chat file must
    // not take one of them.
    const QSet<QString> &ajenos() const { return deOtros; }
    // A file this reading wrote into carpeta(), by its name.
    void escrito(const QString &nombre);
    // Puts what was written in the old folder's place. False, and the old
    // folder as it was, when it could not; `porque` then says why.
    bool relevar(QString *porque = nullptr);

    // Finishes or undoes what a reading of `destino` killed half-way left.
    static void recuperar(const QString &destino);

private:
    QString destino;
    QString nueva;
    QString fallo;
    QSet<QString> deOtros;
    QSet<QString> escritos;
    bool relevada = false;
};
