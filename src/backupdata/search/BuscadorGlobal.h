#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <atomic>
#include <ctime>
#include <limits>
#include <optional>

// One hit of the search over everything extracted and the analysed photos.
struct ResultadoGlobal
{
    QUuid id = QUuid::createUuid();
    QString tipo;      // "Mensaje", "WhatsApp", "Nota", "Contacto", "Cita" or "Foto"
    QString titulo;
    QString extracto;
    QString fichero;   // the file the hit opens
    QString icono;     // symbol name
    bool esCarpetaFotos = false;
};

// One word or phrase at once in the chats, notes, contacts and calendar of a
// "Mis datos" folder and in a photo index. Reads files only and changes
// nothing; blocks its thread while it reads, so it runs off the GUI thread.
namespace BuscadorGlobal {

// The groups, in the order they are shown.
inline const QStringList kGrupos{QStringLiteral("Contacto"), QStringLiteral("Mensaje"), QStringLiteral("WhatsApp"),
                                 QStringLiteral("Nota"), QStringLiteral("Cita"), QStringLiteral("Foto")};

inline constexpr int kMaxNotas = 5;
inline constexpr int kMaxPorTabla = 15;
inline constexpr int kMaxFotos = 20;
inline constexpr int kLargoExtracto = 120;

// The typed text with blanks and tabs at both ends removed (line breaks
// stay); none when fewer than 2 characters remain.
std::optional<QString> prepararConsulta(const QString &escrito);

// Every hit, chats of "Mensajes" then of "WhatsApp/Chats" and "WhatsApp
// Business/Chats", notes, contacts, calendar and photos, in that order. Letter case does not count, accents do.
// A photo record counts only when it names an image or video file inside the
// index's folder. `parar`, when given and set, ends the search early with
// what it has: a newer search has made this one useless. Only the first
// `extractos` chat hits of each group ("Mensaje", "WhatsApp") carry their
// extract; the others carry none (a page that shows no more rows of a group
// needs none of them, and making them is most of what a search of an
// everyday word costs). The other groups have fewer hits than a page shows.
// `indiceIlegible`, when given, is set when there is a photo index and it
// could not be read or is damaged (or larger than any index): its photos
// are then not searched, which the page says.
QList<ResultadoGlobal> buscarEn(const QString &consulta, const QString &datos, const QString &indiceFotos,
                                const std::atomic<bool> *parar = nullptr,
                                qsizetype extractos = std::numeric_limits<qsizetype>::max(),
                                bool *indiceIlegible = nullptr);
// As buscarEn() above, the search having begun at `inicio` (the system's
// clock) instead of now. The start decides what is kept for later searches:
// what is learnt of a chat, what a chat folder's record witnesses and the
// photo index are kept only when not changed within a few seconds of it
// (see RegistroDeChats::asentado()).
QList<ResultadoGlobal> buscarEn(const QString &consulta, const QString &datos, const QString &indiceFotos,
                                timespec inicio);

// The photo hits alone, as buscarEn() gives them, the search having begun at
// `inicio` (the system's clock). What the index's reading learns is kept for
// the next search while the file stays the one read, and was not changed
// within a few seconds of `inicio` (see RegistroDeChats::asentado()).
QList<ResultadoGlobal> buscarFotos(const QString &consulta, const QString &indiceFotos, timespec inicio);

// Tests fix how many of the pool's threads a search of the chats takes
// beside its own (0: its own alone); -1 goes back to as many as the machine
// leaves idle, at most half its cores less one.
void ponerAyudantes(int n);

// Frees what is kept of the photo index and of the chat folders' records
// between searches: the search page calls it when it closes.
void olvidarIndice();
// The memory kept of the photo index between searches; 0 when none.
qsizetype indiceGuardado();
// How many chat folders' records are kept between searches.
qsizetype registrosGuardados();

// Has the system read the photo index from its disk ahead, off the calling
// thread, and returns at once: a search that comes later finds its bytes in
// memory instead of waiting for the disk. A search page calls it when it
// opens, while the person is still typing.
void leerIndiceAntes(const QString &indiceFotos);

// The file is a picture or a video, by its name.
bool esImagenOVideo(const QString &ruta);
// The photo of a hit, when it still is an image or video file inside
// `carpetaFotos`: its canonical path; none otherwise.
std::optional<QString> fotoSegura(const QString &ruta, const QString &carpetaFotos);
// Whether a folder's listing names its files exactly as a lookup finds them:
// not on a filesystem that folds case (FAT, exFAT, NTFS, a Windows share, a
// FUSE one, which may be any of them), nor in an ext4 folder marked to fold
// it (`plegada`), where "IMG_1.JPG" is found by "img_1.jpg" too. `tipo` is
// statfs(2)'s f_type.
bool listadoExacto(qint64 tipo, bool plegada);

}
