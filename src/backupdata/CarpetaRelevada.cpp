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

QList<QByteArrayView> lineasDe(QByteArrayView texto)
{
    QList<QByteArrayView> r;
    for (qsizetype desde = 0; desde <= texto.size();) {
        qsizetype fin = texto.indexOf('\n', desde);
        if (fin < 0)
            fin = texto.size();
        r << texto.sliced(desde, fin - desde);
        desde = fin + 1;
    }
    return r;
}

// The date of a chat line "[dd/MM/yyyy HH:mm] ...", as a number that orders
// as the dates do; none for a line of no date.
std::optional<qint64> fechaDeLinea(QByteArrayView linea)
{
    static const char kForma[] = "[00/00/0000 00:00]";
    if (linea.size() < qsizetype(sizeof kForma - 1))
        return std::nullopt;
    for (size_t i = 0; i + 1 < sizeof kForma; ++i) {
        const bool cifra = kForma[i] == '0';
        if (cifra ? (linea[i] < '0' || linea[i] > '9') : linea[i] != kForma[i])
            return std::nullopt;
    }
    auto n = [&](int desde, int largo) {
        qint64 v = 0;
        for (int i = desde; i < desde + largo; ++i)
            v = v * 10 + (linea[i] - '0');
        return v;
    };
    return (((n(7, 4) * 100 + n(4, 2)) * 100 + n(1, 2)) * 100 + n(12, 2)) * 100 + n(15, 2);
}

// Whether the chat file `r`, which shows in no other way whose it is, is an
// earlier file of the chat whose text is now `texto`: each of its lines is
// one of the text's, or belongs to a message older than the text's oldest
// (gone from the iPhone since). A line shared by two chats (a message sent
// to both in the same minute) proves nothing by itself, and a line of the
// person's ("mi nota: ...") is of no chat. A file too large to read whole
// is nobody's.
bool sonSusLineas(const QString &r, const QByteArray &texto)
{
    const auto leido = RutaSegura::leerRegular(r, std::max<qint64>(qint64(texto.size()) * 4, qint64(64) << 20));
    if (!leido || leido->isEmpty())
        return false;
    QSet<QByteArrayView> suyas;
    std::optional<qint64> primera;
    for (const QByteArrayView l : lineasDe(texto)) {
        suyas.insert(l);
        if (const auto f = fechaDeLinea(l); f && (!primera || *f < *primera))
            primera = f;
    }
    bool deAntes = false;
    bool alguna = false;
    for (const QByteArrayView l : lineasDe(*leido)) {
        if (l.isEmpty())
            continue;
        if (suyas.contains(l)) {
            alguna = true;
            // A message line of the text: what follows it is its own.
            if (l.startsWith('['))
                deAntes = false;
            continue;
        }
        if (l.startsWith('[')) {
            const auto f = fechaDeLinea(l);
            deAntes = f && primera && *f < *primera;
            if (!deAntes)
                return false;
            alguna = true;
            continue;
        }
        // A line of a message's text: its message's, older or not.
        if (!deAntes)
            return false;
    }
    return alguna;
}

// Whether the regular file `r` holds exactly `bytes`; `info` then tells of
// the file as they were read from it.
bool yaDice(const QString &r, const QByteArray &bytes, struct stat &info)
{
    const int fd = ::open(ruta(r).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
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
    // Written to while it was read: what was compared may be neither.
    struct stat despues {};
    igual = igual && ::fstat(fd, &despues) == 0 && despues.st_size == info.st_size
            && despues.st_mtim.tv_sec == info.st_mtim.tv_sec && despues.st_mtim.tv_nsec == info.st_mtim.tv_nsec;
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
        // What a killed reading's journal says of files that still hold
        // those bytes goes into the record, and the journal goes.
        if (existe(en(destino, RegistroDeEscritos::kDiario)))
            RegistroDeEscritos(destino).guardar();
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
    // Read under the lock: another reading may have just put its own.
    registro.emplace(destino);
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

CarpetaRelevada::DeQuien CarpetaRelevada::deQuien(const QString &nombre, QByteArrayView marca, const QByteArray &texto,
                                                  bool compartido) const
{
    const QString r = en(destino, nombre);
    if (!existe(r))
        return DeQuien::nadie;
    // Every chat file a reading writes starts as one: any other is the
    // person's, whatever else it carries.
    if (!esFichero(r) || !pareceChat(r))
        return DeQuien::dePersona;
    // The mark kept with the file says whose it is, wherever the file went
    // (a copy over another's name keeps it).
    const auto suya = Extraccion::marcaDe(r);
    if (suya && QByteArrayView(*suya) != marca)
        return DeQuien::deOtro;
    if (const RegistroDeEscritos::Escrito *escrito = registro->de(nombre)) {
        if (escrito->clave != marca)
            return suya ? DeQuien::suyo : DeQuien::deOtro;
        if (registro->intacto(nombre))
            return DeQuien::suyo;
        // Its bytes are no longer those written (nor those a killed reading
        // was about to write): the person's now, marked or not, unless each
        // line of it is still the chat's.
        return sonSusLineas(r, texto) ? DeQuien::suyo : DeQuien::sinSaber;
    }
    if (suya)
        return DeQuien::suyo;
    // Written by a version that kept neither record nor mark, or the record
    // was lost: only the lines tell, and only of a name no other chat of
    // this reading makes.
    if (compartido)
        return DeQuien::sinSaber;
    return sonSusLineas(r, texto) ? DeQuien::suyo : DeQuien::sinSaber;
}

void CarpetaRelevada::anotar(const QString &nombre, QByteArrayView marca, const QByteArray &bytes,
                             const struct stat *utf8ComoQuedo)
{
    registro->anotar(nombre, marca, bytes, utf8ComoQuedo);
}

bool CarpetaRelevada::guardarRegistro()
{
    return fallo.isEmpty() && registro->guardar();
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
    struct stat comoEsta {};
    if (yaDice(en(destino, nombre), bytes, comoEsta)) {
        // A file an earlier version wrote gets its mark now.
        const auto tenia = marca.isEmpty() ? std::nullopt : Extraccion::marcaDe(en(destino, nombre));
        if (!marca.isEmpty() && (!tenia || QByteArrayView(*tenia) != marca))
            Extraccion::marcar(en(destino, nombre), marca);
        // As it stands now, the mark having changed its change time, while
        // it is still the file compared, of that size and modification time.
        struct stat ahora {};
        if (comoQuedo && ::lstat(ruta(en(destino, nombre)).constData(), &ahora) == 0 && S_ISREG(ahora.st_mode)
            && ahora.st_dev == comoEsta.st_dev && ahora.st_ino == comoEsta.st_ino && ahora.st_size == comoEsta.st_size
            && ahora.st_mtim.tv_sec == comoEsta.st_mtim.tv_sec && ahora.st_mtim.tv_nsec == comoEsta.st_mtim.tv_nsec)
            *comoQuedo = ahora;
        return true;
    }
    if (!marca.isEmpty())
        registro->prometer(nombre, marca, bytes);
    return Extraccion::escribirBytes(bytes, en(destino, nombre), porque, comoQuedo, marca);
}

qint64 CarpetaRelevada::copiar(const QString &desde, Extraccion::NoGuardados *noGuardados)
{
    QString porque = fallo;
    if (porque.isEmpty() && Extraccion::crearCarpeta(destino, &porque)) {
        bloquear();
        // The record read under the lock, not read a second time.
        return Extraccion::copiarCarpeta(desde, destino, noGuardados, &*registro);
    }
    if (noGuardados)
        Extraccion::anotarCarpeta(desde, porque, *noGuardados);
    return 0;
}
