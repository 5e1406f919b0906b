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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file: the mark, the version, the folder it was written for, the
// number of files, each file (its name, its item's key, its size and the
// hash of its bytes), and the SHA-256 of all that before it. Numbers are
// little-endian, whatever the machine: the record goes where the folder goes.
constexpr char kMarca[8] = {'B', 'R', 'Z', 'E', 'S', 'C', 'R', 'I'};
// The journal: its mark, the version and the folder, hashed; then one entry
// after another, each its length, a file as the record holds one, and the
// hash of that. A reading killed half-way through an entry leaves its end
// torn: what comes before still holds.
constexpr char kMarcaDiario[8] = {'B', 'R', 'Z', 'D', 'I', 'A', 'R', 'I'};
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

void ponerEscrito(QByteArray &a, const QString &nombre, const RegistroDeEscritos::Escrito &e)
{
    ponerTrozo(a, nombre.toUtf8());
    ponerTrozo(a, e.clave);
    ponerU64(a, quint64(e.tamano));
    a.append(e.suma);
}

bool esUtf8(QByteArrayView t)
{
    return QString::fromUtf8(t).toUtf8() == t;
}

// Each file takes at least its two lengths, its size and its hash.
constexpr qsizetype kMinimo = 4 + 4 + 8 + kSuma;

bool leerEscrito(Lector &l, QString &n, RegistroDeEscritos::Escrito &e)
{
    QByteArrayView nombre, clave, suma;
    quint64 tamano = 0;
    if (!l.trozo(nombre) || !l.trozo(clave) || !l.entero(tamano) || !l.trozo(suma, kSuma))
        return false;
    // A name is a path inside the folder, never one out of it.
    n = QString::fromUtf8(nombre);
    if (nombre.isEmpty() || !esUtf8(nombre) || n.startsWith(QLatin1Char('/')) || n.split(QLatin1Char('/')).contains(QStringLiteral(".."))
        || tamano > quint64(std::numeric_limits<qint64>::max()))
        return false;
    e = {clave.toByteArray(), qint64(tamano), suma.toByteArray()};
    return true;
}

QByteArray cabeceraDeDiario(const QString &lugar)
{
    QByteArray a(kMarcaDiario, sizeof kMarcaDiario);
    ponerU32(a, kVersion);
    ponerTrozo(a, lugar.toUtf8());
    a.append(Sha256::de(a));
    return a;
}

QByteArray entradaDeDiario(const QString &nombre, const RegistroDeEscritos::Escrito &e)
{
    QByteArray entrada;
    ponerEscrito(entrada, nombre, e);
    QByteArray a;
    ponerU32(a, quint32(entrada.size()));
    a.append(entrada);
    a.append(Sha256::de(entrada));
    return a;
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
    if (const auto bytes = RutaSegura::leerRegular(carpeta + QLatin1Char('/') + kNombre, kTope)) {
        if (auto leidos = leer(*bytes, lugar)) {
            escritos = std::move(*leidos);
            fiable = true;
        }
    }
    leerDiario();
}

RegistroDeEscritos::~RegistroDeEscritos()
{
    if (diario >= 0)
        ::close(diario);
}

void RegistroDeEscritos::leerDiario()
{
    const QString ruta = carpeta + QLatin1Char('/') + kDiario;
    RutaSegura::Fallo fallo {};
    const auto bytes = RutaSegura::leerRegular(ruta, kTope, &fallo);
    conDiario = bytes || fallo != RutaSegura::Fallo::noEsta;
    // Another folder's, or one whose start is damaged, tells nothing.
    const QByteArray cabecera = cabeceraDeDiario(lugar);
    if (!bytes || !bytes->startsWith(cabecera))
        return;
    Lector l{*bytes};
    l.p = cabecera.size();
    for (;;) {
        quint32 largo = 0;
        QByteArrayView entrada, suma;
        if (!l.entero(largo) || largo > quint32(kMinimo + 2 * kLargoMaximo) || !l.trozo(entrada, qsizetype(largo))
            || !l.trozo(suma, kSuma) || Sha256::de(entrada) != suma)
            break;
        Lector e{entrada};
        QString nombre;
        Escrito escrito;
        if (!leerEscrito(e, nombre, escrito) || e.quedan() != 0)
            break;
        prometidos.insert(nombre, std::move(escrito));
    }
}

void RegistroDeEscritos::prometer(const QString &nombre, QByteArrayView clave, QByteArrayView bytes)
{
    // Once it could not be written (a full disk), not again: starting it
    // anew would lose what it already said. A file it could not tell of is
    // still told by its lines.
    if (diario == kSinDiario)
        return;
    const QString ruta = carpeta + QLatin1Char('/') + kDiario;
    if (diario < 0) {
        // Written anew by each reading, after what it read of the last one.
        ::unlink(QFile::encodeName(ruta).constData());
        diario = ::open(QFile::encodeName(ruta).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (diario < 0) {
            diario = kSinDiario;
            return;
        }
        conDiario = true;
        QByteArray inicio = cabeceraDeDiario(lugar);
        for (auto p = prometidos.cbegin(); p != prometidos.cend(); ++p)
            inicio.append(entradaDeDiario(p.key(), p.value()));
        if (::write(diario, inicio.constData(), size_t(inicio.size())) != inicio.size()) {
            ::close(diario);
            diario = kSinDiario;
            return;
        }
    }
    const QByteArray entrada = entradaDeDiario(nombre, Escrito{clave.toByteArray(), bytes.size(), Sha256::de(bytes)});
    // One write of the whole entry: a kill leaves it whole or torn at its
    // end, never another's bytes inside it.
    if (::write(diario, entrada.constData(), size_t(entrada.size())) != entrada.size()) {
        ::close(diario);
        diario = kSinDiario;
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
    for (const QString &n : std::as_const(nombres))
        ponerEscrito(a, n, escritos[n]);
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
    if (qsizetype(cuantos) > l.quedan() / kMinimo)
        return std::nullopt;
    QHash<QString, Escrito> r;
    r.reserve(qsizetype(cuantos));
    for (quint32 i = 0; i < cuantos; ++i) {
        QString nombre;
        Escrito e;
        if (!leerEscrito(l, nombre, e) || r.contains(nombre))
            return std::nullopt;
        r.insert(nombre, std::move(e));
    }
    if (l.quedan() != 0)
        return std::nullopt;
    return r;
}

const RegistroDeEscritos::Escrito *RegistroDeEscritos::de(const QString &nombre) const
{
    const auto e = escritos.constFind(nombre);
    if (e != escritos.constEnd())
        return &*e;
    // Only a killed reading's journal knows it: the newest it says.
    const auto p = prometidos.constFind(nombre);
    return p == prometidos.constEnd() ? nullptr : &*p;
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

std::optional<std::pair<qint64, QByteArray>> RegistroDeEscritos::sumaEn(const QString &nombre) const
{
    return sumaDe(carpeta + QLatin1Char('/') + nombre);
}

bool RegistroDeEscritos::intacto(const QString &nombre) const
{
    const auto visto = vistos.constFind(nombre);
    if (visto != vistos.constEnd())
        return *visto;
    const Escrito *e = de(nombre);
    if (!e)
        return false;
    const QString ruta = carpeta + QLatin1Char('/') + nombre;
    struct stat info {};
    if (::lstat(QFile::encodeName(ruta).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The bytes the record names, or those a killed reading was about to
    // put there for the same item. A file of another size is not looked into.
    std::optional<std::pair<qint64, QByteArray>> suma;
    auto es = [&](const Escrito &x) {
        if (x.clave != e->clave || x.tamano != info.st_size)
            return false;
        if (!suma)
            suma = sumaEn(nombre);
        return suma && suma->first == x.tamano && suma->second == x.suma;
    };
    bool sigue = es(*e);
    for (auto p = prometidos.constFind(nombre); !sigue && p != prometidos.constEnd() && p.key() == nombre; ++p)
        sigue = es(*p);
    vistos.insert(nombre, sigue);
    return sigue;
}

bool RegistroDeEscritos::tiene(const QString &nombre, QByteArrayView clave, const std::pair<qint64, QByteArray> &suma) const
{
    const Escrito *e = de(nombre);
    return e && e->clave == clave && e->tamano == suma.first && e->suma == suma.second && intacto(nombre);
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
    vistos.remove(nombre);
    cambiado = true;
}

void RegistroDeEscritos::anotarFichero(const QString &nombre, QByteArrayView clave)
{
    if (const auto suma = sumaEn(nombre))
        anotarFichero(nombre, clave, *suma);
}

void RegistroDeEscritos::anotarFichero(const QString &nombre, QByteArrayView clave, const std::pair<qint64, QByteArray> &suma)
{
    vistos.remove(nombre);
    const Escrito *hay = de(nombre);
    if (hay && hay->clave == clave && hay->tamano == suma.first && hay->suma == suma.second)
        return;
    escritos.insert(nombre, Escrito{clave.toByteArray(), suma.first, suma.second});
    cambiado = true;
}

bool RegistroDeEscritos::guardar()
{
    // What a killed reading's journal says of a file that still holds those
    // bytes, and this reading did not write again, is kept.
    for (auto p = prometidos.cbegin(); p != prometidos.cend(); ++p) {
        const Escrito *hay = escritos.contains(p.key()) ? &escritos[p.key()] : nullptr;
        if (hay && hay->clave == p->clave && hay->tamano == p->tamano && hay->suma == p->suma)
            continue;
        const auto suma = sumaEn(p.key());
        if (suma && suma->first == p->tamano && suma->second == p->suma) {
            escritos.insert(p.key(), *p);
            cambiado = true;
        }
    }
    // A record of another folder, or a damaged one, is written anew whole:
    // what it said was never taken.
    if (!cambiado && !conDiario && (fiable || escritos.isEmpty()))
        return true;
    // A file gone from the folder (the person deleted it) is no more ours.
    escritos.removeIf([this](const auto &e) {
        struct stat info {};
        return ::lstat(QFile::encodeName(carpeta + QLatin1Char('/') + e.key()).constData(), &info) != 0 && errno == ENOENT;
    });
    QString porque;
    if (!Extraccion::escribirBytes(formar(lugar, escritos), carpeta + QLatin1Char('/') + kNombre, &porque))
        return false;
    if (diario >= 0)
        ::close(diario);
    diario = -1;
    ::unlink(QFile::encodeName(carpeta + QLatin1Char('/') + kDiario).constData());
    prometidos.clear();
    conDiario = false;
    cambiado = false;
    fiable = true;
    return true;
}
