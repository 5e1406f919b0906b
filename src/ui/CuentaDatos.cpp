#include "ui/CuentaDatos.h"

#include "core/Texto.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {

const QSet<QString> kFotos{QStringLiteral("heic"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                           QStringLiteral("gif")};
const QSet<QString> kVideos{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
const QStringList kCarpetasDeChats{QStringLiteral("Mensajes"), QStringLiteral("WhatsApp/Chats")};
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

// Walks the tree under `carpeta` by the bytes of its names, so that a name
// that is not UTF-8 is seen like any other; `alVer` gets each item's name and
// its own status (none when it cannot be read). Links are not followed, so a
// link back up the tree cannot make the walk go round. Without `conOcultos`
// hidden items are neither seen nor entered.
template<typename AlVer>
void recorrer(const QString &carpeta, bool conOcultos, AlVer alVer)
{
    QList<QByteArray> pendientes{QFile::encodeName(carpeta)};
    while (!pendientes.isEmpty()) {
        const QByteArray actual = pendientes.takeLast();
        DIR *d = ::opendir(actual.constData());
        if (!d)
            continue;
        while (const dirent *e = ::readdir(d)) {
            const QByteArray nombre(e->d_name);
            if (nombre == "." || nombre == "..")
                continue;
            if (!conOcultos && nombre.startsWith('.'))
                continue;
            const QByteArray ruta = actual + '/' + nombre;
            struct stat estado;
            if (::lstat(ruta.constData(), &estado) != 0) {
                alVer(nombre, nullptr);
                continue;
            }
            alVer(nombre, &estado);
            if (S_ISDIR(estado.st_mode))
                pendientes.append(ruta);
        }
        ::closedir(d);
    }
}

void contarFotos(const QString &carpeta, int &fotos, int &videos)
{
    recorrer(carpeta, false, [&](const QByteArray &nombre, const struct stat *) {
        // The name alone decides; the table holds ASCII only.
        const qsizetype punto = nombre.lastIndexOf('.');
        if (punto <= 0)
            return;
        const QString ext = QString::fromLatin1(nombre.mid(punto + 1).toLower());
        if (kFotos.contains(ext))
            ++fotos;
        else if (kVideos.contains(ext))
            ++videos;
    });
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

qint64 contarBytes(const QString &base)
{
    qint64 total = 0;
    recorrer(base, true, [&total](const QByteArray &, const struct stat *estado) {
        // A link's target may lie anywhere and is not kept here; only what is
        // stored in the folder counts.
        if (estado && S_ISREG(estado->st_mode))
            total += qint64(estado->st_size);
    });
    return total;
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
    contarFotos(fotos, r.fotos, r.videos);

    Companeros companeros;
    contarChats(datos, r.chats, r.mensajes, companeros);
    std::stable_sort(companeros.lista.begin(), companeros.lista.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const auto &[nombre, mensajes] : companeros.lista.first(std::min<qsizetype>(kCompanerosGuardados, companeros.lista.size())))
        r.top.append(TopContacto(nombre, mensajes));

    r.notas = contarNotas(datos);
    r.contactos = filas(datos, QStringLiteral("Contactos.csv"));
    r.citas = filas(datos, QStringLiteral("Calendario.csv"));
    r.bytesTotales = contarBytes(base);
    return r;
}
