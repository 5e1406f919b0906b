#include "ui/RegistroDeChats.h"

#include "core/RutaSegura.h"
#include "core/Sha256.h"
#include "platform/Entorno.h"

#include <QFile>
#include <QMutexLocker>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

bool igual(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool antes(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

qint64 dia(const timespec &t)
{
    return qint64(t.tv_sec) / 86400;
}

qint64 hoy()
{
    timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return dia(t);
}

// The file: a header, one record after another, and the SHA-256 of all that
// before it. The records are as this machine lays its numbers out: a file
// carried to another is of no use there anyway (its devices and inodes are
// others).
constexpr char kMarca[8] = {'B', 'R', 'Z', 'C', 'H', 'A', 'T', 'S'};
constexpr quint32 kVersion = 2;

struct Cabecera
{
    char marca[8];
    quint32 version;
    quint32 registros;
};

struct EnFichero
{
    quint64 nombre;
    quint64 dispositivo;
    quint64 inodo;
    qint64 tamano;
    qint64 modificadoS;
    qint64 cambiadoS;
    qint32 modificadoNs;
    qint32 cambiadoNs;
    qint32 mensajes;   // -1: not UTF-8
    qint32 visto;
};
static_assert(sizeof(Cabecera) == 16 && sizeof(EnFichero) == 64, "the file's layout has no padding");

constexpr qsizetype kHuella = 32;

qint64 largoPara(qsizetype registros)
{
    return qint64(sizeof(Cabecera)) + qint64(registros) * qint64(sizeof(EnFichero)) + kHuella;
}

bool nanosegundos(qint32 ns)
{
    return ns >= 0 && ns < 1000000000;
}

// The file systems' numbers (statfs's f_type) of those that cannot keep
// files apart from one mount to the next.
constexpr unsigned long kMsdos = 0x4d44;         // FAT12/16/32 (vfat, msdos)
constexpr unsigned long kExfat = 0x2011BAB0;     // the kernel's exFAT
constexpr unsigned long kFuse = 0x65735546;      // fuse and fuseblk: exFAT and NTFS drivers, network drives
constexpr unsigned long kCifs = 0xFF534D42;      // SMB shares, which without the server's numbers make their own
constexpr unsigned long kSmb2 = 0xFE534D42;
constexpr unsigned long kSmb = 0x517B;
constexpr unsigned long kVboxsf = 0x786f4256;    // a virtual machine's shared folders

// FNV-1a, 64 bits: the same for the same bytes in every start, as the record
// is kept from one start to the next.
quint64 fnv(quint64 h, QByteArrayView bytes)
{
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

template<typename T>
quint64 fnv(quint64 h, const T &valor)
{
    return fnv(h, QByteArrayView(reinterpret_cast<const char *>(&valor), sizeof valor));
}

} // namespace

RegistroDeChats::Huella RegistroDeChats::de(const struct stat &estado)
{
    return {estado.st_dev, estado.st_ino, estado.st_size, estado.st_mtim, estado.st_ctim, 0};
}

bool RegistroDeChats::sistemaDistingue(int fd)
{
    struct statfs sistema {};
    if (::fstatfs(fd, &sistema) != 0)
        return false;
    switch (static_cast<unsigned long>(sistema.f_type) & 0xFFFFFFFFUL) {
    case kMsdos:
    case kExfat:
    case kFuse:
    case kCifs:
    case kSmb2:
    case kSmb:
    case kVboxsf:
        return false;
    default:
        return true;
    }
}

RegistroDeChats::Huella RegistroDeChats::deFichero(const QString &ruta)
{
    const QByteArray nativa = QFile::encodeName(ruta);
    const qsizetype barra = nativa.lastIndexOf('/');
    struct stat estado {};
    if (::stat(nativa.constData(), &estado) != 0)
        return {};
    const Carpeta carpeta(barra < 0 ? QStringLiteral(".") : barra == 0 ? QStringLiteral("/") : QFile::decodeName(nativa.left(barra)));
    return carpeta.de(estado, QByteArrayView(nativa).sliced(barra + 1));
}

RegistroDeChats::Carpeta::Carpeta(int fd)
{
    struct stat estado {};
    if (fd < 0 || ::fstat(fd, &estado) != 0 || !S_ISDIR(estado.st_mode))
        return;
    dispositivo = estado.st_dev;
    inodo = estado.st_ino;
    fiable = sistemaDistingue(fd);
}

RegistroDeChats::Carpeta::Carpeta(const QString &ruta)
{
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    *this = Carpeta(fd);
    ::close(fd);
}

RegistroDeChats::Huella RegistroDeChats::Carpeta::de(const struct stat &estado, QByteArrayView nombre) const
{
    Huella h = RegistroDeChats::de(estado);
    if (!fiable)
        return h;
    quint64 suma = fnv(fnv(0xcbf29ce484222325ULL, quint64(dispositivo)), quint64(inodo));
    suma = fnv(suma, nombre);
    // 0 stands for no name.
    h.nombre = suma ? suma : 1;
    return h;
}

std::optional<std::optional<int>> RegistroDeChats::buscar(const Huella &huella) const
{
    std::optional<std::optional<int>> sabido;
    buscar({&huella, 1}, {&sabido, 1});
    return sabido;
}

void RegistroDeChats::buscar(std::span<const Huella> huellas, std::span<std::optional<std::optional<int>>> sabidos) const
{
    const qint64 ahora = hoy();
    QMutexLocker bloqueo(&cerrojo);
    for (std::size_t i = 0; i < huellas.size(); ++i) {
        const Huella &huella = huellas[i];
        const auto r = huella.nombre == 0 ? registros.end() : registros.find({huella.dispositivo, huella.inodo});
        if (r == registros.end() || r->nombre != huella.nombre || r->tamano != huella.tamano
            || !igual(r->modificado, huella.modificado) || !igual(r->cambiado, huella.cambiado)) {
            sabidos[i] = std::nullopt;
            continue;
        }
        // Met today: it stays kept for kDiasSinVer days more.
        if (r->visto != ahora) {
            r->visto = ahora;
            cambiado = true;
        }
        sabidos[i] = r->mensajes;
    }
}

bool RegistroDeChats::asentado(const Huella &huella, timespec inicio)
{
    // The times are compared with `inicio` less the margin: a file changed
    // after that may be changed again within the same rounded time.
    timespec limite = inicio;
    limite.tv_sec -= kMargenSegundos;
    return antes(huella.modificado, limite) && antes(huella.cambiado, limite);
}

void RegistroDeChats::guardar(const Huella &huella, std::optional<int> mensajes, timespec inicio)
{
    if (asentado(huella, inicio))
        poner(huella, mensajes, dia(inicio));
}

void RegistroDeChats::guardar(std::span<const Huella> huellas, std::span<const std::optional<int>> mensajes,
                              timespec inicio)
{
    const qint64 visto = dia(inicio);
    QMutexLocker bloqueo(&cerrojo);
    registros.reserve(std::min(kMaximo, registros.size() + qsizetype(huellas.size())));
    for (std::size_t i = 0; i < huellas.size(); ++i) {
        if (asentado(huellas[i], inicio))
            ponerBloqueado(huellas[i], mensajes[i], visto);
    }
}

void RegistroDeChats::guardarEscrito(const Huella &huella, std::optional<int> mensajes)
{
    if (huella.modificado.tv_nsec == 0 && huella.cambiado.tv_nsec == 0)
        return;
    poner(huella, mensajes, hoy());
}

void RegistroDeChats::poner(const Huella &huella, std::optional<int> mensajes, qint64 visto)
{
    QMutexLocker bloqueo(&cerrojo);
    ponerBloqueado(huella, mensajes, visto);
}

void RegistroDeChats::ponerBloqueado(const Huella &huella, std::optional<int> mensajes, qint64 visto)
{
    if (huella.nombre == 0)
        return;
    if (registros.size() >= kMaximo)
        registros.clear();
    registros.insert({huella.dispositivo, huella.inodo},
                     {huella.nombre, huella.tamano, huella.modificado, huella.cambiado, mensajes, visto});
    cambiado = true;
}

void RegistroDeChats::olvidar()
{
    QMutexLocker bloqueo(&cerrojo);
    registros.clear();
    cargadoDe.clear();
    cambiado = false;
}

qsizetype RegistroDeChats::tamano() const
{
    QMutexLocker bloqueo(&cerrojo);
    return registros.size();
}

bool RegistroDeChats::cargar(const QString &fichero)
{
    struct stat info {};
    const int fd = RutaSegura::abrirRegular(fichero, &info);
    if (fd < 0)
        return false;
    auto cerrar = qScopeGuard([fd] { ::close(fd); });
    // Only ours, and no larger than the most this class ever writes: a file
    // of gigabytes put in its place is not read into memory.
    if (info.st_uid != ::getuid() || info.st_size < largoPara(0) || info.st_size > largoPara(kMaximo))
        return false;
    // Read a few hundred records at a time through a buffer of its own and
    // hashed as it goes: a process just started pays for every new page it
    // touches, and the file is as large as the records it gives.
    auto leerJusto = [fd](void *destino, qsizetype n) {
        auto *p = static_cast<char *>(destino);
        while (n > 0) {
            const ssize_t leidos = ::read(fd, p, size_t(n));
            if (leidos < 0 && errno == EINTR)
                continue;
            if (leidos <= 0)
                return false;
            p += leidos;
            n -= leidos;
        }
        return true;
    };
    Sha256::Suma suma;
    Cabecera cabecera;
    if (!leerJusto(&cabecera, sizeof cabecera) || std::memcmp(cabecera.marca, kMarca, sizeof kMarca) != 0
        || cabecera.version != kVersion || cabecera.registros > quint32(kMaximo)
        || info.st_size != largoPara(qsizetype(cabecera.registros)))
        return false;
    suma.anadir(QByteArrayView(reinterpret_cast<const char *>(&cabecera), sizeof cabecera));
    // Every record is checked before any is taken: one wrong one, and none
    // of the file is trusted.
    QHash<Clave, Registro> leidos;
    leidos.reserve(qsizetype(cabecera.registros));
    constexpr quint32 kPorVez = 256;
    EnFichero trozo[kPorVez];
    for (quint32 desde = 0; desde < cabecera.registros; desde += kPorVez) {
        const quint32 n = std::min(kPorVez, cabecera.registros - desde);
        if (!leerJusto(trozo, qsizetype(n) * qsizetype(sizeof(EnFichero))))
            return false;
        suma.anadir(QByteArrayView(reinterpret_cast<const char *>(trozo), qsizetype(n) * qsizetype(sizeof(EnFichero))));
        for (quint32 i = 0; i < n; ++i) {
            const EnFichero &e = trozo[i];
            // A message is a line that starts with "[": there are never more
            // of them than bytes.
            if (e.nombre == 0 || e.tamano < 0 || e.mensajes < -1 || e.mensajes > e.tamano || !nanosegundos(e.modificadoNs)
                || !nanosegundos(e.cambiadoNs))
                return false;
            const Clave clave{dev_t(e.dispositivo), ino_t(e.inodo)};
            if (!leidos.contains(clave))
                leidos.emplace(clave, Registro{e.nombre, off_t(e.tamano), {time_t(e.modificadoS), long(e.modificadoNs)},
                                               {time_t(e.cambiadoS), long(e.cambiadoNs)},
                                               e.mensajes < 0 ? std::nullopt : std::optional<int>(e.mensajes), e.visto});
        }
    }
    char huella[kHuella];
    if (!leerJusto(huella, kHuella) || suma.fin() != QByteArrayView(huella, kHuella))
        return false;
    QMutexLocker bloqueo(&cerrojo);
    // What this start learnt is newer than what an earlier one kept.
    if (registros.isEmpty()) {
        registros = std::move(leidos);
        return true;
    }
    registros.reserve(std::min(kMaximo, registros.size() + leidos.size()));
    for (auto r = leidos.cbegin(); r != leidos.cend() && registros.size() < kMaximo; ++r) {
        if (!registros.contains(r.key()))
            registros.emplace(r.key(), r.value());
    }
    return true;
}

bool RegistroDeChats::guardarEn(const QString &fichero) const
{
    QMutexLocker bloqueo(&cerrojo);
    return guardarBloqueado(fichero);
}

bool RegistroDeChats::guardarBloqueado(const QString &fichero) const
{
    const qint64 desde = hoy() - kDiasSinVer;
    quint32 n = 0;
    for (const Registro &r : std::as_const(registros))
        n += r.visto >= desde;
    Cabecera cabecera;
    std::memcpy(cabecera.marca, kMarca, sizeof kMarca);
    cabecera.version = kVersion;
    cabecera.registros = n;
    Sha256::FicheroConHuella f(fichero);
    if (!f.abrir())
        return false;
    // Written and hashed a few hundred records at a time through a buffer
    // of its own, as it is read: the first search of a process, which
    // saves what it learnt of every chat, pays for each new page it touches.
    auto escribir = [&f](const void *bytes, qsizetype largo) { f.poner(bytes, largo); };
    escribir(&cabecera, sizeof cabecera);
    constexpr quint32 kPorVez = 256;
    EnFichero trozo[kPorVez];
    quint32 llenos = 0;
    for (auto r = registros.cbegin(); r != registros.cend() && f.bien(); ++r) {
        if (r->visto < desde)
            continue;
        trozo[llenos++] = EnFichero{r->nombre, quint64(r.key().dispositivo), quint64(r.key().inodo), qint64(r->tamano),
                                    qint64(r->modificado.tv_sec), qint64(r->cambiado.tv_sec),
                                    qint32(r->modificado.tv_nsec), qint32(r->cambiado.tv_nsec),
                                    r->mensajes ? qint32(*r->mensajes) : -1, qint32(r->visto)};
        if (llenos == kPorVez) {
            escribir(trozo, qsizetype(llenos) * qsizetype(sizeof(EnFichero)));
            llenos = 0;
        }
    }
    escribir(trozo, qsizetype(llenos) * qsizetype(sizeof(EnFichero)));
    if (!f.terminar())
        return false;
    cambiado = false;
    return true;
}

void RegistroDeChats::cargarUnaVez(const QString &fichero)
{
    // A second caller waits for the first one's load to end: were it to go
    // on with what is known so far, it would read again every chat the file
    // knows, and the file saved after it would lose them.
    QMutexLocker carga(&cargando);
    {
        QMutexLocker bloqueo(&cerrojo);
        if (cargadoDe == fichero)
            return;
    }
    cargar(fichero);
    QMutexLocker bloqueo(&cerrojo);
    cargadoDe = fichero;
}

void RegistroDeChats::guardarSiCambio(const QString &fichero)
{
    QMutexLocker bloqueo(&cerrojo);
    if (cambiado)
        guardarBloqueado(fichero);
}

RegistroDeChats &RegistroDeChats::comun()
{
    static RegistroDeChats r;
    return r;
}

QString RegistroDeChats::ficheroComun()
{
    return Entorno::cache() + QStringLiteral("/chats-contados");
}
