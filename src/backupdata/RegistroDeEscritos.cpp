#include "backupdata/RegistroDeEscritos.h"

#include "core/RutaSegura.h"
#include "core/Sha256.h"
#include "core/Texto.h"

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
// number of files, each file (its name, its item's key, its size, the hash
// of its bytes, and whether a modification time is kept for them: one byte,
// 0 or 1, then its seconds and nanoseconds, both 0 when none is), and the
// SHA-256 of all that before it. Numbers are little-endian, whatever the
// machine: the record goes where the folder goes.
constexpr char kMarca[8] = {'B', 'R', 'Z', 'E', 'S', 'C', 'R', 'I'};
constexpr quint32 kVersion = 2;
// The version before, whose files end at their hash; still read, as the
// records it left stand in people's folders.
constexpr quint32 kVersionSinTiempos = 1;
// The journal: its mark, its version and the folder, hashed; then one entry
// after another, each its length, a file as the record of kVersionSinTiempos
// holds one, and the hash of that. A reading killed half-way through an
// entry leaves its end torn: what comes before still holds.
constexpr char kMarcaDiario[8] = {'B', 'R', 'Z', 'D', 'I', 'A', 'R', 'I'};
constexpr quint32 kVersionDiario = 1;
constexpr qsizetype kSuma = 32;
constexpr qint32 kNanosegundos = 1000000000;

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

// A file as the record holds it; with `conTiempo`, as kVersion does (the
// journal's are as kVersionSinTiempos).
void ponerEscrito(QByteArray &a, const QString &nombre, const RegistroDeEscritos::Escrito &e, bool conTiempo)
{
    ponerTrozo(a, nombre.toUtf8());
    ponerTrozo(a, e.clave);
    ponerU64(a, quint64(e.tamano));
    a.append(e.suma);
    if (!conTiempo)
        return;
    a.append(char(e.modificadoUtf8 ? 1 : 0));
    ponerU64(a, e.modificadoUtf8 ? quint64(qint64(e.modificadoUtf8->tv_sec)) : 0);
    ponerU32(a, e.modificadoUtf8 ? quint32(e.modificadoUtf8->tv_nsec) : 0);
}

bool esUtf8(QByteArrayView t)
{
    Texto::ValidadorUtf8 v;
    return v.anadir(t.data(), t.size()) && v.valido();
}

// Whether a path has a ".." among its steps.
bool subeDeCarpeta(QByteArrayView ruta)
{
    for (qsizetype desde = 0; desde <= ruta.size();) {
        qsizetype hasta = ruta.indexOf('/', desde);
        if (hasta < 0)
            hasta = ruta.size();
        if (ruta.sliced(desde, hasta - desde) == "..")
            return true;
        desde = hasta + 1;
    }
    return false;
}

// Each file takes at least its two lengths, its size and its hash; and in
// kVersion, whether a time is kept and the time.
constexpr qsizetype kMinimo = 4 + 4 + 8 + kSuma;
constexpr qsizetype kMinimoConTiempo = kMinimo + 1 + 8 + 4;

// One file of a record, as its bytes hold it.
struct EnRegistro
{
    QByteArrayView nombre, clave, suma;
    qint64 tamano = 0;
    std::optional<timespec> modificadoUtf8;
};

bool leerEscrito(Lector &l, EnRegistro &e, bool conTiempo)
{
    quint64 tamano = 0;
    if (!l.trozo(e.nombre) || !l.trozo(e.clave) || !l.entero(tamano) || !l.trozo(e.suma, kSuma))
        return false;
    // A name is a path inside the folder, never one out of it.
    if (e.nombre.isEmpty() || !esUtf8(e.nombre) || e.nombre.startsWith('/') || subeDeCarpeta(e.nombre)
        || tamano > quint64(std::numeric_limits<qint64>::max()))
        return false;
    e.tamano = qint64(tamano);
    e.modificadoUtf8.reset();
    if (!conTiempo)
        return true;
    quint8 hay = 0;
    quint64 segundos = 0;
    quint32 nanosegundos = 0;
    if (!l.entero(hay) || !l.entero(segundos) || !l.entero(nanosegundos) || hay > 1)
        return false;
    // None is kept as zeros; a time kept always has a part of a second.
    if (!hay)
        return segundos == 0 && nanosegundos == 0;
    if (nanosegundos == 0 || nanosegundos >= quint32(kNanosegundos))
        return false;
    e.modificadoUtf8 = timespec{time_t(qint64(segundos)), long(nanosegundos)};
    return true;
}

// Each file of a whole record of `lugar`, given to `cada` with the number of
// files the record holds; false when the bytes are not one, or `cada`
// refuses a file.
template<typename Cada>
bool recorrer(QByteArrayView bytes, const QString &lugar, Cada &&cada)
{
    if (bytes.size() < qsizetype(sizeof kMarca) + 12 + kSuma || bytes.size() > RegistroDeEscritos::kTope)
        return false;
    const QByteArrayView cuerpo = bytes.first(bytes.size() - kSuma);
    if (Sha256::de(cuerpo) != bytes.last(kSuma))
        return false;
    Lector l{cuerpo};
    QByteArrayView marca, suLugar;
    quint32 version = 0, cuantos = 0;
    if (!l.trozo(marca, sizeof kMarca) || marca != QByteArrayView(kMarca, sizeof kMarca) || !l.entero(version)
        || (version != kVersion && version != kVersionSinTiempos) || !l.trozo(suLugar) || suLugar != lugar.toUtf8()
        || !l.entero(cuantos))
        return false;
    const bool conTiempo = version == kVersion;
    if (qsizetype(cuantos) > l.quedan() / (conTiempo ? kMinimoConTiempo : kMinimo))
        return false;
    EnRegistro e;
    for (quint32 i = 0; i < cuantos; ++i) {
        if (!leerEscrito(l, e, conTiempo) || !cada(e, cuantos))
            return false;
    }
    return l.quedan() == 0;
}

bool mismoTiempo(const std::optional<timespec> &a, const std::optional<timespec> &b)
{
    return a.has_value() == b.has_value() && (!a || (a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec));
}

QByteArray cabeceraDeDiario(const QString &lugar)
{
    QByteArray a(kMarcaDiario, sizeof kMarcaDiario);
    ponerU32(a, kVersionDiario);
    ponerTrozo(a, lugar.toUtf8());
    a.append(Sha256::de(a));
    return a;
}

QByteArray entradaDeDiario(const QString &nombre, const RegistroDeEscritos::Escrito &e)
{
    QByteArray entrada;
    ponerEscrito(entrada, nombre, e, false);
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
        EnRegistro escrito;
        if (!leerEscrito(e, escrito, false) || e.quedan() != 0)
            break;
        prometidos.insert(QString::fromUtf8(escrito.nombre),
                          Escrito{escrito.clave.toByteArray(), escrito.tamano, escrito.suma.toByteArray(), std::nullopt});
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
    const QByteArray entrada
        = entradaDeDiario(nombre, Escrito{clave.toByteArray(), bytes.size(), Sha256::de(bytes), std::nullopt});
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
        ponerEscrito(a, n, escritos[n], true);
    a.append(Sha256::de(a));
    return a;
}

std::optional<QHash<QString, RegistroDeEscritos::Escrito>> RegistroDeEscritos::leer(QByteArrayView bytes, const QString &lugar)
{
    QHash<QString, Escrito> r;
    const bool entero = recorrer(bytes, lugar, [&r](const EnRegistro &e, quint32 cuantos) {
        if (r.isEmpty())
            r.reserve(qsizetype(cuantos));
        QString nombre = QString::fromUtf8(e.nombre);
        if (r.contains(nombre))
            return false;
        r.insert(std::move(nombre), Escrito{e.clave.toByteArray(), e.tamano, e.suma.toByteArray(), e.modificadoUtf8});
        return true;
    });
    if (!entero)
        return std::nullopt;
    return r;
}

RegistroDeEscritos::Testigos RegistroDeEscritos::testigos(int carpeta, const QString &lugar)
{
    Testigos t;
    auto bytes = RutaSegura::leerRegularEn(carpeta, QFile::encodeName(kNombre).constData(), kTope);
    if (!bytes)
        return t;
    t.bytes = std::move(*bytes);
    // Every file's name, so that one named twice is refused as leer()
    // refuses it; those without a time kept as of no size. The names are
    // views of the record's bytes, which are kept: one piece of memory for
    // them all.
    const bool entero = recorrer(t.bytes, lugar, [&t](const EnRegistro &e, quint32 cuantos) {
        if (t.porNombre.isEmpty())
            t.porNombre.reserve(qsizetype(cuantos));
        const QByteArray nombre = QByteArray::fromRawData(e.nombre.data(), e.nombre.size());
        if (t.porNombre.contains(nombre))
            return false;
        t.porNombre.insert(nombre, e.modificadoUtf8 ? Testigos::Testigo{e.tamano, *e.modificadoUtf8}
                                                    : Testigos::Testigo{-1, {}});
        return true;
    });
    if (!entero)
        return Testigos{};
    return t;
}

bool RegistroDeEscritos::Testigos::utf8(QByteArrayView nombre, const struct stat &estado) const
{
    const auto t = porNombre.constFind(QByteArray::fromRawData(nombre.data(), nombre.size()));
    return t != porNombre.constEnd() && t->tamano >= 0 && S_ISREG(estado.st_mode) && estado.st_size == t->tamano
           && estado.st_mtim.tv_sec == t->modificado.tv_sec && estado.st_mtim.tv_nsec == t->modificado.tv_nsec;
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

void RegistroDeEscritos::anotar(const QString &nombre, QByteArrayView clave, QByteArrayView bytes,
                                const struct stat *utf8ComoQuedo)
{
    Escrito nuevo{clave.toByteArray(), bytes.size(), Sha256::de(bytes), std::nullopt};
    // A time of whole seconds is kept by a file system that would keep it
    // through another write of the same size within that second.
    if (utf8ComoQuedo && S_ISREG(utf8ComoQuedo->st_mode) && qint64(utf8ComoQuedo->st_size) == bytes.size()
        && utf8ComoQuedo->st_mtim.tv_nsec > 0 && utf8ComoQuedo->st_mtim.tv_nsec < kNanosegundos)
        nuevo.modificadoUtf8 = utf8ComoQuedo->st_mtim;
    const Escrito *hay = de(nombre);
    if (hay && hay->clave == nuevo.clave && hay->tamano == nuevo.tamano && hay->suma == nuevo.suma
        && mismoTiempo(hay->modificadoUtf8, nuevo.modificadoUtf8))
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
    escritos.insert(nombre, Escrito{clave.toByteArray(), suma.first, suma.second, std::nullopt});
    cambiado = true;
}
