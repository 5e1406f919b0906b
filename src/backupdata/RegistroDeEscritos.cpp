#include "backupdata/RegistroDeEscritos.h"

#include "backupdata/Extraccion.h"
#include "core/RutaSegura.h"
#include "core/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file: the mark, the version, the folder it was written for, the
// number of files, each file (its name, its item's key, its size and the
// hash of its bytes), and the SHA-256 of all that before it. Numbers are
// little-endian, whatever the machine: the record goes where the folder goes.
constexpr char kMarca[8] = {'B', 'R', 'Z', 'E', 'S', 'C', 'R', 'I'};
constexpr quint32 kVersion = 1;
constexpr qsizetype kSuma = 32;

void ponerU32(QByteArray &a, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        a.append(char((v >> (8 * i)) & 0xff));
}

void ponerU64(QByteArray &a, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        a.append(char((v >> (8 * i)) & 0xff));
}

void ponerTrozo(QByteArray &a, QByteArrayView t)
{
    ponerU32(a, quint32(t.size()));
    a.append(t);
}

// Reads through the bytes, every length checked against what is left.
struct Lector
{
    QByteArrayView b;
    qsizetype p = 0;

    qsizetype quedan() const { return b.size() - p; }
    template<typename T>
    bool entero(T &v)
    {
        if (quedan() < qsizetype(sizeof v))
            return false;
        v = 0;
        for (size_t i = 0; i < sizeof v; ++i)
            v |= T(static_cast<unsigned char>(b[p + qsizetype(i)])) << (8 * i);
        p += qsizetype(sizeof v);
        return true;
    }
    bool trozo(QByteArrayView &t, qsizetype largo)
    {
        if (largo < 0 || quedan() < largo)
            return false;
        t = b.sliced(p, largo);
        p += largo;
        return true;
    }
    bool trozo(QByteArrayView &t)
    {
        quint32 largo = 0;
        return entero(largo) && largo <= RegistroDeEscritos::kLargoMaximo && trozo(t, qsizetype(largo));
    }
};

bool esUtf8(QByteArrayView t)
{
    return QString::fromUtf8(t).toUtf8() == t;
}

} // namespace

QString RegistroDeEscritos::lugarDe(const QString &carpetaDada)
{
    const QStringList partes = QDir::cleanPath(QFileInfo(carpetaDada).absoluteFilePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype datos = partes.lastIndexOf(QStringLiteral("Mis datos"));
    return partes.mid(datos > 0 ? datos - 1 : 0).join(QLatin1Char('/'));
}

RegistroDeEscritos::RegistroDeEscritos(QString carpetaDada)
    : carpeta(std::move(carpetaDada))
    , lugar(lugarDe(carpeta))
{
    const auto bytes = RutaSegura::leerRegular(carpeta + QLatin1Char('/') + kNombre, kTope);
    if (!bytes)
        return;
    if (auto leidos = leer(*bytes, lugar)) {
        escritos = std::move(*leidos);
        fiable = true;
    }
}

QByteArray RegistroDeEscritos::formar(const QString &lugar, const QHash<QString, Escrito> &escritos)
{
    QByteArray a(kMarca, sizeof kMarca);
    ponerU32(a, kVersion);
    ponerTrozo(a, lugar.toUtf8());
    ponerU32(a, quint32(escritos.size()));
    // In the order of their names: the same files give the same record.
    QStringList nombres = escritos.keys();
    std::sort(nombres.begin(), nombres.end());
    for (const QString &n : std::as_const(nombres)) {
        const Escrito &e = escritos[n];
        ponerTrozo(a, n.toUtf8());
        ponerTrozo(a, e.clave);
        ponerU64(a, quint64(e.tamano));
        a.append(e.suma);
    }
    a.append(Sha256::de(a));
    return a;
}

std::optional<QHash<QString, RegistroDeEscritos::Escrito>> RegistroDeEscritos::leer(QByteArrayView bytes, const QString &lugar)
{
    if (bytes.size() < qsizetype(sizeof kMarca) + 12 + kSuma || bytes.size() > kTope)
        return std::nullopt;
    const QByteArrayView cuerpo = bytes.first(bytes.size() - kSuma);
    if (Sha256::de(cuerpo) != bytes.last(kSuma))
        return std::nullopt;
    Lector l{cuerpo};
    QByteArrayView marca, suLugar;
    quint32 version = 0, cuantos = 0;
    if (!l.trozo(marca, sizeof kMarca) || marca != QByteArrayView(kMarca, sizeof kMarca) || !l.entero(version)
        || version != kVersion || !l.trozo(suLugar) || suLugar != lugar.toUtf8() || !l.entero(cuantos))
        return std::nullopt;
    // Each file takes at least its two lengths, its size and its hash.
    constexpr qsizetype kMinimo = 4 + 4 + 8 + kSuma;
    if (qsizetype(cuantos) > l.quedan() / kMinimo)
        return std::nullopt;
    QHash<QString, Escrito> r;
    r.reserve(qsizetype(cuantos));
    for (quint32 i = 0; i < cuantos; ++i) {
        QByteArrayView nombre, clave, suma;
        quint64 tamano = 0;
        if (!l.trozo(nombre) || !l.trozo(clave) || !l.entero(tamano) || !l.trozo(suma, kSuma))
            return std::nullopt;
        // A name is a path inside the folder, never one out of it.
        const QString n = QString::fromUtf8(nombre);
        if (nombre.isEmpty() || !esUtf8(nombre) || n.startsWith(QLatin1Char('/')) || n.split(QLatin1Char('/')).contains(QStringLiteral(".."))
            || tamano > quint64(std::numeric_limits<qint64>::max()) || r.contains(n))
            return std::nullopt;
        r.insert(n, Escrito{clave.toByteArray(), qint64(tamano), suma.toByteArray()});
    }
    if (l.quedan() != 0)
        return std::nullopt;
    return r;
}

const RegistroDeEscritos::Escrito *RegistroDeEscritos::de(const QString &nombre) const
{
    const auto e = escritos.constFind(nombre);
    return e == escritos.constEnd() ? nullptr : &*e;
}

std::optional<std::pair<qint64, QByteArray>> RegistroDeEscritos::sumaDe(const QString &ruta)
{
    QFile f;
    if (!RutaSegura::abrirRegular(f, ruta))
        return std::nullopt;
    Sha256::Suma suma;
    qint64 tamano = 0;
    QByteArray trozo(qsizetype(1) << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(trozo.data(), trozo.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        suma.anadir(QByteArrayView(trozo.constData(), n));
        tamano += n;
    }
    return std::pair{tamano, suma.fin()};
}

bool RegistroDeEscritos::mismosBytes(const QString &a, const QString &b)
{
    struct stat ia {}, ib {};
    if (::lstat(QFile::encodeName(a).constData(), &ia) != 0 || ::lstat(QFile::encodeName(b).constData(), &ib) != 0
        || !S_ISREG(ia.st_mode) || !S_ISREG(ib.st_mode) || ia.st_size != ib.st_size)
        return false;
    const auto sa = sumaDe(a);
    const auto sb = sumaDe(b);
    return sa && sb && *sa == *sb;
}

bool RegistroDeEscritos::intacto(const QString &nombre) const
{
    const Escrito *e = de(nombre);
    if (!e)
        return false;
    const QString ruta = carpeta + QLatin1Char('/') + nombre;
    struct stat info {};
    // A file of another size is not looked into.
    if (::lstat(QFile::encodeName(ruta).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != e->tamano)
        return false;
    const auto suma = sumaDe(ruta);
    return suma && suma->first == e->tamano && suma->second == e->suma;
}

bool RegistroDeEscritos::tomar(const QString &nombre, QByteArrayView clave, const QString &fuente, bool suNombre) const
{
    const QString ruta = carpeta + QLatin1Char('/') + nombre;
    if (const Escrito *e = de(nombre)) {
        if (e->clave != clave)
            return false;
        return intacto(nombre) || mismosBytes(ruta, fuente);
    }
    return mismosBytes(ruta, fuente) || (!fiable && suNombre);
}

void RegistroDeEscritos::anotar(const QString &nombre, QByteArrayView clave, QByteArrayView bytes)
{
    Escrito nuevo{clave.toByteArray(), bytes.size(), Sha256::de(bytes)};
    const Escrito *hay = de(nombre);
    if (hay && hay->clave == nuevo.clave && hay->tamano == nuevo.tamano && hay->suma == nuevo.suma)
        return;
    escritos.insert(nombre, std::move(nuevo));
    cambiado = true;
}

void RegistroDeEscritos::anotarFichero(const QString &nombre, QByteArrayView clave)
{
    const auto suma = sumaDe(carpeta + QLatin1Char('/') + nombre);
    if (!suma)
        return;
    const Escrito *hay = de(nombre);
    if (hay && hay->clave == clave && hay->tamano == suma->first && hay->suma == suma->second)
        return;
    escritos.insert(nombre, Escrito{clave.toByteArray(), suma->first, suma->second});
    cambiado = true;
}

bool RegistroDeEscritos::guardar()
{
    // A record of another folder, or a damaged one, is written anew whole:
    // what it said was never taken.
    if (!cambiado && (fiable || escritos.isEmpty()))
        return true;
    // A file gone from the folder (the person deleted it) is no more ours.
    escritos.removeIf([this](const auto &e) {
        struct stat info {};
        return ::lstat(QFile::encodeName(carpeta + QLatin1Char('/') + e.key()).constData(), &info) != 0 && errno == ENOENT;
    });
    QString porque;
    if (!Extraccion::escribirBytes(formar(lugar, escritos), carpeta + QLatin1Char('/') + kNombre, &porque))
        return false;
    cambiado = false;
    fiable = true;
    return true;
}
