#include "platform/GrupoDeProcesos.h"

#include "platform/TrabajoEnDisco.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <limits>

namespace {

const QByteArray kVariable = QByteArrayLiteral("BREZAL_CORRIDA");
// Where a held folder keeps the runs that work in it. Its leading dot keeps
// it apart from what the runs write (a UDID, the engine's folder).
const char *const kRegistro = ".procesos";

// This machine's processes are read from the kernel itself: these are our own
// children, not something a test stands in for.
const QString kProc = QStringLiteral("/proc");

// A file of the kernel's (its size reads as 0) or a record of ours.
QByteArray leer(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

struct Estado
{
    bool existe = false;
    bool zombi = false;
    bool saliendo = false;   // on its way out: its memory may be gone, its files not yet
    bool delNucleo = false;  // a kernel thread: no memory, no environment, nobody's run
    qint64 grupo = 0;
    qint64 sesion = 0;
    QByteArray inicio;   // clock ticks after boot: with the pid, names one process
};

// The kernel's flags of a task (include/linux/sched.h).
constexpr qulonglong kSaliendo = 0x00000004;   // PF_EXITING
constexpr qulonglong kDelNucleo = 0x00200000;  // PF_KTHREAD

Estado estadoEn(const QString &ruta)
{
    Estado e;
    const QByteArray linea = leer(ruta);
    // The command's name, in parentheses, may hold spaces and parentheses.
    const qsizetype fin = linea.lastIndexOf(')');
    if (fin < 0)
        return e;
    const QList<QByteArray> campos = linea.mid(fin + 2).split(' ');
    // From the state on: state (3), ppid, pgrp (5), session, … flags (9), … starttime (22).
    if (campos.size() < 20)
        return e;
    e.existe = true;
    e.zombi = campos.at(0) == "Z" || campos.at(0) == "X";
    e.grupo = campos.at(2).toLongLong();
    e.sesion = campos.at(3).toLongLong();
    const qulonglong banderas = campos.at(6).toULongLong();
    e.saliendo = banderas & kSaliendo;
    e.delNucleo = banderas & kDelNucleo;
    e.inicio = campos.at(19);
    return e;
}

Estado estadoDe(qint64 pid)
{
    return estadoEn(kProc + QStringLiteral("/%1/stat").arg(pid));
}

// Whether any thread of the process `pid` started at `inicio` has not yet
// ended. A killed process keeps its open files, and so the locks it holds,
// until its memory is given back, which for a large one takes a while; the
// first of its threads to end shows as a zombie while the others still hold
// them.
bool sinAcabar(qint64 pid, const QByteArray &inicio)
{
    const QString tareas = kProc + QStringLiteral("/%1/task").arg(pid);
    if (estadoDe(pid).inicio != inicio)
        return false;
    const QStringList hilos = QDir(tareas).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &hilo : hilos) {
        const Estado e = estadoEn(tareas + QLatin1Char('/') + hilo + QStringLiteral("/stat"));
        if (e.existe && !e.zombi)
            return true;
    }
    return false;
}

// The environment a process started with. Empty when it cannot be read:
// another user's process (not ours, whatever it is), one that is gone, or one
// whose memory is already gone, as a dying one's is: `sinMemoria` says which.
QByteArray entornoDe(qint64 pid, bool *sinMemoria)
{
    *sinMemoria = false;
    const QByteArray ruta = QFile::encodeName(kProc + QStringLiteral("/%1/environ").arg(pid));
    const int fd = ::open(ruta.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Recent kernels refuse to open it once the memory has gone.
        *sinMemoria = errno == ESRCH;
        return {};
    }
    QByteArray r;
    char trozo[4096];
    for (;;) {
        const ssize_t n = ::read(fd, trozo, sizeof trozo);
        if (n > 0) {
            r.append(trozo, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fd);
    // Older ones open it and read nothing.
    *sinMemoria = r.isEmpty();
    return r;
}

QByteArray arranqueDelSistema()
{
    static const QByteArray id = leer(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
    return id;
}

QByteArray entradaDe(const QByteArray &marca) { return kVariable + '=' + marca; }

bool tieneMarca(const QByteArray &entorno, const QSet<QByteArray> &entradas)
{
    for (const QByteArray &v : entorno.split('\0')) {
        if (entradas.contains(v))
            return true;
    }
    return false;
}

// A process, by its pid and its start time.
struct Proceso
{
    qint64 pid;
    QByteArray inicio;
};

struct Encontrados
{
    QList<Proceso> marcados;
    // Dying, and shown to be a run's: they may still hold a folder's lock.
    QList<Proceso> muriendo;
};

// The leader of a run's session and process group, as the run wrote it
// down when it started: its pid and its start.
using Lider = QPair<qint64, QByteArray>;

// Whether the process `e` lies in the session or process group that one of
// `lideres` began. A pid stays taken while any process has it for its
// session or group: so while the leader is gone, or is still the very
// process that was written down, whatever is in a session or group of that
// number is of the run (or of what the run started), never a stranger's.
bool enSuGrupo(const Estado &e, const QList<Lider> &lideres)
{
    for (const auto &[lider, inicio] : lideres) {
        if (lider <= 0 || (e.sesion != lider && e.grupo != lider) || e.inicio.toLongLong() < inicio.toLongLong())
            continue;
        const Estado l = estadoDe(lider);
        if (!l.existe || l.inicio == inicio)
            return true;
    }
    return false;
}

// The live processes (not zombies, not this one) started at `desde` or
// later (clock ticks after boot) that carry any of these entries in the
// environment they started with, and those of the same age that are dying
// and are shown to be a run's: by the entry, while their environment can
// still be read, or else by lying in the session or group of one of
// `lideres`. A dying process whose memory is gone cannot say whose it was:
// any other process of the user's may be on its way out, and is no run's.
// What a run started cannot be older than the run: the start time, cheap to
// read, spares reading the environment of the whole machine. Another user's
// processes cannot be read, and are nobody's of ours.
Encontrados conMarca(const QSet<QByteArray> &entradas, qint64 desde, const QList<Lider> &lideres = {})
{
    Encontrados r;
    if (entradas.isEmpty())
        return r;
    const qint64 propio = ::getpid();
    const QStringList pids = QDir(kProc).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &nombre : pids) {
        bool numero = false;
        const qint64 pid = nombre.toLongLong(&numero);
        if (!numero || pid == propio)
            continue;
        const Estado e = estadoDe(pid);
        if (!e.existe || e.delNucleo || e.inicio.toLongLong() < desde)
            continue;
        bool sinMemoria = false;
        const QByteArray entorno = entornoDe(pid, &sinMemoria);
        if (e.saliendo || e.zombi) {
            // On its way out: the memory that said whose it was may be gone
            // already, the files it holds open (and their locks) not yet.
            const bool suyo = sinMemoria ? enSuGrupo(e, lideres) : tieneMarca(entorno, entradas);
            if (suyo && sinAcabar(pid, e.inicio))
                r.muriendo << Proceso{pid, e.inicio};
            continue;
        }
        if (tieneMarca(entorno, entradas))
            r.marcados << Proceso{pid, e.inicio};
    }
    return r;
}

// Signals one run: the whole group while its leader is the very process that
// started it (its pid taken by no one else: same start), then every process
// that carries its mark, wherever it went. Gives how many were signalled.
// Without `siempre`, the marks are looked for only while the run's group
// has some process left: one that left the group as well is not worth
// reading the whole process list after every run.
int senalar(qint64 lider, const QByteArray &inicio, const QSet<QByteArray> &entradas, int senal, bool siempre = true)
{
    int n = 0;
    if (lider > 0 && !inicio.isEmpty()) {
        const Estado e = estadoDe(lider);
        if (e.existe && e.inicio == inicio && e.grupo == lider && ::kill(pid_t(-lider), senal) == 0)
            ++n;
    }
    if (!siempre && n == 0 && (lider <= 0 || ::kill(pid_t(-lider), 0) != 0))
        return n;
    // Before its session is written down, a run is no older than this process.
    const qint64 desde = inicio.isEmpty() ? estadoDe(::getpid()).inicio.toLongLong() : inicio.toLongLong();
    for (const Proceso &p : conMarca(entradas, desde).marcados) {
        if (::kill(pid_t(p.pid), senal) == 0)
            ++n;
    }
    return n;
}

// The runs alive now, ended if this process exits normally while they run
// (the kernel ends the direct children then; what they started it does not).
struct Vivas
{
    struct Una
    {
        qint64 lider;
        QByteArray inicio;
        QByteArray marca;
    };
    QMutex cerrojo;
    QHash<const void *, Una> corridas;
};

Vivas &vivas()
{
    // Never destroyed: the exit handler may run after static destructors
    // have begun, and workers may still end runs meanwhile.
    static Vivas *v = [] {
        auto *nuevas = new Vivas;
        std::atexit([] {
            QList<Vivas::Una> quedan;
            {
                QMutexLocker l(&vivas().cerrojo);
                quedan = vivas().corridas.values();
            }
            for (const auto &u : quedan)
                senalar(u.lider, u.inicio, {entradaDe(u.marca)}, SIGKILL);
        });
        return nuevas;
    }();
    return *v;
}

void escribirEn(int carpeta, const QByteArray &linea)
{
    const int fd = ::openat(carpeta, kRegistro, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    qint64 hecho = 0;
    while (hecho < linea.size()) {
        const ssize_t n = ::write(fd, linea.constData() + hecho, size_t(linea.size() - hecho));
        if (n <= 0)
            break;
        hecho += n;
    }
    ::close(fd);
}

} // namespace

GrupoDeProcesos::GrupoDeProcesos(QProcess &hijo)
    : QObject(&hijo)
    , marca(QByteArray::number(QRandomGenerator::system()->generate64(), 16)
            + QByteArray::number(QRandomGenerator::system()->generate64(), 16))
{
    QProcessEnvironment entorno = hijo.processEnvironment();
    if (entorno.isEmpty())
        entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QString::fromLatin1(kVariable), QString::fromLatin1(marca));
    hijo.setProcessEnvironment(entorno);

    // Written before the child exists: whatever it starts before its
    // session is written down still carries the mark.
    const QByteArray linea = "marca " + marca + ' ' + QByteArray::number(QCoreApplication::applicationPid()) + ' '
                             + estadoDe(QCoreApplication::applicationPid()).inicio + ' ' + arranqueDelSistema() + '\n';
    for (const int fd : CarpetaDeTrabajo::cerrojosParaHijos()) {
        const int copia = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copia < 0)
            continue;
        carpetas << copia;
        escribirEn(copia, linea);
    }
    enCarpeta = !carpetas.isEmpty();
}

GrupoDeProcesos::~GrupoDeProcesos()
{
    acabar();
    for (const int fd : std::as_const(carpetas))
        ::close(fd);
}

void GrupoDeProcesos::arrancado()
{
    auto *hijo = qobject_cast<QProcess *>(parent());
    if (hijo && hijo->processId() > 0) {
        lider = hijo->processId();
        inicioDelLider = estadoDe(lider).inicio;
        const QByteArray linea = "grupo " + marca + ' ' + QByteArray::number(lider) + ' ' + inicioDelLider + '\n';
        for (const int fd : std::as_const(carpetas))
            escribirEn(fd, linea);
    }
    for (const int fd : std::as_const(carpetas))
        ::close(fd);
    carpetas.clear();
    vivo = true;
    QMutexLocker l(&vivas().cerrojo);
    vivas().corridas.insert(this, {lider, inicioDelLider, marca});
}

bool GrupoDeProcesos::senal(int senal)
{
    return vivo && senalar(lider, inicioDelLider, {entradaDe(marca)}, senal, enCarpeta) > 0;
}

void GrupoDeProcesos::acabar()
{
    if (!vivo)
        return;
    senal(SIGKILL);
    vivo = false;
    QMutexLocker l(&vivas().cerrojo);
    vivas().corridas.remove(this);
}

int GrupoDeProcesos::acabarRestos(const QString &carpeta, int esperaMs)
{
    const QString ruta = carpeta + QLatin1Char('/') + QLatin1String(kRegistro);
    struct stat st {};
    if (::lstat(QFile::encodeName(ruta).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    QSet<QByteArray> entradas;
    QList<Lider> lideres;
    bool mismoArranque = true;
    qint64 desde = std::numeric_limits<qint64>::max();
    for (const QByteArray &linea : leer(ruta).split('\n')) {
        const QList<QByteArray> campos = linea.split(' ');
        if (campos.size() == 5 && campos.at(0) == "marca") {
            // A run of an application that still lives is that one's to end;
            // its folder is held meanwhile. This very process may have been
            // given the pid of the one that was killed: the start tells them
            // apart.
            const Estado app = estadoDe(campos.at(2).toLongLong());
            const bool esteArranque = campos.at(4) == arranqueDelSistema();
            if (esteArranque && app.existe && !app.zombi && app.inicio == campos.at(3))
                return 0;
            mismoArranque = mismoArranque && esteArranque;
            desde = qMin(desde, campos.at(3).toLongLong());
            entradas.insert(entradaDe(campos.at(1)));
        } else if (campos.size() == 4 && campos.at(0) == "grupo") {
            lideres << qMakePair(campos.at(2).toLongLong(), campos.at(3));
            entradas.insert(entradaDe(campos.at(1)));
        }
    }
    // Nothing says whose runs these were.
    if (desde == std::numeric_limits<qint64>::max())
        return 0;
    // A start time counts only in the boot it was taken in.
    if (!mismoArranque) {
        lideres.clear();
        desde = 0;
    }

    // What is killed may have started more meanwhile: again until none is left.
    QHash<qint64, QByteArray> muertos;
    QHash<qint64, QByteArray> muriendo;
    QDeadlineTimer plazo(esperaMs);
    for (;;) {
        bool queda = false;
        for (const auto &[lider, inicio] : std::as_const(lideres)) {
            const Estado e = estadoDe(lider);
            if (e.existe && e.inicio == inicio && e.grupo == lider && ::kill(pid_t(-lider), SIGKILL) == 0 && !e.zombi) {
                muertos.insert(lider, inicio);
                queda = true;
            }
        }
        const Encontrados encontrados = conMarca(entradas, desde, lideres);
        for (const Proceso &p : encontrados.marcados) {
            if (::kill(pid_t(p.pid), SIGKILL) == 0) {
                muertos.insert(p.pid, p.inicio);
                queda = true;
            }
        }
        for (const Proceso &p : encontrados.muriendo)
            muriendo.insert(p.pid, p.inicio);
        if (!queda || plazo.hasExpired())
            break;
        QThread::msleep(20);
    }

    // A killed process holds its files, and the folder's lock, until its
    // memory is given back: the folder would look held by a live run.
    auto alguienSinAcabar = [&muertos, &muriendo] {
        for (const auto *procesos : {&muertos, &muriendo}) {
            for (auto p = procesos->cbegin(); p != procesos->cend(); ++p) {
                if (sinAcabar(p.key(), p.value()))
                    return true;
            }
        }
        return false;
    };
    while (alguienSinAcabar() && !plazo.hasExpired())
        QThread::msleep(10);
    return int(muertos.size());
}
