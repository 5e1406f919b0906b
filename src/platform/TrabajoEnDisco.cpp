#include "platform/TrabajoEnDisco.h"

#include "platform/Entorno.h"
#include "platform/GrupoDeProcesos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Opens the folder and takes its lock without waiting. -1 when it is held by
// someone else, is gone, or is not a folder of ours.
int tomar(const QByteArray &ruta)
{
    const int fd = ::open(ruta.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    // Whoever removed the folder between our open and our lock held it until
    // it was gone: the lock is then on a folder no name leads to.
    struct stat abierta {}, nombrada {};
    if (::fstat(fd, &abierta) != 0 || ::lstat(ruta.constData(), &nombrada) != 0 || abierta.st_ino != nombrada.st_ino
        || abierta.st_dev != nombrada.st_dev || abierta.st_nlink == 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folders whose locks the children started on each thread take along.
struct Heredada
{
    int descriptor;
    QString ruta;
};
thread_local QList<Heredada> heredables;

bool enElHiloPrincipal()
{
    auto *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread() && !QCoreApplication::closingDown();
}

} // namespace

CarpetaDeTrabajo::CarpetaDeTrabajo(const QString &prefijo)
{
    const QString dentro = Entorno::temporalEnDisco();
    // A cleaner may take a fresh folder for a leftover in the moment before
    // its lock is taken; then another name is tried.
    for (int intento = 0; intento < 8 && descriptor < 0; ++intento) {
        QByteArray plantilla = QFile::encodeName(dentro + QLatin1Char('/') + prefijo + QStringLiteral("-XXXXXX"));
        if (!::mkdtemp(plantilla.data()))
            return;
        descriptor = tomar(plantilla);
        if (descriptor >= 0)
            camino = QFile::decodeName(plantilla);
    }
}

CarpetaDeTrabajo::~CarpetaDeTrabajo()
{
    borrar();
}

void CarpetaDeTrabajo::borrar()
{
    if (descriptor < 0 || borrada.exchange(true))
        return;
    const QString ruta = camino;
    const int fd = descriptor;
    auto hacer = [ruta, fd] {
        QDir(ruta).removeRecursively();
        ::close(fd);
    };
    if (enElHiloPrincipal())
        QThreadPool::globalInstance()->start(hacer);
    else
        hacer();
}

void CarpetaDeTrabajo::soltar()
{
    if (descriptor < 0 || borrada.exchange(true))
        return;
    ::close(descriptor);
}

CarpetaDeTrabajo::ParaSusHijos::ParaSusHijos(const CarpetaDeTrabajo &carpeta)
    : descriptor(carpeta.borrada ? -1 : carpeta.descriptor)
    , ruta(carpeta.camino)
{
    if (descriptor >= 0)
        heredables.append({descriptor, ruta});
}

CarpetaDeTrabajo::ParaSusHijos::~ParaSusHijos()
{
    if (descriptor < 0)
        return;
    for (qsizetype i = heredables.size() - 1; i >= 0; --i) {
        if (heredables.at(i).descriptor == descriptor) {
            heredables.removeAt(i);
            break;
        }
    }
}

QList<int> CarpetaDeTrabajo::cerrojosParaHijos()
{
    QList<int> r;
    for (const Heredada &h : std::as_const(heredables))
        r << h.descriptor;
    return r;
}

QString CarpetaDeTrabajo::carpetaParaHijos()
{
    return heredables.isEmpty() ? QString() : heredables.constLast().ruta;
}

int CarpetaDeTrabajo::limpiarRestos()
{
    const QString dentro = Entorno::temporalEnDisco();
    const QStringList nombres =
        QDir(dentro).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int quitados = 0;
    for (const QString &nombre : nombres) {
        const QString ruta = dentro + QLatin1Char('/') + nombre;
        const QFileInfo info(ruta);
        if (!info.isDir() || info.isSymLink()) {
            // Only folders are ever held: a file, link or pipe here is nobody's.
            if (QFile::remove(ruta))
                ++quitados;
            continue;
        }
        // What a killed run left running there would hold the folder, or
        // write into it again once it is gone.
        GrupoDeProcesos::acabarRestos(ruta);
        const int fd = tomar(QFile::encodeName(ruta));
        if (fd < 0)
            continue;
        // Held while it goes, so that no one takes it up half removed.
        QDir(ruta).removeRecursively();
        ::close(fd);
        ++quitados;
    }
    return quitados;
}

std::optional<CarpetaDeTrabajo::Disco> CarpetaDeTrabajo::disco()
{
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(Entorno::temporalEnDisco()).constData(), &vfs) != 0)
        return std::nullopt;
    const qint64 unidad = vfs.f_frsize > 0 ? qint64(vfs.f_frsize) : qint64(vfs.f_bsize);
    return Disco{qint64(vfs.f_bavail) * unidad, qMax<qint64>(unidad, qint64(vfs.f_bsize))};
}

namespace {

// A folder of ours (0700) at `ruta`, made when missing.
bool carpetaPropia(const QByteArray &ruta)
{
    if (::mkdir(ruta.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(ruta.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// What Python runs at its start (site imports it from PYTHONPATH): its
// temporary folder is TMPDIR, taken as it is. Asked for one, Python tries
// TMPDIR by writing a few bytes there and, when that fails (a full disk),
// goes on to /tmp, /var/tmp and the working folder, where nothing removes
// what a killed run leaves: a database copy that fails for want of room
// must fail, not land there.
const char kFijarTemporal[] = "# Brezal: this run's temporary files go where TMPDIR says, or nowhere.\n"
                              "import os as _os\n"
                              "import tempfile as _tempfile\n"
                              "if _os.environ.get(\"TMPDIR\"):\n"
                              "    _tempfile.tempdir = _os.environ[\"TMPDIR\"]\n"
                              "del _os, _tempfile\n";

// The file above in the folder `ruta`, once.
bool fijarTemporalEn(const QByteArray &ruta)
{
    if (!carpetaPropia(ruta))
        return false;
    const QByteArray fichero = ruta + "/sitecustomize.py";
    const int fd = ::open(fichero.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        struct stat st {};
        return errno == EEXIST && ::lstat(fichero.constData(), &st) == 0 && S_ISREG(st.st_mode)
               && st.st_uid == ::geteuid() && st.st_size == qint64(sizeof kFijarTemporal - 1);
    }
    qsizetype hecho = 0;
    while (hecho < qsizetype(sizeof kFijarTemporal - 1)) {
        const ssize_t n = ::write(fd, kFijarTemporal + hecho, sizeof kFijarTemporal - 1 - size_t(hecho));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        hecho += n;
    }
    ::close(fd);
    if (hecho == qsizetype(sizeof kFijarTemporal - 1))
        return true;
    // Cut short (a full disk): never left for a later start to take as whole.
    ::unlink(fichero.constData());
    return false;
}

} // namespace

QString CarpetaDeTrabajo::temporalDe(const QString &carpeta)
{
    if (carpeta.isEmpty())
        return {};
    const QString temporal = carpeta + QStringLiteral("/.tmp");
    if (!carpetaPropia(QFile::encodeName(temporal)) || !fijarTemporalEn(QFile::encodeName(pythonDe(carpeta))))
        return {};
    return temporal;
}

QString CarpetaDeTrabajo::pythonDe(const QString &carpeta)
{
    return carpeta + QStringLiteral("/.python");
}
