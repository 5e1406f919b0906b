#include "ui/CuentaDatos.h"

#include "core/Texto.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kFotos[] = {"heic", "jpg", "jpeg", "png", "gif"};
constexpr std::string_view kVideos[] = {"mov", "mp4", "m4v"};
const QStringList kCarpetasDeChats{QStringLiteral("Mensajes"), QStringLiteral("WhatsApp/Chats"),
                                   QStringLiteral("WhatsApp Business/Chats")};
const QString kMarcaDeNota = QStringLiteral("── ");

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

// The whole file as UTF-8, or nothing when it cannot be read or is not UTF-8.
std::optional<QString> leer(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return Texto::utf8Estricto(bytes);
}

// The text's lines without the empty ones; a line ended by CR LF loses its CR.
QStringList lineas(const QString &texto)
{
    QStringList r;
    for (QString l : texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (!l.isEmpty())
            r << l;
    }
    return r;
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

void contarChats(const QString &datos, int &chats, int &mensajes, Companeros &companeros)
{
    for (const QString &sub : kCarpetasDeChats) {
        const QDir carpeta(datos + QLatin1Char('/') + sub);
        const QStringList nombres =
            carpeta.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &nombre : nombres) {
            if (extension(nombre) != QLatin1String("txt"))
                continue;
            const auto texto = leer(carpeta.filePath(nombre));
            if (!texto)
                continue;
            int enEste = 0;
            for (const QString &l : lineas(*texto)) {
                if (l.startsWith(QLatin1Char('[')))
                    ++enEste;
            }
            mensajes += enEste;
            ++chats;
            companeros.sumar(sinExtension(nombre), enEste);
        }
    }
}

int contarNotas(const QString &datos)
{
    const auto texto = leer(datos + QStringLiteral("/Notas.txt"));
    if (!texto)
        return 0;
    int notas = 0;
    for (const QString &l : lineas(*texto)) {
        if (l.startsWith(kMarcaDeNota))
            ++notas;
    }
    return notas;
}

} // namespace

int CuentaDatos::filas(const QString &datos, const QString &nombre)
{
    const auto texto = leer(datos + QLatin1Char('/') + nombre);
    if (!texto)
        return 0;
    return std::max<int>(0, int(lineas(*texto).size()) - 1);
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
    recorrer(base, true, fotosEsBase, hayFotos ? &raizDeFotos : nullptr, suma);
    if (hayFotos && !suma.fotosVistas)
        recorrer(fotos, false, true, nullptr, suma);
    r.fotos = suma.fotos;
    r.videos = suma.videos;
    r.bytesTotales = suma.bytes;

    Companeros companeros;
    contarChats(datos, r.chats, r.mensajes, companeros);
    std::stable_sort(companeros.lista.begin(), companeros.lista.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const auto &[nombre, mensajes] : companeros.lista.first(std::min<qsizetype>(kCompanerosGuardados, companeros.lista.size())))
        r.top.append(TopContacto(nombre, mensajes));

    r.notas = contarNotas(datos);
    r.contactos = filas(datos, QStringLiteral("Contactos.csv"));
    r.citas = filas(datos, QStringLiteral("Calendario.csv"));
    return r;
}
