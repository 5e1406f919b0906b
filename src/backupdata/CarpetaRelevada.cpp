#include "backupdata/CarpetaRelevada.h"

#include "backupdata/CarpetaDatos.h"
#include "backupdata/Extraccion.h"
#include "core/RutaSegura.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What older versions, which swapped the whole folder for a new one, kept:
// the list of the files they wrote, under a second name while the new folder
// was not yet in place, and the two folders beside it while they swapped.
const QString kEscritos = QStringLiteral(".brezal-escritos");
const QString kNuevos = QStringLiteral(".brezal-nuevos");

QByteArray ruta(const QString &r)
{
    return QFile::encodeName(r);
}

QString en(const QString &carpeta, const QString &nombre)
{
    return carpeta + QLatin1Char('/') + nombre;
}

bool existe(const QString &r, struct stat *info = nullptr)
{
    struct stat propio {};
    return ::lstat(ruta(r).constData(), info ? info : &propio) == 0;
}

// A folder itself, not a link to one.
bool esCarpeta(const QString &r)
{
    struct stat info {};
    return existe(r, &info) && S_ISDIR(info.st_mode);
}

bool esFichero(const QString &r)
{
    struct stat info {};
    return existe(r, &info) && S_ISREG(info.st_mode);
}

// A folder, or a link that leads to one.
bool llevaACarpeta(const QString &r)
{
    struct stat info {};
    return ::stat(ruta(r).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString alLado(const QString &destino, const char *fin)
{
    const QFileInfo info(destino);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1String(fin);
}

QString porqueDe(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Gives `desde` the name `a` only when nothing bears it yet.
bool ponerSinPisar(const QString &desde, const QString &a)
{
    if (::renameat2(AT_FDCWD, ruta(desde).constData(), AT_FDCWD, ruta(a).constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    return !existe(a) && ::rename(ruta(desde).constData(), ruta(a).constData()) == 0;
}

// The names of a folder's entries, hidden ones included.
QStringList entradas(const QString &carpeta)
{
    QStringList r;
    DIR *d = ::opendir(ruta(carpeta).constData());
    if (!d)
        return r;
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            r << QFile::decodeName(e->d_name);
    }
    ::closedir(d);
    return r;
}

// What an older version's list in the folder names; none when there is no
// list or it cannot be read whole.
std::optional<QSet<QString>> lista(const QString &carpeta, const QString &cual = kEscritos)
{
    // A name a file, written once per reading: never near the cap.
    const auto leida = RutaSegura::leerRegular(en(carpeta, cual), CarpetaDatos::kTopeFichero);
    if (!leida || leida->isEmpty() || !leida->endsWith('\0'))
        return std::nullopt;
    const QByteArray &todo = *leida;
    QSet<QString> r;
    for (const QByteArray &n : todo.split('\0'))
        if (!n.isEmpty())
            r.insert(QString::fromUtf8(n));
    return r;
}

// Whether a file reads as a chat file: its first line a chat line, "[" with
// a date or nothing, "] ". Every chat file a reading writes starts so.
bool pareceChat(const QString &r)
{
    const int fd = RutaSegura::abrirRegularEn(AT_FDCWD, ruta(r).constData(), nullptr, false);
    if (fd < 0)
        return false;
    char inicio[19] = {};
    const ssize_t n = ::read(fd, inicio, sizeof inicio);
    ::close(fd);
    if (n >= 3 && inicio[0] == '[' && inicio[1] == ']' && inicio[2] == ' ')
        return true;
    // "[dd/MM/yyyy HH:mm] "
    static const char kForma[] = "[00/00/0000 00:00] ";
    if (n < ssize_t(sizeof kForma - 1))
        return false;
    for (size_t i = 0; i + 1 < sizeof kForma; ++i) {
        const bool cifra = kForma[i] == '0';
        if (cifra ? (inicio[i] < '0' || inicio[i] > '9') : inicio[i] != kForma[i])
            return false;
    }
    return true;
}

// Whether `linea` is one of the lines of `texto`; `entera` false: the start
// of one.
bool esLineaDe(const QByteArray &texto, QByteArrayView linea, bool entera)
{
    if (linea.isEmpty())
        return false;
    for (qsizetype p = texto.indexOf(linea); p >= 0; p = texto.indexOf(linea, p + 1)) {
        const qsizetype tras = p + linea.size();
        if ((p == 0 || texto.at(p - 1) == '\n') && (!entera || tras == texto.size() || texto.at(tras) == '\n'))
            return true;
    }
    return false;
}

// Whether the chat file `r` is an earlier file of the chat whose text is
// now `texto`: its first line, or its last (the chat's oldest messages may
// be gone from the iPhone since), is one of the text's lines. Each line
// carries its date, its sender and its words, which two chats do not share.
bool dicenSusLineas(const QString &r, const QByteArray &texto)
{
    constexpr qsizetype kTrozo = 64 * 1024;
    const int fd = ::open(ruta(r).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    QByteArray inicio, fin;
    auto leer = [fd](QByteArray &a, qsizetype cuanto, off_t desde) {
        a.resize(cuanto);
        qsizetype hecho = 0;
        while (hecho < cuanto) {
            const ssize_t n = ::pread(fd, a.data() + hecho, size_t(cuanto - hecho), desde + hecho);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            hecho += n;
        }
        a.truncate(hecho);
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        leer(inicio, std::min<qsizetype>(kTrozo, info.st_size), 0);
        if (info.st_size > kTrozo)
            leer(fin, kTrozo, info.st_size - kTrozo);
        else
            fin = inicio;
    }
    ::close(fd);
    const bool corto = info.st_size <= kTrozo;
    const qsizetype primerSalto = inicio.indexOf('\n');
    const qsizetype ultimoSalto = fin.lastIndexOf('\n');
    // A last piece with no line break in it is the end of a line too long
    // to read whole: only its start can be looked for.
    return esLineaDe(texto, QByteArrayView(inicio).first(primerSalto < 0 ? inicio.size() : primerSalto), primerSalto >= 0 || corto)
           || ((ultimoSalto >= 0 || corto) && esLineaDe(texto, QByteArrayView(fin).sliced(ultimoSalto + 1), true));
}

// Whether the regular file `r` holds exactly `bytes`.
bool yaDice(const QString &r, const QByteArray &bytes)
{
    const int fd = ::open(ruta(r).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool igual = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == bytes.size();
    constexpr qsizetype kTrozo = qsizetype(1) << 20;
    QByteArray leido(std::min(kTrozo, bytes.size()), Qt::Uninitialized);
    for (qsizetype hecho = 0; igual && hecho < bytes.size();) {
        const ssize_t n = ::read(fd, leido.data(), size_t(std::min(kTrozo, bytes.size() - hecho)));
        if (n < 0 && errno == EINTR)
            continue;
        igual = n > 0 && std::memcmp(leido.constData(), bytes.constData() + hecho, size_t(n)) == 0;
        hecho += n;
    }
    ::close(fd);
    return igual;
}

// A name for `nombre` that `carpeta` does not hold yet: "luis (2).txt".
QString libreEn(const QString &carpeta, const QString &nombre)
{
    if (!existe(en(carpeta, nombre)))
        return nombre;
    for (int n = 2;; ++n) {
        const QString otro = CarpetaDatos::nombreNumerado(nombre, n);
        if (!existe(en(carpeta, otro)))
            return otro;
    }
}

// Removes what a writer killed half-way left beside its target: files that
// bear the writers' own passing name, and nothing else. Sub-folders too when
// `hondo` (never through a link).
void quitarAMedias(const QString &carpeta, bool hondo)
{
    for (const QString &n : entradas(carpeta)) {
        const QString r = en(carpeta, n);
        if (Extraccion::esAMedias(n) && esFichero(r))
            ::unlink(ruta(r).constData());
        else if (hondo && esCarpeta(r))
            quitarAMedias(r, true);
    }
}

// Removes an older version's folder once it is put back: its lists go
// last, and only when nothing is left that they speak of.
void quitarSiVacia(const QString &carpeta)
{
    QStringList quedan = entradas(carpeta);
    quedan.removeAll(kEscritos);
    quedan.removeAll(kNuevos);
    if (quedan.isEmpty()) {
        ::unlink(ruta(en(carpeta, kNuevos)).constData());
        ::unlink(ruta(en(carpeta, kEscritos)).constData());
        ::rmdir(ruta(carpeta).constData());
    }
}

// Puts the entries of an older version's folder `otra` back into `destino`:
// every file stays, the person's and the chats alike. `otra` is the earlier
// set, swapped out of `destino`'s place: only a chat file its list names,
// whose name the newer reading wrote again, is the one replaced, and goes.
// Or, `nueva`, the new set that version wrote whole and was killed before it
// took `destino`'s place: each chat file of it replaces the earlier one of
// its name that the folder's list names. Anything else of a name (the
// person's) keeps it, and what comes goes beside it.
void juntar(const QString &otra, const QString &destino, bool nueva = false)
{
    const auto escritos = lista(nueva ? destino : otra);
    for (const QString &n : entradas(otra)) {
        if (n == kEscritos || n == kNuevos)
            continue;
        const QString r = en(otra, n);
        if (ponerSinPisar(r, en(destino, n)))
            continue;
        const bool chatDeAntes = escritos && escritos->contains(n) && esFichero(r) && esFichero(en(destino, n));
        if (chatDeAntes && !nueva)
            ::unlink(ruta(r).constData());
        else if (!(chatDeAntes && ::rename(ruta(r).constData(), ruta(en(destino, n)).constData()) == 0))
            ponerSinPisar(r, en(destino, libreEn(destino, n)));
    }
    quitarSiVacia(otra);
}

void recuperarBajoCerrojo(const QString &destino)
{
    const QString nueva = alLado(destino, ".nueva");
    const QString anterior = alLado(destino, ".anterior");
    if (esCarpeta(nueva)) {
        if (existe(en(nueva, kNuevos))) {
            const auto nuevos = lista(nueva, kNuevos);
            if (!nuevos || nuevos->isEmpty()) {
                // A new set still being written: only what that reading
                // wrote, while the folder kept the earlier set.
                QDir(nueva).removeRecursively();
            } else if (!existe(destino)) {
                // Written whole, and killed between the two renames that
                // swap the folders where they cannot be exchanged in one
                // step: it takes the place it was meant for, and the
                // earlier set swapped out is merged into it below.
                ponerSinPisar(nueva, destino);
            } else if (llevaACarpeta(destino)) {
                // Written whole, and killed before the swap: the only copy
                // of the chats that reading brought.
                juntar(nueva, destino, true);
            }
        } else if (entradas(nueva).isEmpty()) {
            ::rmdir(ruta(nueva).constData());
        } else if (!existe(anterior)) {
            // The earlier folder, swapped out just before the reading died.
            ponerSinPisar(nueva, anterior);
        } else if (llevaACarpeta(destino)) {
            juntar(nueva, destino);
        }
    }
    if (esCarpeta(anterior)) {
        if (!existe(destino))
            ponerSinPisar(anterior, destino);
        else if (llevaACarpeta(destino))
            juntar(anterior, destino);
    }
    if (llevaACarpeta(destino)) {
        ::unlink(ruta(en(destino, kNuevos)).constData());
        ::unlink(ruta(en(destino, kEscritos)).constData());
        quitarAMedias(destino, false);
    }
}

// The lock that keeps two readings of one folder apart: taken on the folder
// that holds it, which is there even while an older version's swap left the
// folder itself under another name. None when that folder is missing (there
// is nothing to put right then) or takes no locks.
int cerrojoDe(const QString &destino, bool esperar, bool *ocupado = nullptr)
{
    const int fd = ::open(ruta(QFileInfo(destino).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int hecho = 0;
    while ((hecho = ::flock(fd, LOCK_EX | (esperar ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    if (hecho != 0 && errno == EWOULDBLOCK) {
        if (ocupado)
            *ocupado = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

void soltar(int &cerrojo)
{
    if (cerrojo >= 0)
        ::close(cerrojo);
    cerrojo = -1;
}

} // namespace

void CarpetaRelevada::recuperar(const QString &destinoDado)
{
    const QString destino = QFileInfo(destinoDado).absoluteFilePath();
    bool ocupado = false;
    int cerrojo = cerrojoDe(destino, false, &ocupado);
    if (ocupado)
        return;
    recuperarBajoCerrojo(destino);
    soltar(cerrojo);
}

void CarpetaRelevada::recuperarDatos(const QString &datos)
{
    for (const QString &chats : {CarpetaDatos::carpetaMensajes(datos), CarpetaDatos::carpetaChatsWhatsApp(datos),
                                 CarpetaDatos::carpetaChatsWhatsAppBusiness(datos)})
        recuperar(chats);
    for (const QString &medios : {CarpetaDatos::carpetaFotosWhatsApp(datos), CarpetaDatos::carpetaFotosWhatsAppBusiness(datos),
                                  datos + QLatin1Char('/') + CarpetaDatos::kGrabadora,
                                  datos + QLatin1Char('/') + CarpetaDatos::kBuzonDeVoz}) {
        bool ocupado = false;
        int cerrojo = cerrojoDe(medios, false, &ocupado);
        if (ocupado)
            continue;
        if (llevaACarpeta(medios))
            quitarAMedias(medios, true);
        soltar(cerrojo);
    }
}

CarpetaRelevada::CarpetaRelevada(QString destinoDado)
    : destino(QFileInfo(destinoDado).absoluteFilePath())
{
    cerrojo = cerrojoDe(destino, true);
    recuperarBajoCerrojo(destino);
    struct stat info {};
    if (::stat(ruta(destino).constData(), &info) == 0 && !S_ISDIR(info.st_mode))
        fallo = porqueDe(ENOTDIR);
}

CarpetaRelevada::~CarpetaRelevada()
{
    soltar(cerrojo);
}

void CarpetaRelevada::bloquear()
{
    if (cerrojo < 0)
        cerrojo = cerrojoDe(destino, true);
}

Extraccion::NombresEn &CarpetaRelevada::nombres()
{
    if (!nombresEn) {
        if (fallo.isEmpty())
            Extraccion::crearCarpeta(destino);
        nombresEn.emplace(destino);
    }
    return *nombresEn;
}

CarpetaRelevada::DeQuien CarpetaRelevada::deQuien(const QString &nombre, QByteArrayView marca, const QByteArray &texto) const
{
    const QString r = en(destino, nombre);
    if (!existe(r))
        return DeQuien::nadie;
    if (!pareceChat(r))
        return DeQuien::dePersona;
    if (const auto suya = Extraccion::marcaDe(r))
        return QByteArrayView(*suya) == marca ? DeQuien::suyo : DeQuien::deOtro;
    return dicenSusLineas(r, texto) ? DeQuien::suyo : DeQuien::sinSaber;
}

bool CarpetaRelevada::hay(const QString &nombre) const
{
    return existe(en(destino, nombre));
}

QByteArray CarpetaRelevada::anterior(const QString &nombre) const
{
    return RutaSegura::leerRegular(en(destino, nombre), CarpetaDatos::kTopeFichero).value_or(QByteArray());
}

bool CarpetaRelevada::escribir(const QString &nombre, const QByteArray &bytes, QString *porque,
                               std::optional<struct stat> *comoQuedo, QByteArrayView marca)
{
    if (comoQuedo)
        comoQuedo->reset();
    if (!fallo.isEmpty()) {
        *porque = fallo;
        return false;
    }
    if (!Extraccion::crearCarpeta(destino)) {
        *porque = porqueDe(errno ? errno : ENOTDIR);
        return false;
    }
    bloquear();
    // A chat with nothing new keeps its file as it is: no writing, and the
    // file keeps its times, which is how its readers know it unchanged.
    if (yaDice(en(destino, nombre), bytes)) {
        // A file an earlier version wrote gets its mark now.
        const auto tenia = marca.isEmpty() ? std::nullopt : Extraccion::marcaDe(en(destino, nombre));
        if (!marca.isEmpty() && (!tenia || QByteArrayView(*tenia) != marca))
            Extraccion::marcar(en(destino, nombre), marca);
        return true;
    }
    return Extraccion::escribirBytes(bytes, en(destino, nombre), porque, comoQuedo, marca);
}

qint64 CarpetaRelevada::copiar(const QString &desde, Extraccion::NoGuardados *noGuardados)
{
    QString porque = fallo;
    if (porque.isEmpty() && Extraccion::crearCarpeta(destino, &porque)) {
        bloquear();
        return Extraccion::copiarCarpeta(desde, destino, noGuardados);
    }
    if (noGuardados)
        Extraccion::anotarCarpeta(desde, porque, *noGuardados);
    return 0;
}
