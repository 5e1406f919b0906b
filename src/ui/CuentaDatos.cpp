#include "ui/CuentaDatos.h"

#include "ui/RegistroDeChats.h"

#include "backupdata/CarpetaDatos.h"
#include "core/SegundoPlano.h"
#include "core/InicioDeLineas.h"
#include "core/RutaSegura.h"
#include "core/Texto.h"

#include <QFile>
#include <QScopeGuard>
#include <QThreadPool>
#include <QVarLengthArray>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <latch>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr std::string_view kFotos[] = {"heic", "jpg", "jpeg", "png", "gif"};
constexpr std::string_view kVideos[] = {"mov", "mp4", "m4v"};
const QStringList kCarpetasDeChats{QStringLiteral("Mensajes"), QStringLiteral("WhatsApp/Chats"),
                                   QStringLiteral("WhatsApp Business/Chats")};
constexpr std::string_view kMarcaDeNota = "── ";
constexpr int kLectoresMaximos = 8;

// One line of a file, its final CR left out: its first bytes, enough to tell
// a message or a note by them, and its length.
struct Linea
{
    // The longest mark looked for, and a byte order mark before it.
    static constexpr qsizetype kInicio = 12;
    char inicio[kInicio];
    qsizetype largoInicio = 0;   // bytes of `inicio` in use
    qsizetype largo = 0;         // bytes of the whole line

    bool empieza(std::string_view marca) const
    {
        return std::min(largo, largoInicio) >= qsizetype(marca.size())
               && std::memcmp(inicio, marca.data(), marca.size()) == 0;
    }
};

// Opens `ruta` in `carpeta` to read it, `info` its state then: -1 when it
// cannot be opened or is no regular file. The folder's own files may be
// links to where they are kept.
int abrirRegular(int carpeta, const char *ruta, struct stat &info)
{
    return RutaSegura::abrirRegularEn(carpeta, ruta, &info, false, RutaSegura::Enlace::seguir);
}

// Reads a file a piece at a time, `ruta` taken from the folder `carpeta`
// (AT_FDCWD for a path of its own), and gives each piece to `cadaPieza`,
// which says whether to go on. False when the file cannot be read, is no
// regular file (a pipe left in place of one is never waited on) or
// `cadaPieza` gave up. `abierto`, when given, gets the state of the file as
// it was opened.
template<typename F>
bool porPiezas(int carpeta, const char *ruta, F &&cadaPieza, struct stat *abierto = nullptr)
{
    struct stat info;
    const int fd = abrirRegular(carpeta, ruta, info);
    if (fd < 0)
        return false;
    auto cerrar = qScopeGuard([fd] { ::close(fd); });
    if (abierto)
        *abierto = info;
    // Each thread keeps its room: a count reads thousands of files.
    constexpr qsizetype kPieza = 128 * 1024;
    thread_local const std::unique_ptr<char[]> pieza(new char[kPieza]);
    qint64 leidos = 0;
    for (;;) {
        const ssize_t n = ::read(fd, pieza.get(), std::size_t(kPieza));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!cadaPieza(static_cast<const char *>(pieza.get()), qsizetype(n)))
            return false;
        leidos += n;
        // Most files fit in one piece: a short read that reaches the size the
        // file had when opened is its end, and saves asking again. A file
        // system that reads less than it could still gets asked.
        if (n < kPieza && leidos == qint64(info.st_size))
            return true;
    }
}

// Goes over the lines of a file as the file decoded and split at each LF
// would give them, each without its final CR, without building any text: the
// file is read a piece at a time, each piece looked over for line feeds and
// checked as UTF-8. An initial byte order mark is no part of the first line.
// Calls `cadaLinea` for every line that is not empty; false, and what was
// counted is to be dropped, when the file cannot be read, is no regular file
// or is not UTF-8.
template<typename F>
bool porLineas(const QString &ruta, F &&cadaLinea)
{
    Texto::ValidadorUtf8 utf8;
    Linea linea;
    bool primera = true;
    char ultimo = 0;   // the last byte of the line so far
    auto anadir = [&](const char *desde, qsizetype n) {
        if (n <= 0)
            return;
        const qsizetype caben = std::min(n, Linea::kInicio - linea.largoInicio);
        std::memcpy(linea.inicio + linea.largoInicio, desde, std::size_t(caben));
        linea.largoInicio += caben;
        linea.largo += n;
        ultimo = desde[n - 1];
    };
    auto acabarLinea = [&] {
        if (ultimo == '\r')
            --linea.largo;
        if (std::exchange(primera, false) && linea.empieza("\xEF\xBB\xBF")) {
            std::memmove(linea.inicio, linea.inicio + 3, std::size_t(linea.largoInicio - 3));
            linea.largoInicio -= 3;
            linea.largo -= 3;
        }
        if (linea.largo > 0)
            cadaLinea(std::as_const(linea));
        linea.largoInicio = 0;
        linea.largo = 0;
        ultimo = 0;
    };
    const bool leido = porPiezas(AT_FDCWD, QFile::encodeName(ruta).constData(), [&](const char *p, qsizetype n) {
        if (!utf8.anadir(p, n))
            return false;
        const char *const fin = p + n;
        while (const char *salto = static_cast<const char *>(std::memchr(p, '\n', std::size_t(fin - p)))) {
            anadir(p, salto - p);
            acabarLinea();
            p = salto + 1;
        }
        anadir(p, fin - p);
        return true;
    });
    if (!leido || !utf8.valido())
        return false;
    acabarLinea();
    return true;
}

// What one walk of a tree adds up: the bytes of its regular files and, in
// the photo folder when it lies inside, the photos and videos by name.
struct Suma
{
    qint64 bytes = 0;
    int fotos = 0;
    int videos = 0;
    bool fotosVistas = false;   // the walk went through the photo folder
};

// The name alone decides; the table holds ASCII only.
void contarPorNombre(const char *nombre, Suma &suma)
{
    const char *punto = std::strrchr(nombre, '.');
    if (!punto || punto == nombre)
        return;
    char ext[6];
    qsizetype n = 0;
    for (const char *c = punto + 1; *c; ++c) {
        if (n == qsizetype(sizeof ext) - 1)
            return;
        ext[n++] = char(std::tolower(static_cast<unsigned char>(*c)));
    }
    const std::string_view e(ext, std::size_t(n));
    auto en = [&e](const auto &tabla) { return std::find(std::begin(tabla), std::end(tabla), e) != std::end(tabla); };
    if (en(kFotos))
        ++suma.fotos;
    else if (en(kVideos))
        ++suma.videos;
}

// One folder still to read: where it is, and whether it is part of the
// photo folder (reached through no hidden folder).
struct Pendiente
{
    QByteArray ruta;
    bool deFotos = false;
};

// A folder known by its device and inode, whatever path leads to it.
struct Identidad
{
    dev_t dispositivo = 0;
    ino_t inodo = 0;

    static Identidad de(const struct stat &e) { return {e.st_dev, e.st_ino}; }
    bool operator==(const Identidad &) const = default;
};

// Walks the tree under `raiz` once, by the bytes of its names, so that a name
// that is not UTF-8 is seen like any other. Each folder is read through its
// own descriptor and every entry is looked at relative to it: no path is
// built for an entry, only for the folders still to read. Links are not
// followed, so a link back up the tree cannot make the walk go round.
// `conBytes` adds the sizes of every regular file, hidden ones included. The
// photos and videos are counted by name in `raiz` when `raizEsFotos`, or in
// the folder with the device and inode of `fotos`; there hidden items are
// neither counted nor entered. The folders in `aparte` (outside the photo
// folder) are left to whoever asked: each one met is marked in `vistas`, and
// neither it nor what it holds is counted here.
void recorrer(const QByteArray &raiz, bool conBytes, bool raizEsFotos, const struct stat *fotos, Suma &suma,
              const QList<Identidad> &aparte = {}, QList<bool> *vistas = nullptr)
{
    if (raizEsFotos)
        suma.fotosVistas = true;
    QList<Pendiente> pendientes{{raiz, raizEsFotos}};
    while (!pendientes.isEmpty()) {
        const Pendiente actual = pendientes.takeLast();
        const int fd = ::open(actual.ruta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        DIR *d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            continue;
        }
        while (const dirent *e = ::readdir(d)) {
            const char *nombre = e->d_name;
            if (nombre[0] == '.' && (nombre[1] == '\0' || (nombre[1] == '.' && nombre[2] == '\0')))
                continue;
            const bool veFotos = actual.deFotos && nombre[0] != '.';
            if (!conBytes && !veFotos)
                continue;
            if (veFotos)
                contarPorNombre(nombre, suma);
            // Without sizes to add, the kind of the entry is enough, and the
            // listing usually says it without a call of its own.
            struct stat estado;
            bool carpeta = false;
            bool conEstado = false;
            if (conBytes || e->d_type == DT_UNKNOWN) {
                if (::fstatat(fd, nombre, &estado, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                conEstado = true;
                carpeta = S_ISDIR(estado.st_mode);
                if (conBytes && S_ISREG(estado.st_mode))
                    suma.bytes += qint64(estado.st_size);
            } else {
                carpeta = e->d_type == DT_DIR;
            }
            if (!carpeta)
                continue;
            bool deFotos = veFotos;
            if (!deFotos && fotos && conEstado && estado.st_dev == fotos->st_dev && estado.st_ino == fotos->st_ino) {
                deFotos = true;
                suma.fotosVistas = true;
            } else if (!deFotos && conEstado && vistas) {
                if (const qsizetype i = aparte.indexOf(Identidad::de(estado)); i >= 0) {
                    (*vistas)[i] = true;
                    continue;
                }
            }
            pendientes.append({actual.ruta + '/' + nombre, deFotos});
        }
        ::closedir(d);
    }
}

// Chat files not counted before are read on a pool of their own, several at
// once: most of a chat's cost is the system's (opening, reading, closing),
// which goes on scaling up to eight threads, and chats no longer in memory
// wait on the disk, which answers several reads at once about as fast as
// one. Under load the threads cost no more processor time than one would.
// The walk of the tree takes one of them.
QThreadPool &hilos()
{
    static QThreadPool &p = SegundoPlano::grupoPropio(kLectoresMaximos);
    return p;
}

// Threads reading chats at once, the caller's included: a few chats are
// read sooner than threads are woken.
int lectores(qsizetype chats)
{
    return chats < 64 ? 1 : qBound(2, QThread::idealThreadCount(), kLectoresMaximos);
}

// A chat file of a chat folder: its name there as the system has it (in the
// folder's Nombres) and, once known, its messages. Small, as thousands of
// them are listed by a process whose every new page costs.
struct Chat
{
    static constexpr int kSinSaber = -2;   // neither kept from before nor read yet
    static constexpr int kNoEsChat = -1;   // not readable to its end as UTF-8
    const char *bytes = nullptr;
    int largo = 0;
    int texto = -1;   // its name's place in the folder's `textos`, when not all ASCII
    int mensajes = kSinSaber;

    QByteArrayView nombre() const { return {bytes, largo}; }
};

// A chat's name as QString orders names: ASCII as its bytes, any other by
// its text.
struct NombreDeChat
{
    QByteArrayView bytes;
    const QString *texto = nullptr;

    friend bool operator<(const NombreDeChat &a, const NombreDeChat &b)
    {
        if (!a.texto && !b.texto)
            return std::string_view(a.bytes.data(), std::size_t(a.bytes.size()))
                   < std::string_view(b.bytes.data(), std::size_t(b.bytes.size()));
        if (!a.texto)
            return QString::compare(QLatin1StringView(a.bytes), *b.texto) < 0;
        if (!b.texto)
            return a.texto->compare(QLatin1StringView(b.bytes)) < 0;
        return *a.texto < *b.texto;
    }
};

// The names of a folder's chats, one after another, each ended by a NUL as
// the system takes them. Thousands of names, each in an allocation of its
// own (and two more for its trip through text and back), cost more than
// the asking about their files in a process just started, whose pages are
// all new.
class Nombres
{
public:
    const char *guardar(std::string_view nombre)
    {
        const qsizetype falta = qsizetype(nombre.size()) + 1;
        if (trozos.empty() || trozos.back().capacity() - trozos.back().size() < falta)
            trozos.emplace_back().reserve(std::max<qsizetype>(kTrozo, falta));
        QByteArray &t = trozos.back();
        const qsizetype desde = t.size();
        t.append(nombre.data(), qsizetype(nombre.size()));
        t.append('\0');
        return t.constData() + desde;
    }

private:
    // Pieces that never move once written: the chats point into them.
    static constexpr qsizetype kTrozo = 64 * 1024;
    std::list<QByteArray> trozos;
};

bool esAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// Moved as its bytes: a count lists thousands of them.
Q_DECLARE_TYPEINFO(Chat, Q_PRIMITIVE_TYPE);

namespace {

// A chat folder, open while its chats are counted. Its listing asks the
// system about every entry once, for the chats and for the bytes alike: the
// walk of the iPhone's folder leaves it out (it holds most of the files
// there) and takes its `suma` when it met it.
struct CarpetaDeChats
{
    DIR *dir = nullptr;
    QByteArray ruta;
    Identidad identidad;
    RegistroDeChats::Carpeta lugar;   // what the chats' record knows its files by
    Suma suma;   // everything in it and under it, photos by name where the photo folder lies there
    QList<Chat> chats;
    Nombres nombres;   // of its chats
    QStringList textos;   // the names of its chats that are not all ASCII

    NombreDeChat nombreDe(const Chat &chat) const
    {
        return {chat.nombre(), chat.texto < 0 ? nullptr : &textos.at(chat.texto)};
    }
};

// The chat folders of `datos` that can be opened, each open once.
QList<CarpetaDeChats> abrirCarpetasDeChats(const QString &datos)
{
    QList<CarpetaDeChats> r;
    for (const QString &sub : kCarpetasDeChats) {
        CarpetaDeChats c;
        c.ruta = QFile::encodeName(datos + QLatin1Char('/') + sub);
        c.dir = ::opendir(c.ruta.constData());
        if (!c.dir)
            continue;
        struct stat estado;
        if (::fstat(::dirfd(c.dir), &estado) != 0) {
            ::closedir(c.dir);
            continue;
        }
        c.identidad = Identidad::de(estado);
        c.lugar = RegistroDeChats::Carpeta(::dirfd(c.dir));
        r << std::move(c);
    }
    return r;
}

// The messages of a chat file: the lines that start with "[" (the lines
// that go on a message with line breaks in it do not). None when it cannot
// be read, is no regular file or is not UTF-8. What a file gives is kept in
// `registro` for the next count, with the state the file had when opened.
std::optional<int> leerChat(const CarpetaDeChats &carpeta, const Chat &chat, RegistroDeChats &registro, timespec inicio)
{
    Texto::ValidadorUtf8 utf8;
    InicioDeLineas corchetes('[');
    struct stat abierto;
    bool noEsUtf8 = false;
    const bool leido = porPiezas(
        ::dirfd(carpeta.dir), chat.bytes,
        [&](const char *p, qsizetype n) {
            if (!utf8.anadir(p, n, corchetes)) {
                noEsUtf8 = true;
                return false;
            }
            return true;
        },
        &abierto);
    std::optional<int> mensajes;
    if (leido && utf8.valido())
        mensajes = corchetes.lineas();
    // A file given up on for its bytes is kept as no chat. One that could
    // not be opened or read to its end may be readable next time.
    if (leido || noEsUtf8)
        registro.guardar(carpeta.lugar.de(abierto, chat.nombre()), mensajes, inicio);
    return mensajes;
}

// Lists a chat folder by the bytes of its names: its chats go to `c.chats`,
// in the order of their names as text, with what earlier counts kept of
// them, and what it holds to `c.suma`. The folder stays open while its files
// are read, each by its name within it: thousands of chats make the walk
// along the whole path, and every name's trip through text, count. `fotos`,
// when given, is the photo folder, counted by name should it lie under the
// chat folder. The record is asked once `registroCargado` says it is
// loaded.
void listar(CarpetaDeChats &c, const struct stat *fotos, std::latch &registroCargado)
{
    // Chats are asked for a group at a time, under one lock; until the
    // record is loaded, they wait.
    constexpr qsizetype kGrupo = 64;
    const RegistroDeChats &registro = RegistroDeChats::comun();
    QList<qsizetype> enEspera;   // their places in `c.chats`
    QList<RegistroDeChats::Huella> huellas;
    auto preguntar = [&] {
        QVarLengthArray<std::optional<std::optional<int>>, kGrupo> sabidos(huellas.size());
        registro.buscar(std::span(huellas.constData(), std::size_t(huellas.size())),
                        std::span(sabidos.data(), std::size_t(sabidos.size())));
        for (qsizetype i = 0; i < enEspera.size(); ++i) {
            const auto &sabido = sabidos.at(i);
            c.chats[enEspera.at(i)].mensajes = !sabido ? Chat::kSinSaber : *sabido ? **sabido : Chat::kNoEsChat;
        }
        enEspera.resize(0);
        huellas.resize(0);
    };
    bool cargado = false;
    const int fd = ::dirfd(c.dir);
    QList<QPair<QByteArray, bool>> subcarpetas;   // and whether each is the photo folder
    while (const dirent *e = ::readdir(c.dir)) {
        const char *nombreC = e->d_name;
        if (nombreC[0] == '.' && (nombreC[1] == '\0' || (nombreC[1] == '.' && nombreC[2] == '\0')))
            continue;
        // Links are not followed for the bytes, as in the walk.
        struct stat estado;
        if (::fstatat(fd, nombreC, &estado, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(estado.st_mode)) {
            c.suma.bytes += qint64(estado.st_size);
        } else if (S_ISDIR(estado.st_mode)) {
            const bool sonFotos = fotos && estado.st_dev == fotos->st_dev && estado.st_ino == fotos->st_ino;
            subcarpetas.append({c.ruta + '/' + nombreC, sonFotos});
            continue;
        }
        const std::string_view nombre(nombreC);
        // ".txt" alone is a hidden file without extension, not a chat named "".
        const std::size_t punto = nombre.rfind('.');
        if (punto == std::string_view::npos || punto == 0 || nombre.substr(punto + 1) != "txt")
            continue;
        // A link to a chat is read as that chat.
        if (S_ISLNK(estado.st_mode) && ::fstatat(fd, nombreC, &estado, 0) != 0)
            continue;
        if (!S_ISREG(estado.st_mode))
            continue;
        // A name that is not UTF-8 gives the partner no name and could
        // not be opened by its text: it is no chat. An ASCII one always
        // comes back as it went.
        Chat chat;
        if (!esAscii(nombre)) {
            const QByteArray bytes = QByteArray::fromRawData(nombre.data(), qsizetype(nombre.size()));
            QString texto = QFile::decodeName(bytes);
            if (QFile::encodeName(texto) != bytes)
                continue;
            chat.texto = int(c.textos.size());
            c.textos << std::move(texto);
        }
        chat.bytes = c.nombres.guardar(nombre);
        chat.largo = int(nombre.size());
        enEspera.append(c.chats.size());
        huellas.append(c.lugar.de(estado, QByteArrayView(nombre.data(), qsizetype(nombre.size()))));
        c.chats.append(chat);
        // A group waits for the record rather than grow: the thread that
        // loads it is busy no longer than the listing of a group or two.
        if (huellas.size() >= kGrupo) {
            if (!cargado) {
                registroCargado.wait();
                cargado = true;
            }
            preguntar();
        }
    }
    registroCargado.wait();
    if (!huellas.isEmpty())
        preguntar();
    // Partners are met in the order of the names as text.
    std::sort(c.chats.begin(), c.chats.end(), [&c](const Chat &a, const Chat &b) { return c.nombreDe(a) < c.nombreDe(b); });
    for (const auto &[ruta, sonFotos] : std::as_const(subcarpetas))
        recorrer(ruta, true, sonFotos, sonFotos ? nullptr : fotos, c.suma);
}

// The partners with the most messages, kCompanerosGuardados at most, each
// with the messages of its chats in every folder, and between equals the
// one met first (the folders in their order, each in the order of its names
// as text). Each folder's chats are in that order: going over them all at
// once, a partner's chats in several folders come up together, and only the
// best few are ever kept.
QList<QPair<QByteArrayView, int>> mejoresCompaneros(const QList<CarpetaDeChats> &carpetas)
{
    struct Candidato
    {
        QByteArrayView nombre;
        int mensajes;
        qsizetype carpeta, puesto;   // where it was met first

        bool antesQue(const Candidato &o) const
        {
            if (mensajes != o.mensajes)
                return mensajes > o.mensajes;
            return carpeta != o.carpeta ? carpeta < o.carpeta : puesto < o.puesto;
        }
    };
    QList<Candidato> mejores;
    QList<qsizetype> siguiente(carpetas.size(), 0);
    for (;;) {
        // The next chat of each folder; the least name among them.
        qsizetype menor = -1;
        for (qsizetype k = 0; k < carpetas.size(); ++k) {
            const QList<Chat> &chats = carpetas.at(k).chats;
            qsizetype &i = siguiente[k];
            while (i < chats.size() && chats.at(i).mensajes < 0)
                ++i;
            if (i < chats.size()
                && (menor < 0
                    || carpetas.at(k).nombreDe(chats.at(i)) < carpetas.at(menor).nombreDe(carpetas.at(menor).chats.at(siguiente[menor]))))
                menor = k;
        }
        if (menor < 0)
            break;
        const CarpetaDeChats &primera = carpetas.at(menor);
        const NombreDeChat nombre = primera.nombreDe(primera.chats.at(siguiente[menor]));
        Candidato c{primera.chats.at(siguiente[menor]).nombre(), 0, menor, siguiente[menor]};
        for (qsizetype k = menor; k < carpetas.size(); ++k) {
            const QList<Chat> &chats = carpetas.at(k).chats;
            qsizetype &i = siguiente[k];
            if (i < chats.size() && !(nombre < carpetas.at(k).nombreDe(chats.at(i)))) {
                c.mensajes += chats.at(i).mensajes;
                ++i;
            }
        }
        const auto donde = std::find_if(mejores.begin(), mejores.end(), [&c](const Candidato &m) { return c.antesQue(m); });
        if (donde - mejores.begin() < CuentaDatos::kCompanerosGuardados) {
            mejores.insert(donde, c);
            if (mejores.size() > CuentaDatos::kCompanerosGuardados)
                mejores.removeLast();
        }
    }
    QList<QPair<QByteArrayView, int>> r;
    for (const Candidato &c : std::as_const(mejores))
        r.append({c.nombre, c.mensajes});
    return r;
}

// The chats of `carpetas`, listed at once: the first here, each of the
// others on a thread of its own.
void contarChats(QList<CarpetaDeChats> &carpetas, const struct stat *fotos, timespec inicio, int &chats, int &mensajes)
{
    std::latch registroCargado(1);
    QList<QFuture<void>> listados;
    for (qsizetype i = 1; i < carpetas.size(); ++i)
        listados << QtConcurrent::run(&hilos(), [&c = carpetas[i], fotos, &registroCargado] { listar(c, fotos, registroCargado); });
    // What earlier counts kept is loaded by the thread that lists the first
    // folder, which holds most chats: asking a table another processor has
    // just written costs a trip to that processor's cache for each chat.
    RegistroDeChats::comun().cargarUnaVez(RegistroDeChats::ficheroComun());
    registroCargado.count_down();
    if (!carpetas.isEmpty())
        listar(carpetas.first(), fotos, registroCargado);
    for (QFuture<void> &f : listados)
        f.waitForFinished();
    // A file counted before and unchanged since, at this start or an
    // earlier one, is not read again.
    RegistroDeChats &registro = RegistroDeChats::comun();
    QList<QPair<const CarpetaDeChats *, Chat *>> porLeer;   // and the folder it lies in
    for (CarpetaDeChats &c : carpetas) {
        for (Chat &chat : c.chats) {
            if (chat.mensajes == Chat::kSinSaber)
                porLeer.append({&c, &chat});
        }
    }
    // Each reader takes the next chat still to read.
    std::atomic<qsizetype> siguiente = 0;
    auto leer = [&] {
        for (qsizetype k; (k = siguiente.fetch_add(1, std::memory_order_relaxed)) < porLeer.size();) {
            const auto &[carpeta, chat] = porLeer.at(k);
            chat->mensajes = leerChat(*carpeta, *chat, registro, inicio).value_or(Chat::kNoEsChat);
        }
    };
    QList<QFuture<void>> otros;
    for (int n = lectores(porLeer.size()); n > 1; --n)
        otros << QtConcurrent::run(&hilos(), leer);
    leer();
    for (QFuture<void> &f : otros)
        f.waitForFinished();
    for (const CarpetaDeChats &c : std::as_const(carpetas)) {
        for (const Chat &chat : c.chats) {
            if (chat.mensajes < 0)
                continue;
            mensajes += chat.mensajes;
            ++chats;
        }
    }
}

// What `contar` makes of a table of the data folder, given whole as valid
// UTF-8; 0 when it cannot be read or is not UTF-8. The table is read straight
// into a buffer the thread keeps for the next one: a process just started
// pays for every new page it touches. One of an unusual size is let go.
template<typename F>
qsizetype porTabla(const QString &datos, const QString &nombre, F &&contar)
{
    struct stat info;
    const int fd = abrirRegular(AT_FDCWD, QFile::encodeName(datos + QLatin1Char('/') + nombre).constData(), info);
    if (fd < 0)
        return 0;
    auto cerrar = qScopeGuard([fd] { ::close(fd); });
    thread_local QByteArray bytes;
    auto soltar = qScopeGuard([] {
        if (bytes.capacity() > 4 * 1024 * 1024)
            bytes = QByteArray();
    });
    // One byte more than the file had when opened: the read that finds its
    // end needs room. A file that grows meanwhile gets more.
    bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype leidos = 0;
    for (;;) {
        if (leidos == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + leidos, std::size_t(bytes.size() - leidos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        leidos += n;
    }
    Texto::ValidadorUtf8 utf8;
    if (!utf8.anadir(bytes.constData(), leidos) || !utf8.valido())
        return 0;
    QByteArrayView texto(bytes.constData(), leidos);
    if (texto.startsWith("\xEF\xBB\xBF"))
        texto = texto.sliced(3);
    return contar(texto);
}

// People, not rows: the table has a row for each phone and e-mail.
int contarPersonas(const QString &datos)
{
    return int(std::min<qsizetype>(porTabla(datos, CarpetaDatos::kContactos, &CarpetaDatos::personasEnContactos),
                                   std::numeric_limits<int>::max()));
}

int contarNotas(const QString &datos)
{
    int notas = 0;
    if (!porLineas(datos + QStringLiteral("/Notas.txt"), [&notas](const Linea &l) { notas += l.empieza(kMarcaDeNota); }))
        return 0;
    return notas;
}

} // namespace

int CuentaDatos::filas(const QString &datos, const QString &nombre)
{
    // A record may run over several lines (a quoted field with a line break
    // in it): the records are counted as the table viewer reads them.
    const qsizetype registros = porTabla(datos, nombre, [](QByteArrayView texto) {
        qsizetype n = 0;
        Texto::porCamposCSV(texto, u';', [](QByteArrayView, bool) {}, [&n] { ++n; });
        return n;
    });
    return int(std::min<qsizetype>(std::max<qsizetype>(0, registros - 1), std::numeric_limits<int>::max()));
}

ResumenDatos CuentaDatos::contar(const QString &datos, const QString &fotos, const QString &base)
{
    ResumenDatos r;
    timespec inicio;
    ::clock_gettime(CLOCK_REALTIME, &inicio);
    // The photo folder usually lies inside the iPhone's folder: one walk of
    // that counts its bytes and the photos in it. A photo folder elsewhere
    // gets a walk of its own, by name only.
    Suma suma;
    struct stat raizDeFotos;
    const bool hayFotos = ::stat(QFile::encodeName(fotos).constData(), &raizDeFotos) == 0 && S_ISDIR(raizDeFotos.st_mode);
    struct stat raizDeBase;
    const bool fotosEsBase = hayFotos && ::lstat(QFile::encodeName(base).constData(), &raizDeBase) == 0
                             && raizDeFotos.st_dev == raizDeBase.st_dev && raizDeFotos.st_ino == raizDeBase.st_ino;
    // The walk asks the file system about every file but those in the chat
    // folders, which the chats' listing asks about meanwhile; and the chats
    // are read through: each goes on while the other waits on the disk.
    QList<CarpetaDeChats> carpetas = abrirCarpetasDeChats(datos);
    auto cerrar = qScopeGuard([&carpetas] {
        for (const CarpetaDeChats &c : std::as_const(carpetas))
            ::closedir(c.dir);
    });
    QList<Identidad> aparte;
    for (const CarpetaDeChats &c : std::as_const(carpetas))
        aparte << c.identidad;
    QList<bool> vistas(aparte.size(), false);
    Suma sueltas;   // the photo folder on its own, when the walk never met it
    // The chats' listing takes longest: the walk's thread counts the tables
    // too.
    QFuture<void> paseo = QtConcurrent::run(&hilos(), [&] {
        recorrer(QFile::encodeName(base), true, fotosEsBase, hayFotos ? &raizDeFotos : nullptr, suma, aparte, &vistas);
        if (hayFotos && !suma.fotosVistas)
            recorrer(QFile::encodeName(fotos), false, true, nullptr, sueltas);
        r.notas = contarNotas(datos);
        r.contactos = contarPersonas(datos);
        r.citas = filas(datos, QStringLiteral("Calendario.csv"));
    });
    contarChats(carpetas, hayFotos ? &raizDeFotos : nullptr, inicio, r.chats, r.mensajes);
    // Kept while the walk goes on: the next start reads none of these chats.
    RegistroDeChats::comun().guardarSiCambio(RegistroDeChats::ficheroComun());
    paseo.waitForFinished();
    // A folder reached by two paths was met, if at all, as the first of them.
    for (qsizetype i = 0; i < carpetas.size(); ++i) {
        if (!vistas.at(i))
            continue;
        const Suma &s = carpetas.at(i).suma;
        suma.bytes += s.bytes;
        suma.fotos += s.fotos;
        suma.videos += s.videos;
        suma.fotosVistas = suma.fotosVistas || s.fotosVistas;
    }
    if (!suma.fotosVistas) {
        suma.fotos = sueltas.fotos;
        suma.videos = sueltas.videos;
    }
    r.fotos = suma.fotos;
    r.videos = suma.videos;
    r.bytesTotales = suma.bytes;
    // Every chat's name ends in ".txt", and nothing else of it goes.
    for (const auto &[nombre, mensajes] : mejoresCompaneros(carpetas))
        r.top.append(TopContacto(QFile::decodeName(nombre.chopped(4).toByteArray()), mensajes));
    return r;
}
