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
// How long the cleaning waits for what it killed to be gone.
constexpr int kEsperaMs = 5000;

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
    qint64 grupo = 0;
    QByteArray inicio;   // clock ticks after boot: with the pid, names one process
};

Estado estadoDe(qint64 pid)
{
    Estado e;
    const QByteArray linea = leer(kProc + QStringLiteral("/%1/stat").arg(pid));
    // The command's name, in parentheses, may hold spaces and parentheses.
    const qsizetype fin = linea.lastIndexOf(')');
    if (fin < 0)
        return e;
    const QList<QByteArray> campos = linea.mid(fin + 2).split(' ');
    // From the state on: state (3), ppid, pgrp (5), … starttime (22).
    if (campos.size() < 20)
        return e;
    e.existe = true;
    e.zombi = campos.at(0) == "Z" || campos.at(0) == "X";
    e.grupo = campos.at(2).toLongLong();
    e.inicio = campos.at(19);
    return e;
}

QByteArray arranqueDelSistema()
{
    static const QByteArray id = leer(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
    return id;
}

QByteArray entradaDe(const QByteArray &marca) { return kVariable + '=' + marca; }

// The live processes (not zombies, not this one) started at `desde` or
// later (clock ticks after boot) that carry any of these entries in the
// environment they started with. What a run started cannot be older than
// the run: the start time, cheap to read, spares reading the environment of
// the whole machine. Another user's processes cannot be read, and are
// nobody's of ours.
QList<qint64> conMarca(const QSet<QByteArray> &entradas, qint64 desde)
{
    QList<qint64> r;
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
        if (!e.existe || e.zombi || e.inicio.toLongLong() < desde)
            continue;
        const QByteArray entorno = leer(kProc + QLatin1Char('/') + nombre + QStringLiteral("/environ"));
        if (entorno.isEmpty())
            continue;
        bool nuestro = false;
        for (const QByteArray &v : entorno.split('\0')) {
            if (entradas.contains(v)) {
                nuestro = true;
                break;
            }
        }
        if (nuestro)
            r << pid;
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
    for (const qint64 pid : conMarca(entradas, desde)) {
        if (::kill(pid_t(pid), senal) == 0)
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

int GrupoDeProcesos::acabarRestos(const QString &carpeta)
{
    const QString ruta = carpeta + QLatin1Char('/') + QLatin1String(kRegistro);
    struct stat st {};
    if (::lstat(QFile::encodeName(ruta).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    QSet<QByteArray> entradas;
    QList<QPair<qint64, QByteArray>> lideres;
    bool mismoArranque = true;
    qint64 desde = std::numeric_limits<qint64>::max();
    const QByteArray propio = QByteArray::number(QCoreApplication::applicationPid());
    for (const QByteArray &linea : leer(ruta).split('\n')) {
        const QList<QByteArray> campos = linea.split(' ');
        if (campos.size() == 5 && campos.at(0) == "marca") {
            // A run of an application that still lives is that one's to end;
            // its folder is held meanwhile.
            const Estado app = estadoDe(campos.at(2).toLongLong());
            const bool esteArranque = campos.at(4) == arranqueDelSistema();
            if (campos.at(2) == propio || (esteArranque && app.existe && !app.zombi && app.inicio == campos.at(3)))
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
    QSet<qint64> muertos;
    QDeadlineTimer plazo(kEsperaMs);
    for (;;) {
        bool queda = false;
        for (const auto &[lider, inicio] : std::as_const(lideres)) {
            const Estado e = estadoDe(lider);
            if (e.existe && e.inicio == inicio && e.grupo == lider && ::kill(pid_t(-lider), SIGKILL) == 0 && !e.zombi) {
                muertos.insert(lider);
                queda = true;
            }
        }
        for (const qint64 pid : conMarca(entradas, desde)) {
            if (::kill(pid_t(pid), SIGKILL) == 0) {
                muertos.insert(pid);
                queda = true;
            }
        }
        if (!queda || plazo.hasExpired())
            break;
        QThread::msleep(20);
    }
    return int(muertos.size());
}
