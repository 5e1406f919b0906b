#include "ui/CuentaDatos.h"

#include "core/SegundoPlano.h"
#include "core/Texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kFotos[] = {"heic", "jpg", "jpeg", "png", "gif"};
constexpr std::string_view kVideos[] = {"mov", "mp4", "m4v"};
const QStringList kCarpetasDeChats{QStringLiteral("Mensajes"), QStringLiteral("WhatsApp/Chats"),
                                   QStringLiteral("WhatsApp Business/Chats")};
constexpr std::string_view kMarcaDeNota = "── ";

// What follows the last dot of a name, when that dot does not open the name:
// ".txt" alone is a hidden file without extension, not a chat named "".
QString extension(const QString &nombre)
{
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    return punto > 0 ? nombre.mid(punto + 1) : QString();
}

QString sinExtension(const QString &nombre)
{
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    return punto > 0 ? nombre.left(punto) : nombre;
}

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

// Goes over the lines of a file as the file decoded and split at each LF
// would give them, each without its final CR, without building any text: the
// file is read a piece at a time, each piece looked over for line feeds and
// checked as UTF-8. An initial byte order mark is no part of the first line.
// Calls `cadaLinea` for every line that is not empty; false, and what was
// counted is to be dropped, when the file cannot be read, is no regular file
// (a pipe left in place of one is never waited on) or is not UTF-8.
template<typename F>
bool porLineas(const QString &ruta, F &&cadaLinea)
{
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto cerrar = qScopeGuard([fd] { ::close(fd); });
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Each thread keeps its room: a count reads thousands of files.
    constexpr qsizetype kPieza = 128 * 1024;
    thread_local const std::unique_ptr<char[]> pieza(new char[kPieza]);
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
    for (;;) {
        const ssize_t n = ::read(fd, pieza.get(), std::size_t(kPieza));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!utf8.anadir(pieza.get(), n))
            return false;
        const char *p = pieza.get();
        const char *const fin = p + n;
        while (const char *salto = static_cast<const char *>(std::memchr(p, '\n', std::size_t(fin - p)))) {
            anadir(p, salto - p);
            acabarLinea();
            p = salto + 1;
        }
        anadir(p, fin - p);
    }
    if (!utf8.valido())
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

// Walks the tree under `raiz` once, by the bytes of its names, so that a name
// that is not UTF-8 is seen like any other. Each folder is read through its
// own descriptor and every entry is looked at relative to it: no path is
// built for an entry, only for the folders still to read. Links are not
// followed, so a link back up the tree cannot make the walk go round.
// `conBytes` adds the sizes of every regular file, hidden ones included. The
// photos and videos are counted by name in `raiz` when `raizEsFotos`, or in
// the folder with the device and inode of `fotos`; there hidden items are
// neither counted nor entered.
void recorrer(const QString &raiz, bool conBytes, bool raizEsFotos, const struct stat *fotos, Suma &suma)
{
    if (raizEsFotos)
        suma.fotosVistas = true;
    QList<Pendiente> pendientes{{QFile::encodeName(raiz), raizEsFotos}};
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
            }
            pendientes.append({actual.ruta + '/' + nombre, deFotos});
        }
        ::closedir(d);
    }
}

// Chat partners in the order first met, with their message lines.
struct Companeros
{
    QList<QPair<QString, int>> lista;
    QHash<QString, qsizetype> posicion;

    void sumar(const QString &nombre, int mensajes)
    {
        const auto p = posicion.constFind(nombre);
        if (p == posicion.constEnd()) {
            posicion.insert(nombre, lista.size());
            lista.append({nombre, mensajes});
        } else {
            lista[*p].second += mensajes;
        }
    }
};

// Chat files are many: they are read on a pool of their own, several at once.
QThreadPool &hilos()
{
    static QThreadPool &p = SegundoPlano::grupoPropio(qBound(2, QThread::idealThreadCount(), 4));
    return p;
}

void contarChats(const QString &datos, int &chats, int &mensajes, Companeros &companeros)
{
    QStringList rutas;
    for (const QString &sub : kCarpetasDeChats) {
        const QDir carpeta(datos + QLatin1Char('/') + sub);
        const QStringList nombres =
            carpeta.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &nombre : nombres) {
            if (extension(nombre) == QLatin1String("txt"))
                rutas << carpeta.filePath(nombre);
        }
    }
    // A message starts its line with "[": the lines that go on a message
    // with line breaks in it do not.
    std::function<std::optional<int>(const QString &)> uno = [](const QString &ruta) -> std::optional<int> {
        int enEste = 0;
        if (!porLineas(ruta, [&enEste](const Linea &l) { enEste += l.empieza("["); }))
            return std::nullopt;
        return enEste;
    };
    const QList<std::optional<int>> cuentas = QtConcurrent::blockingMapped(&hilos(), rutas, uno);
    for (qsizetype i = 0; i < rutas.size(); ++i) {
        if (!cuentas.at(i))
            continue;
        mensajes += *cuentas.at(i);
        ++chats;
        companeros.sumar(sinExtension(QFileInfo(rutas.at(i)).fileName()), *cuentas.at(i));
    }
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
    int lineas = 0;
    if (!porLineas(datos + QLatin1Char('/') + nombre, [&lineas](const Linea &) { ++lineas; }))
        return 0;
    return std::max(0, lineas - 1);
}

ResumenDatos CuentaDatos::contar(const QString &datos, const QString &fotos, const QString &base)
{
    ResumenDatos r;
    // The photo folder usually lies inside the iPhone's folder: one walk of
    // that counts its bytes and the photos in it. A photo folder elsewhere
    // gets a walk of its own, by name only.
    Suma suma;
    struct stat raizDeFotos;
    const bool hayFotos = ::stat(QFile::encodeName(fotos).constData(), &raizDeFotos) == 0 && S_ISDIR(raizDeFotos.st_mode);
    struct stat raizDeBase;
    const bool fotosEsBase = hayFotos && ::lstat(QFile::encodeName(base).constData(), &raizDeBase) == 0
                             && raizDeFotos.st_dev == raizDeBase.st_dev && raizDeFotos.st_ino == raizDeBase.st_ino;
    // The walk asks the file system about every file, the chats are read
    // through: each goes on while the other waits on the disk.
    QFuture<void> paseo = QtConcurrent::run(&hilos(), [&] {
        recorrer(base, true, fotosEsBase, hayFotos ? &raizDeFotos : nullptr, suma);
        if (hayFotos && !suma.fotosVistas)
            recorrer(fotos, false, true, nullptr, suma);
    });
    Companeros companeros;
    contarChats(datos, r.chats, r.mensajes, companeros);
    paseo.waitForFinished();
    r.fotos = suma.fotos;
    r.videos = suma.videos;
    r.bytesTotales = suma.bytes;
    std::stable_sort(companeros.lista.begin(), companeros.lista.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const auto &[nombre, mensajes] : companeros.lista.first(std::min<qsizetype>(kCompanerosGuardados, companeros.lista.size())))
        r.top.append(TopContacto(nombre, mensajes));

    r.notas = contarNotas(datos);
    r.contactos = filas(datos, QStringLiteral("Contactos.csv"));
    r.citas = filas(datos, QStringLiteral("Calendario.csv"));
    return r;
}
