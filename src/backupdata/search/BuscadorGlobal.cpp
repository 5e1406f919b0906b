#include "backupdata/search/BuscadorGlobal.h"

#include "backupdata/CarpetaDatos.h"
#include "backupdata/RegistroDeEscritos.h"
#include "backupdata/search/BusquedaEnBytes.h"
#include "backupdata/search/FichasEnBytes.h"
#include "backupdata/search/FotosPlegadas.h"
#include "core/InicioDeLineas.h"
#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"
#include "core/Texto.h"
#include "platform/Entorno.h"
#include "platform/Memoria.h"
#include "ui/RegistroDeChats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

namespace {

// Whether a table's bytes hold every record the query is in. A field is
// searched as it reads, but the file holds it quoted when it has a quote, a
// ";" or a line break, its quotes doubled: a query with a quote (`"Pepe"`
// is `""Pepe""` there) or a ";" (which may run into a quoted field) can be
// in a record and not in the bytes. The query as it is compared: a Greek
// question mark is a ";" there.
bool bytesDeTablaBastan(const QString &consulta)
{
    const QString c = consulta.normalized(QString::NormalizationForm_C);
    return !c.contains(QLatin1Char('"')) && !c.contains(QLatin1Char(';'));
}

// Chat files are many and are read whole: they are searched on a pool of
// their own, so that a search never waits behind other work of the process.
// Half the cores, four at most, counting the thread that asked, which works
// through the chats beside the pool: reading from the page cache, more
// threads only take turns on the same memory and cost processor time to
// hand work out (a search of 5,000 chats takes some 70 ms of the clock this
// way), and a fifth added none of the clock's back.
int ayudantesMaximos()
{
    static const int n = qBound(1, QThread::idealThreadCount() / 2 - 1, 3);
    return n;
}

QThreadPool &hilos()
{
    static QThreadPool &p = SegundoPlano::grupoPropio(ayudantesMaximos());
    return p;
}

std::atomic<int> ayudantesFijados{-1};

// Helpers shorten a search only by its clock, and cost processor time of
// their own on top of the same reading: each is a thread to start, with its
// own room and heap, and every open and close of the process's files then
// takes turns at one lock in the system (with three helpers the first search
// of an everyday word took about a quarter more processor time than on one
// thread, for some 15 ms of the clock). So a folder's chats are begun on the
// thread that asked, and helpers are taken for the rest only when it would
// take that thread longer than this: reading whole chats, a rare word, a
// slow disk.
constexpr qint64 kSoloHastaNs = 50'000'000;

// The pool's threads a search takes beside the one that asked: no more than
// the processors the rest of the machine leaves idle now. Each thread more
// costs processor time of its own, on top of the same reading (the system's
// lock on the process's open files, which every open and close takes, and
// its first touch of its heap and room): at load 8 on 8 cores the reading
// of 3,000 chats took about a quarter more processor time on four threads
// than on one. Where no processor is idle, threads more shorten the search
// only by taking turns from the programs already running.
int ayudantes()
{
    if (const int fijados = ayudantesFijados.load(); fijados >= 0)
        return fijados;
    const std::optional<int> enMarcha = SegundoPlano::enMarcha();
    if (!enMarcha)
        return ayudantesMaximos();
    // This thread is among those runnable.
    return qBound(0, QThread::idealThreadCount() - *enMarcha, ayudantesMaximos());
}

// The room each search thread reads and decodes chat files into: it grows to
// the largest file seen and is reused, so a search allocates nothing per file.
constexpr qsizetype kRetenido = 8 * 1024 * 1024;

struct Bufer
{
    QByteArray bytes;
    QString texto;
};

Bufer &buferDelHilo()
{
    thread_local Bufer bufer;
    return bufer;
}

// read(2) on a regular file opened without blocking, which a regular file
// ignores; a file system that answers EAGAIN all the same gets a blocking
// read. Interrupted calls are made again.
ssize_t leer(int fd, char *destino, qsizetype n)
{
    for (;;) {
        const ssize_t r = ::read(fd, destino, size_t(n));
        if (r >= 0 || (errno != EINTR && errno != EAGAIN))
            return r;
        if (errno == EAGAIN) {
            const int banderas = ::fcntl(fd, F_GETFL);
            if (banderas < 0 || ::fcntl(fd, F_SETFL, banderas & ~O_NONBLOCK) != 0)
                return -1;
        }
    }
}

// The bytes of the regular file open as `fd`, of which fstat told `info`,
// in the thread's room; none when it cannot be read. Closes `fd`. With the
// open and the fstat, four calls a file: one read, and close.
std::optional<QByteArrayView> leerEnBufer(int fd, const struct stat &info, Bufer &b)
{
    const qsizetype tamano = qsizetype(info.st_size);
    // One byte more than the size says tells a file that grew since.
    qsizetype capacidad = tamano + 1;
    qsizetype leidos = 0;
    for (;;) {
        if (b.bytes.size() < capacidad)
            b.bytes.resize(capacidad);
        const ssize_t n = leer(fd, b.bytes.data() + leidos, capacidad - leidos);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        leidos += n;
        if (leidos == capacidad)
            capacidad *= 2;
        else if (leidos == tamano)
            break;   // short of what was asked, right at the end: no call more to hear it
    }
    ::close(fd);
    return QByteArrayView(b.bytes.constData(), leidos);
}

// The bytes as text, in the thread's room; none when they are not UTF-8.
std::optional<QStringView> decodificar(QByteArrayView bytes, Bufer &b)
{
    if (b.texto.size() < bytes.size())
        b.texto.resize(bytes.size());
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QChar *inicio = b.texto.data();
    const QChar *fin = decodificador.appendToBuffer(inicio, bytes);
    if (decodificador.hasError())
        return std::nullopt;
    return QStringView(inicio, fin - inicio);
}

// What a chat file holds: the query (with what its hit shows of the line
// of its first match) or not, or a piece-by-piece look that cannot tell,
// and the whole file is to be decoded.
struct EnChat
{
    enum Que { No, Si, Entero } que = No;
    QString extracto;
    bool enLaPrimera = false;   // Si, in the little first piece read
};

// What a hit shows of its line, out of the line's bytes: decoded in the
// thread's room as QString::fromUtf8 would (a byte order mark in it kept),
// so that only the cut takes new memory, which a first search pays for by
// the page.
QString extractoDe(QByteArrayView linea, QString &room)
{
    if (room.size() < linea.size())
        room.resize(linea.size());
    QStringDecoder decodificador(QStringDecoder::Utf8,
                                 QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QChar *inicio = room.data();
    const QChar *fin = decodificador.appendToBuffer(inicio, linea);
    return Texto::cortar(QStringView(inicio, fin - inicio), BuscadorGlobal::kLargoExtracto);
}

// Most chats are read a piece at a time into the thread's room, which never
// grows: the first time a process touches fresh memory it costs more than
// reading into it, and giving a large block back makes the system stop
// every thread of the process.
constexpr qsizetype kPieza = 128 * 1024;
constexpr qsizetype kPrimeraPieza = 8 * 1024;

// Whether a chat known to be UTF-8, which is read only up to its first hit,
// is read a little first: a hit of an everyday word lies near a chat's
// start, and the rest of the file is never copied. A rarer word lies in
// few chats' first few KiB, and most of each file is read all the same:
// there a little first is one call more for each file, which costs more
// than the bytes it spares. Once most of the first chats larger than that
// little held no hit in it, the rest of the folder's are read in whole
// pieces. Only how much is read at once changes, never what is found.
class PocoAPoco
{
public:
    bool poco(const struct stat &info) const
    {
        if (qint64(info.st_size) <= kPrimeraPieza)
            return true;   // read whole at once all the same
        const int vistos = probados.load(std::memory_order_relaxed);
        return vistos < kMuestra || 2 * lejos.load(std::memory_order_relaxed) <= vistos;
    }
    // What reading a little first gave for a chat of `info` read so.
    void anotar(const struct stat &info, const EnChat &enChat)
    {
        if (qint64(info.st_size) <= kPrimeraPieza)
            return;
        probados.fetch_add(1, std::memory_order_relaxed);
        if (!enChat.enLaPrimera)
            lejos.fetch_add(1, std::memory_order_relaxed);
    }

private:
    static constexpr int kMuestra = 32;
    std::atomic<int> probados{0};
    std::atomic<int> lejos{0};
};

// The thread's room for those pieces.
char *piezaDelHilo()
{
    thread_local const std::unique_ptr<char[]> pieza(new char[kPieza]);
    return pieza.get();
}

// What a search learnt of a chat it read whole, for the chats' record: the
// count reads none of it again, nor a later search. Kept once every chat is
// done, under one lock, where threads taking turns at it for each chat
// would cost more than the reading.
struct Aprendido
{
    RegistroDeChats::Huella huella;
    std::optional<int> mensajes;   // none: not UTF-8
};

// What the threads of one search learnt, each chat in the next free place,
// so that no thread waits for another. Room for every chat is taken but
// only the places used are touched: a first search pays for each new page
// of memory, and with an earlier start's record most chats teach nothing.
class Aprendidos
{
public:
    explicit Aprendidos(qsizetype chats)
        : huellas(std::allocator<RegistroDeChats::Huella>().allocate(size_t(chats))),
          mensajes(std::allocator<std::optional<int>>().allocate(size_t(chats))), chats(size_t(chats))
    {
    }
    ~Aprendidos()
    {
        std::allocator<RegistroDeChats::Huella>().deallocate(huellas, chats);
        std::allocator<std::optional<int>>().deallocate(mensajes, chats);
    }
    Aprendidos(const Aprendidos &) = delete;
    Aprendidos &operator=(const Aprendidos &) = delete;

    // At most once for each chat.
    void anadir(const Aprendido &a)
    {
        const size_t i = usados.fetch_add(1, std::memory_order_relaxed);
        std::construct_at(huellas + i, a.huella);
        std::construct_at(mensajes + i, a.mensajes);
    }
    // Once every thread is done.
    void guardarEn(RegistroDeChats &registro, timespec inicio) const
    {
        const size_t n = usados.load(std::memory_order_relaxed);
        registro.guardar(std::span<const RegistroDeChats::Huella>(huellas, n),
                         std::span<const std::optional<int>>(mensajes, n), inicio);
    }

private:
    static_assert(std::is_trivially_destructible_v<RegistroDeChats::Huella>
                  && std::is_trivially_destructible_v<std::optional<int>>);
    RegistroDeChats::Huella *const huellas;
    std::optional<int> *const mensajes;
    const size_t chats;
    std::atomic<size_t> usados{0};
};

// The whole file open as `fd` through the UTF-8 check and the count of its
// messages (lines that start with "["), from `pieza[0, llenos)` at its start
// on (all of it when `todo`: nothing more is read), what was learnt left in
// `aprendido`. True when it is UTF-8.
bool comprobarEntero(int fd, const RegistroDeChats::Huella &huella, char *pieza, qsizetype llenos, bool todo,
                     std::optional<Aprendido> &aprendido)
{
    Texto::ValidadorUtf8 utf8;
    InicioDeLineas corchetes('[');
    bool sano = utf8.anadir(pieza, llenos, corchetes);
    while (sano && !todo) {
        const ssize_t n = leer(fd, pieza, kPieza);
        if (n < 0)
            return false;   // unreadable: neither a hit nor anything to keep
        if (n == 0)
            break;
        sano = utf8.anadir(pieza, n, corchetes);
    }
    sano = sano && utf8.valido();
    aprendido = Aprendido{huella, sano ? std::optional<int>(corchetes.lineas()) : std::nullopt};
    return sano;
}

// Looks for the query in the chat open as `fd` a piece at a time, each piece
// cut after its last line feed: a match never spans lines, so the pieces
// answer as the whole would, and the first that holds the query is the
// first line that does. It stops at that line when the file is known to be
// UTF-8; otherwise the rest is read through the check, what it learnt left
// in `aprendido` for the file as `huella` knows it. Entero when a line is
// longer than a piece or a piece is undecided. The hit's line is cut for it
// only `conExtracto`. With `poco`, a file known to be UTF-8 is read a little
// first (PocoAPoco).
EnChat buscarPorPiezas(int fd, const struct stat &info, const RegistroDeChats::Huella &huella,
                       const BusquedaEnBytes &enBytes, bool esUtf8, bool poco,
                       std::optional<Aprendido> &aprendido, char *pieza, QString &room, bool conExtracto)
{
    qsizetype llenos = 0;
    qint64 base = 0;   // where in the file the piece starts
    bool fin = false;
    // Past the first piece, whole pieces: each read is a call that costs
    // more than the bytes it copies.
    qsizetype tope = esUtf8 && poco ? kPrimeraPieza : kPieza;
    for (;;) {
        while (!fin && llenos < tope) {
            const qsizetype pedidos = tope - llenos;
            const ssize_t n = leer(fd, pieza + llenos, pedidos);
            if (n < 0)
                return {};
            llenos += n;
            // Short of what was asked, right at the size the file had: its
            // end, without a call more to hear it.
            fin = n == 0 || (n < pedidos && base + llenos == qint64(info.st_size));
        }
        qsizetype hasta = llenos;
        if (!fin) {
            const void *salto = ::memrchr(pieza, '\n', size_t(llenos));
            if (!salto && tope < kPieza) {
                tope = kPieza;
                continue;
            }
            if (!salto)
                return {EnChat::Entero, {}};
            hasta = static_cast<const char *>(salto) - pieza + 1;
        }
        QByteArrayView trozo(pieza, hasta);
        // Decoded, the file would lose a byte order mark at its start.
        if (base == 0 && trozo.startsWith("\xEF\xBB\xBF"))
            trozo = trozo.sliced(3);
        const BusquedaEnBytes::Respuesta visto = enBytes.buscar(trozo);
        if (visto.veredicto == BusquedaEnBytes::Veredicto::Indeciso)
            return {EnChat::Entero, {}};
        if (visto.veredicto == BusquedaEnBytes::Veredicto::Si) {
            EnChat r{EnChat::Si, {}, base == 0 && tope == kPrimeraPieza};
            if (conExtracto) {
                const qsizetype desde = trozo.first(visto.donde).lastIndexOf('\n') + 1;
                qsizetype hastaLinea = trozo.indexOf('\n', visto.donde);
                if (hastaLinea < 0)
                    hastaLinea = trozo.size();
                r.extracto = extractoDe(trozo.sliced(desde, hastaLinea - desde), room);
            }
            if (esUtf8)
                return r;
            // The file must be UTF-8 as a whole: from its start, which only
            // a long file has read past by now. Most chats are already all
            // in the piece, their end seen: no call more to hear it again.
            if (base > 0) {
                if (::lseek(fd, 0, SEEK_SET) != 0)
                    return {};
                llenos = 0;
                fin = false;
            }
            if (!comprobarEntero(fd, huella, pieza, llenos, fin, aprendido))
                return {};
            return r;
        }
        if (fin)
            return {};
        tope = kPieza;
        std::memmove(pieza, pieza + hasta, size_t(llenos - hasta));
        base += hasta;
        llenos -= hasta;
    }
}

// Reads a small file of the folder (notes, a table): only a regular file that
// lies inside it, and without waiting on a pipe left in its place. None also
// when its bytes show that the query is nowhere in it: its lines need not be
// decoded and searched one by one. Without `enBytes` every file is decoded.
// The bytes are looked at first a piece at a time in the thread's room, and
// read whole only where the query may be: the first search of a process
// would otherwise take fresh memory for the whole of each file.
std::optional<QString> leerSiPuedeEstar(const QString &ruta, const BusquedaEnBytes *enBytes)
{
    QFile f;
    if (!RutaSegura::abrirDentroDe(f, ruta, QFileInfo(ruta).absolutePath()))
        return std::nullopt;
    if (enBytes && enBytes->util()) {
        struct stat info {};
        if (::fstat(f.handle(), &info) != 0)
            return std::nullopt;
        std::optional<Aprendido> nada;
        if (buscarPorPiezas(f.handle(), info, RegistroDeChats::de(info), *enBytes, true, true, nada, piezaDelHilo(),
                            buferDelHilo().texto, false)
                .que
            == EnChat::No)
            return std::nullopt;
        if (::lseek(f.handle(), 0, SEEK_SET) != 0)
            return std::nullopt;
    }
    const auto leidos = RutaSegura::leerEntero(f, CarpetaDatos::kTopeFichero);
    if (!leidos)
        return std::nullopt;
    const QByteArray &bytes = *leidos;
    QByteArrayView texto = bytes;
    if (texto.startsWith("\xEF\xBB\xBF"))
        texto = texto.sliced(3);
    if (enBytes && enBytes->buscar(texto).veredicto == BusquedaEnBytes::Veredicto::No)
        return std::nullopt;
    return Texto::utf8Estricto(bytes);
}

// A chat file: where its name on disk starts among the names of its
// folder's chats, and for a link which of the folder's real paths is the
// file it leads to (opened in its place); -1 for the file itself. Its path
// as a hit gives it is made for hits only, once the search is done: an
// everyday word is in most chats, but each path made ahead is memory that a
// first search pays for by the page, and a list of chats four times larger.
// With them, the first eight bytes of its name (claveDe()).
struct Chat
{
    qint32 nombre;
    qint32 real;
    quint64 clave;
};

// The first eight bytes of a name of `largo` bytes (NULs past its end),
// capitals as small letters, as one number that orders as compararAscii()
// does where no byte of either name is past ASCII: most names of a folder
// part there, and a folder's thousands are sorted at each search.
quint64 claveDe(const char *nombre, qsizetype largo)
{
    quint64 clave = 0;
    for (qsizetype i = 0; i < 8; ++i) {
        const unsigned c = i < largo ? static_cast<unsigned char>(nombre[i]) : 0;
        clave = clave << 8 | (c - 'A' < 26u ? c + ('a' - 'A') : c);
    }
    return clave;
}

// The chats of a folder, the bytes of their names one after another, each
// ended by a NUL, and the real paths of the links among them: one block for
// all the names, where a string each would take as many pieces of fresh
// memory as there are chats.
struct Chats
{
    QByteArray nombres;
    std::vector<Chat> lista;
    QStringList reales;

    const char *nombre(const Chat &chat) const { return nombres.constData() + chat.nombre; }
};

// A folder of chats a search goes through: its hits' group and symbol, and
// once opened, the folder itself and its path as its hits give it.
struct CarpetaDeChats
{
    QString carpeta;
    QString tipo;
    QString icono;
    std::unique_ptr<DIR, int (*)(DIR *)> dir{nullptr, ::closedir};
    QString prefijo{};
    RegistroDeChats::Carpeta lugar{};   // what the chats' record knows its files by
    // Its chats, listed once as it is opened, until it is searched.
    Chats chats{};
};

// A name on disk as the folder's listing has always given it.
QString decodificarNombre(const char *nombre)
{
    return QFile::decodeName(QByteArray::fromRawData(nombre, qsizetype(std::strlen(nombre))));
}

// The path a hit of the chat `nombre` gives: the folder's (`prefijo`), and
// the name decoded as QFile::decodeName() does, into one piece of memory.
QString rutaDe(const QString &prefijo, const char *nombre)
{
    const QByteArrayView bytes(nombre, qsizetype(std::strlen(nombre)));
    // Never more UTF-16 units than bytes, a byte that is not UTF-8 being one
    // replacement character.
    QString ruta(prefijo.size() + bytes.size(), Qt::Uninitialized);
    std::copy(prefijo.cbegin(), prefijo.cend(), ruta.begin());
    QStringDecoder decodificador(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    const QChar *fin = decodificador.appendToBuffer(ruta.data() + prefijo.size(), bytes);
    ruta.truncate(fin - ruta.constData());
    return ruta;
}

// Whether a folder's entry may be a chat file, by its name.
bool puedeSerChat(const dirent *e, qsizetype &largo)
{
    largo = qsizetype(std::strlen(e->d_name));
    return largo >= 4 && std::memcmp(e->d_name + largo - 4, ".txt", 4) == 0;
}

Chats chatsDe(const CarpetaDeChats &c);

// Opens the folder `c` and lists its chats (chatsDe()), once: a large
// folder's listing costs the system as much again each time it is read from
// its start (its entries gathered and put in order anew).
void abrir(CarpetaDeChats &c)
{
    const int fd = ::open(QFile::encodeName(c.carpeta).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    c.dir.reset(::fdopendir(fd));
    if (!c.dir) {
        ::close(fd);
        return;
    }
    c.lugar = RegistroDeChats::Carpeta(fd);
    // A hit's path as the folder's listing has always given it.
    c.prefijo = QDir(c.carpeta).path();
    if (!c.prefijo.endsWith(QLatin1Char('/')))
        c.prefijo += QLatin1Char('/');
    c.chats = chatsDe(c);
}

// Two names' bytes compared letter case aside, as QString::compare() does
// them decoded, in `r`; false when a byte past ASCII is where they part, and
// the decoded names must tell. Bytes the two share before that decode the
// same in both, whatever they are, and fold the same: most names are ASCII
// (phone numbers) or part at an ASCII letter or digit (a contact's name and
// a number), and a folder's thousands are sorted each search.
bool compararAscii(const char *a, const char *b, int &r)
{
    // Eight bytes at a time up to the first that differs (names of one
    // folder mostly share their start: "+34 6…"); the block of names ends
    // in eight NULs, so no read passes it.
    constexpr quint64 k7F = 0x7F7F7F7F7F7F7F7Full, k80 = 0x8080808080808080ull;
    for (;; a += 8, b += 8) {
        const quint64 x = qFromLittleEndian<quint64>(a), y = qFromLittleEndian<quint64>(b);
        // The high bit of each NUL of `x`.
        const quint64 nulos = ~((((x & k7F) + k7F) | x) & k80) & k80;
        const quint64 distintos = x ^ y;
        const int hasta = distintos ? std::countr_zero(distintos) / 8 : 8;
        if (nulos && std::countr_zero(nulos) / 8 < hasta) {
            r = 0;   // both end before they part, the same
            return true;
        }
        if (distintos) {
            a += hasta;
            b += hasta;
            break;
        }
    }
    for (;; ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x == y) {
            if (x == 0) {
                r = 0;
                return true;
            }
            continue;
        }
        if (x >= 0x80 || y >= 0x80)
            return false;
        const int px = unsigned(x - 'A') < 26u ? x + ('a' - 'A') : x, py = unsigned(y - 'A') < 26u ? y + ('a' - 'A') : y;
        if (px != py) {
            r = px - py;
            return true;
        }
    }
}

// The chat files of the open folder `c` (hidden ones too), by name with
// letter case aside, as the hits of a folder have always come: regular
// files, and links only to a file that lies inside the folder. Pipes and
// devices are left out. The listing's own file types spare a stat per file.
Chats chatsDe(const CarpetaDeChats &c)
{
    Chats chats;
    DIR *dir = c.dir.get();
    // The lists sized once, for as many entries as the folder's own size
    // may hold: a list that grows touches fresh memory for each size on the
    // way, while room reserved and never written takes none. An entry takes
    // at least 12 bytes of an ext4 folder's size, and its name; elsewhere
    // the lists may still grow.
    struct stat carpeta {};
    constexpr qint64 kMayorReserva = qint64(1) << 26;
    const qint64 tamano = ::fstat(::dirfd(dir), &carpeta) == 0 ? std::clamp<qint64>(carpeta.st_size, 0, kMayorReserva) : 0;
    chats.lista.reserve(size_t(tamano / 12 + 16));
    chats.nombres.reserve(qsizetype(tamano) + 8);
    qsizetype largo = 0;
    while (const dirent *e = ::readdir(dir)) {
        if (!puedeSerChat(e, largo) || chats.nombres.size() + largo + 1 > std::numeric_limits<qint32>::max())
            continue;
        unsigned char tipo = e->d_type;
        if (tipo == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            tipo = S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        if (tipo != DT_REG && tipo != DT_LNK)
            continue;
        qint32 real = -1;
        if (tipo == DT_LNK) {
            auto dentro = RutaSegura::ficheroDentroDe(c.prefijo + QFile::decodeName(e->d_name), c.carpeta);
            if (!dentro)
                continue;
            real = qint32(chats.reales.size());
            chats.reales << std::move(*dentro);
        }
        chats.lista.push_back({qint32(chats.nombres.size()), real, claveDe(e->d_name, largo)});
        chats.nombres.append(e->d_name, largo + 1);
    }
    // What compararAscii() may read past the last name.
    chats.nombres.append(8, '\0');
    std::sort(chats.lista.begin(), chats.lista.end(), [&chats](const Chat &a, const Chat &b) {
        // Parted in their first eight bytes, all ASCII: as compararAscii()
        // would tell, without reading the names.
        constexpr quint64 k80 = 0x8080808080808080ull;
        if (a.clave != b.clave && ((a.clave | b.clave) & k80) == 0)
            return a.clave < b.clave;
        int r = 0;
        if (!compararAscii(chats.nombre(a), chats.nombre(b), r))
            r = decodificarNombre(chats.nombre(a)).compare(decodificarNombre(chats.nombre(b)), Qt::CaseInsensitive);
        return r != 0 ? r < 0 : std::strcmp(chats.nombre(a), chats.nombre(b)) < 0;
    });
    return chats;
}

// What the folders' records witness, kept between searches while each
// record stays the very file read: a later search reads and hashes none of
// them again (with the fresh memory that takes, some 3 ms of processor time
// for each later search of an everyday word, a tenth of it).
struct TestigosGuardados
{
    QMutex cerrojo;
    QHash<QString, std::pair<RegistroDeChats::Huella, std::shared_ptr<const RegistroDeEscritos::Testigos>>> porCarpeta;
    // Moves on each olvidarIndice(): a search that began before keeps nothing.
    quint64 vuelta = 0;
};

TestigosGuardados &testigosGuardados()
{
    static TestigosGuardados g;
    return g;
}

// What the record of the open chat folder `c` witnesses, as kept or read
// now, the search having begun at `inicio`. What was read is kept only when
// the record was the same file before and after, and had not just changed.
std::shared_ptr<const RegistroDeEscritos::Testigos> testigosDe(const CarpetaDeChats &c, timespec inicio)
{
    const int dir = ::dirfd(c.dir.get());
    const QByteArray nombre = QFile::encodeName(RegistroDeEscritos::kNombre);
    auto huellaDelRegistro = [&]() -> std::optional<RegistroDeChats::Huella> {
        struct stat info {};
        if (::fstatat(dir, nombre.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        return RegistroDeChats::de(info);
    };
    TestigosGuardados &g = testigosGuardados();
    const std::optional<RegistroDeChats::Huella> antes = huellaDelRegistro();
    quint64 vuelta = 0;
    {
        QMutexLocker bloqueo(&g.cerrojo);
        vuelta = g.vuelta;
        const auto hay = g.porCarpeta.constFind(c.carpeta);
        if (antes && hay != g.porCarpeta.constEnd() && hay->first == *antes)
            return hay->second;
    }
    auto leidos = std::make_shared<const RegistroDeEscritos::Testigos>(
        RegistroDeEscritos::testigos(dir, RegistroDeEscritos::lugarDe(c.carpeta)));
    const std::optional<RegistroDeChats::Huella> despues = huellaDelRegistro();
    QMutexLocker bloqueo(&g.cerrojo);
    if (g.vuelta != vuelta)
        return leidos;
    if (antes && despues && *antes == *despues && RegistroDeChats::asentado(*antes, inicio))
        g.porCarpeta.insert(c.carpeta, {*antes, leidos});
    else
        g.porCarpeta.remove(c.carpeta);
    return leidos;
}

// The hits of the open chat folder `c` at the end of `r`, which is left
// with room for `despues` hits more: a list that grows copies what it holds
// into fresh memory, which a first search pays for by the page. The first
// `extractos` of them carry their extract.
void buscarChats(CarpetaDeChats &c, const Texto::Busqueda &b, const BusquedaEnBytes &enBytes,
                 RegistroDeChats &registro, timespec inicio, const std::atomic<bool> *parar, qsizetype despues,
                 qsizetype extractos, QList<ResultadoGlobal> &r)
{
    // What it took given back once it is searched, before the next folder.
    const Chats chats = std::move(c.chats);
    Aprendidos aprendidos(qsizetype(chats.lista.size()));
    // What the folder's record of the files a reading wrote witnesses of
    // them, read by the first thread that meets a chat unknown to
    // `registro`. A chat it takes for UTF-8 is read only up to its hit, as
    // one `registro` knows, though its bytes may have been changed since by
    // someone who set its time back: its hit then shows its line as it is
    // now, each byte that is not UTF-8 as U+FFFD, and no more comes of it
    // (the chat opens as any that is not UTF-8, and nothing is learnt).
    std::once_flag testigosLeidos;
    std::shared_ptr<const RegistroDeEscritos::Testigos> testigos;
    PocoAPoco pocoAPoco;
    // The line a chat's hit shows, when it is one (empty without
    // `conExtracto`).
    auto uno = [&](const Chat &chat, bool conExtracto) -> std::optional<QString> {
        if (parar && parar->load(std::memory_order_relaxed))
            return std::nullopt;
        Bufer &bufer = buferDelHilo();
        // A rare chat of many megabytes does not keep its room after it.
        auto soltar = qScopeGuard([&bufer] {
            if (bufer.bytes.size() > kRetenido)
                bufer = Bufer{};
        });
        struct stat info {};
        // Each file is opened by its name in the open folder: the path is
        // not walked again for each.
        const int fd = chat.real < 0
                           ? RutaSegura::abrirRegularEn(::dirfd(c.dir.get()), chats.nombre(chat), &info, false)
                           : RutaSegura::abrirRegular(chats.reales.at(chat.real), &info, false);
        if (fd < 0)
            return std::nullopt;
        // What the count or an earlier search learnt of the file, as it is
        // now under its name (a link's own name, as the count knows it).
        const RegistroDeChats::Huella huella = c.lugar.de(info, chats.nombre(chat));
        const auto sabido = registro.buscar(huella);
        if (sabido && !*sabido) {
            ::close(fd);
            return std::nullopt;   // not UTF-8
        }
        // A link's name is not the file the record knows by that name.
        auto testigo = [&] {
            if (chat.real >= 0)
                return false;
            std::call_once(testigosLeidos, [&] { testigos = testigosDe(c, inicio); });
            return testigos->utf8(chats.nombre(chat), info);
        };
        std::optional<Aprendido> aprendido;
        const bool esUtf8 = sabido.has_value() || testigo();
        const bool poco = esUtf8 && pocoAPoco.poco(info);
        EnChat enChat = buscarPorPiezas(fd, info, huella, enBytes, esUtf8, poco, aprendido, piezaDelHilo(), bufer.texto,
                                        conExtracto);
        if (poco)
            pocoAPoco.anotar(info, enChat);
        if (aprendido)
            aprendidos.anadir(*aprendido);
        if (enChat.que == EnChat::No) {
            ::close(fd);
            return std::nullopt;
        }
        QString extracto;
        if (enChat.que == EnChat::Si) {
            ::close(fd);
            extracto = std::move(enChat.extracto);
        } else {
            if (::lseek(fd, 0, SEEK_SET) != 0) {
                ::close(fd);
                return std::nullopt;
            }
            const auto leidos = leerEnBufer(fd, info, bufer);
            if (!leidos)
                return std::nullopt;
            const auto texto = decodificar(*leidos, bufer);
            if (!texto || !b.esta(*texto))
                return std::nullopt;
            if (!conExtracto)
                return extracto;
            for (QStringView l : texto->tokenize(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (b.esta(l)) {
                    extracto = Texto::cortar(l, BuscadorGlobal::kLargoExtracto);
                    break;
                }
            }
        }
        return extracto;
    };
    // Each chat's answer is written in its file's place. The chats are gone
    // through in stretches, in their order, while hits that carry their
    // extract are still wanted: the first stretch, of a word in most chats,
    // already holds them all, and the rest goes through in one.
    // Whether each chat is a hit, a byte each, and the lines of those of
    // the stretches that carry them: a place for a line for every chat
    // would be memory a first search pays for by the page.
    std::vector<unsigned char> hallados(chats.lista.size());
    std::vector<QString> lineas;
    // The first stretch is gone through alone (but where tests fix the
    // helpers), and how long its chats took, past the first few (which
    // also pay for reading the folder's record and first touches of the
    // thread's room), tells whether helpers are worth their cost for the rest.
    const bool fijados = ayudantesFijados.load() >= 0;
    int ayudan = fijados ? ayudantes() : 0;
    constexpr size_t kPrimerTramo = 64;
    constexpr size_t kCalentar = 16;
    QElapsedTimer reloj;
    size_t desde = 0;
    size_t tramo = kPrimerTramo;
    while (desde < hallados.size() && !(parar && parar->load(std::memory_order_relaxed))) {
        if (!fijados && desde == kPrimerTramo) {
            const qint64 porChat = reloj.nsecsElapsed() / qint64(kPrimerTramo - kCalentar);
            if (porChat * qint64(hallados.size() - desde) > kSoloHastaNs)
                ayudan = ayudantes();
        }
        const bool conExtracto = extractos > 0;
        const size_t hasta = conExtracto || (desde == 0 && !fijados) ? std::min(hallados.size(), desde + tramo) : hallados.size();
        if (conExtracto)
            lineas.resize(hasta);
        auto anotar = [&](size_t i) {
            auto hallado = uno(chats.lista[i], conExtracto);
            hallados[i] = hallado.has_value();
            if (hallado && conExtracto)
                lineas[i] = std::move(*hallado);
        };
        if (ayudan == 0) {
            for (size_t i = desde; i < hasta; ++i) {
                if (i == kCalentar)
                    reloj.start();
                anotar(i);
            }
        } else {
            // A search that overlaps another's end (which stops it) may
            // change the count the other runs on: only how fast, never what.
            hilos().setMaxThreadCount(ayudan);
            SegundoPlano::repartir(hilos(), ayudan, qsizetype(hasta - desde), [&](qsizetype k) { anotar(desde + size_t(k)); });
        }
        // A hit past those wanted, in the stretch, gives its extract back.
        for (size_t i = desde; conExtracto && i < hasta; ++i) {
            if (hallados[i] && extractos-- <= 0)
                lineas[i].clear();
        }
        desde = hasta;
        tramo *= 8;
    }
    aprendidos.guardarEn(registro, inicio);
    const qsizetype nuevos = std::count(hallados.begin(), hallados.end(), 1);
    r.reserve(r.size() + nuevos + despues);
    // An everyday word's hits fill hundreds of fresh pages: made present in
    // one call, each costs a fraction of a trap of its own.
    Memoria::hacerPresentes(r.data() + r.size(), nuevos * qsizetype(sizeof(ResultadoGlobal)));
    // Their paths and titles, made one after another, fill hundreds of
    // fresh pages of the heap too: those are made present ahead, a stretch
    // at a time, each a fraction of a trap of its own. About what a hit's
    // two strings take (UTF-16, each with its header and the heap's own).
    auto deUno = [&c](const char *nombre) { return 4 * qsizetype(std::strlen(nombre)) + 2 * c.prefijo.size() + 80; };
    qsizetype porHacer = 0;
    for (size_t i = 0; i < hallados.size(); ++i) {
        if (hallados[i])
            porHacer += deUno(chats.nombre(chats.lista[i]));
    }
    constexpr qsizetype kPrepararDesde = 16 * 1024;
    qsizetype preparados = 0;
    for (size_t i = 0; i < hallados.size(); ++i) {
        if (!hallados[i])
            continue;
        const qsizetype estos = deUno(chats.nombre(chats.lista[i]));
        if (preparados < estos && porHacer >= kPrepararDesde) {
            preparados = Memoria::prepararBloquesPequenos(porHacer).second;
            if (preparados == 0)
                porHacer = 0;
        }
        preparados -= estos;
        porHacer -= estos;
        QString ruta = rutaDe(c.prefijo, chats.nombre(chats.lista[i]));
        QString titulo = CarpetaDatos::nombreDeChat(QStringView(ruta).sliced(c.prefijo.size()));
        QString linea = i < lineas.size() ? std::move(lineas[i]) : QString();
        r.append({QUuid::createUuid(), c.tipo, std::move(titulo), std::move(linea), std::move(ruta), c.icono, false});
    }
}

// The hits of the chat folders, one after another, at the end of `r`, left
// with room for `despues` hits more, the first `extractos` of each group with
// their extract. Each folder's chats are listed as it is opened and gone
// through on their own, what one took given back before the next.
void buscarChats(std::span<CarpetaDeChats> carpetas, const Texto::Busqueda &b, const BusquedaEnBytes &enBytes,
                 RegistroDeChats &registro, timespec inicio, const std::atomic<bool> *parar, qsizetype despues,
                 qsizetype extractos, QList<ResultadoGlobal> &r)
{
    qsizetype porVenir = 0;
    for (CarpetaDeChats &c : carpetas) {
        abrir(c);
        porVenir += qsizetype(c.chats.lista.size());
    }
    for (CarpetaDeChats &c : carpetas) {
        porVenir -= qsizetype(c.chats.lista.size());
        if (!c.dir)
            continue;
        // A group's hits may come from an earlier folder too.
        const qsizetype yaDelGrupo
            = std::count_if(r.cbegin(), r.cend(), [&c](const ResultadoGlobal &h) { return h.tipo == c.tipo; });
        buscarChats(c, b, enBytes, registro, inicio, parar, porVenir + despues,
                    extractos > yaDelGrupo ? extractos - yaDelGrupo : 0, r);
    }
}

void buscarNotas(const QString &datos, const Texto::Busqueda &b, const BusquedaEnBytes &enBytes,
                 QList<ResultadoGlobal> &r)
{
    const QString ruta = datos + QLatin1Char('/') + CarpetaDatos::kNotas;
    const auto texto = leerSiPuedeEstar(ruta, &enBytes);
    if (!texto)
        return;
    int n = 0;
    for (QStringView l : QStringView(*texto).tokenize(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!b.esta(l))
            continue;
        r.append({QUuid::createUuid(), QStringLiteral("Nota"), QStringLiteral("En tus notas"),
                  Texto::cortar(l, BuscadorGlobal::kLargoExtracto), ruta, QStringLiteral("note.text"),
                  false});
        if (++n >= BuscadorGlobal::kMaxNotas)
            return;
    }
}

// `clave` gives the head of a row that names what it is about: rows next to
// each other with the same one (a contact's phone, then its e-mail) are one
// hit, which gathers the rest of each. None keeps every row on its own.
void buscarTabla(const QString &ruta, const QString &tipo, const QString &icono, const Texto::Busqueda &b,
                 const BusquedaEnBytes *enBytes, QList<ResultadoGlobal> &r, int clave = 0)
{
    const auto texto = leerSiPuedeEstar(ruta, enBytes);
    if (!texto)
        return;
    int n = 0;
    QString claveAnterior;
    QStringList partesAnteriores;
    QList<QStringList> registros = Texto::registrosCSV(*texto);
    if (!registros.isEmpty())
        registros.removeFirst();
    for (const QStringList &todos : std::as_const(registros)) {
        // The record as one line, as the file held it before fields were
        // quoted: what the search looks in.
        const QString l = todos.join(QLatin1Char(';'));
        if (!b.esta(l))
            continue;
        // An empty field (a contact without company) leaves no gap between dots.
        QStringList campos = todos;
        campos.removeAll(QString());
        if (clave > 0) {
            const QString esta = todos.mid(0, clave).join(QLatin1Char(';'));
            if (n > 0 && esta == claveAnterior && todos.size() > clave) {
                for (const QString &resto : todos.mid(clave))
                    if (!resto.isEmpty() && !partesAnteriores.contains(resto))
                        partesAnteriores << resto;
                r.last().extracto = Texto::cortar(partesAnteriores.join(QStringLiteral(" · ")), BuscadorGlobal::kLargoExtracto);
                continue;
            }
            claveAnterior = esta;
            partesAnteriores = campos;
        }
        ResultadoGlobal h;
        h.tipo = tipo;
        h.icono = icono;
        h.titulo = campos.isEmpty() ? Texto::cortar(l, 40) : campos.first();
        h.extracto = Texto::cortar(campos.join(QStringLiteral(" · ")), BuscadorGlobal::kLargoExtracto);
        h.fichero = ruta;
        r.append(h);
        if (++n >= BuscadorGlobal::kMaxPorTabla)
            return;
    }
}

// What the last search learnt of the photo index, while the file is the
// one it read: a later search reads only the records it finds.
struct IndiceGuardado
{
    QMutex cerrojo;
    QString ruta;
    RegistroDeChats::Huella huella;
    std::shared_ptr<const FotosPlegadas> forma;
    // Moves on each olvidarIndice(): a search that began before keeps nothing.
    quint64 vuelta = 0;
};

IndiceGuardado &guardado()
{
    static IndiceGuardado g;
    return g;
}

// The folder of an index's photos, opened the first time a record names a
// file right in it: that name is then looked up in the open folder alone,
// where its whole path would walk every folder on the way again, for each
// of the hundreds of records an everyday word finds. Where those names
// outnumber what the folder holds (most of their photos deleted since),
// the folder is listed once instead, and each name looked for in that list.
class CarpetaDeFotos
{
public:
    explicit CarpetaDeFotos(QString ruta) : ruta_(std::move(ruta)) {}
    ~CarpetaDeFotos()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CarpetaDeFotos(const CarpetaDeFotos &) = delete;
    CarpetaDeFotos &operator=(const CarpetaDeFotos &) = delete;

    const QString &ruta() const { return ruta_; }

    // Whether `fichero` is a regular file, its links followed (stat(2)).
    bool esFichero(const QString &fichero)
    {
        const qsizetype desde = ruta_.size() + 1;
        const bool dentro = fichero.size() > desde && fichero.startsWith(ruta_) && fichero.at(desde - 1) == QLatin1Char('/')
                            && !QStringView(fichero).sliced(desde).contains(QLatin1Char('/'));
        struct stat estado {};
        if (!dentro)
            return ::stat(QFile::encodeName(fichero).constData(), &estado) == 0 && S_ISREG(estado.st_mode);
        if (fd_ == kSinAbrir)
            fd_ = ::open(QFile::encodeName(ruta_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return ::stat(QFile::encodeName(fichero).constData(), &estado) == 0 && S_ISREG(estado.st_mode);
        const QByteArray nombre = QStringView(fichero).sliced(desde).toLocal8Bit();
        if (++buscados == kListarTras)
            listar();
        if (listada) {
            const auto hay = std::lower_bound(lista.cbegin(), lista.cend(), nombre,
                                              [](const auto &e, const QByteArray &n) { return e.first < n; });
            if (hay == lista.cend() || hay->first != nombre)
                return false;
            // A link, or a name whose kind the listing does not tell, is
            // followed as stat(2) follows it.
            if (hay->second == DT_REG)
                return true;
        }
        return ::fstatat(fd_, nombre.constData(), &estado, 0) == 0 && S_ISREG(estado.st_mode);
    }

    // Whether the folder, listed already, surely holds no file of the name
    // whose FotosPlegadas::huellaDeNombre() is `huella`: a record naming it
    // is no hit, and need not be read. False when not listed (yet).
    bool falta(quint32 huella) const
    {
        return listada && !std::binary_search(huellas.cbegin(), huellas.cend(), huella);
    }

private:
    static constexpr int kSinAbrir = -2;
    // Names looked up one by one before the folder's size is looked at:
    // a word found in a few records never lists it.
    static constexpr int kListarTras = 64;
    // A listing costs about a tenth of a lookup for each entry: it is made
    // where the folder holds no more than four entries for each name looked
    // up so far (and most likely as many more to come). The least an entry
    // takes of a folder's size, to count them from it at the most.
    static constexpr qint64 kPorEntrada = 16;
    static constexpr qint64 kEntradasPorBuscado = 4;

    void listar()
    {
        struct stat estado {};
        const qint64 tope = qint64(buscados) * kEntradasPorBuscado;
        if (::fstat(fd_, &estado) != 0 || estado.st_size / kPorEntrada > tope)
            return;
        const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        // Where a lookup folds case, a record may name its photo otherwise
        // than the listing does and still find it: names are then looked up
        // one by one, as before.
        struct statfs sistema {};
        int atributos = 0;
        const bool plegada = ::ioctl(fd, FS_IOC_GETFLAGS, &atributos) == 0 && (atributos & FS_CASEFOLD_FL) != 0;
        if (::fstatfs(fd, &sistema) != 0 || !BuscadorGlobal::listadoExacto(qint64(sistema.f_type), plegada)) {
            ::close(fd);
            return;
        }
        std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(fd), ::closedir);
        if (!dir) {
            ::close(fd);
            return;
        }
        std::vector<std::pair<QByteArray, unsigned char>> leida;
        while (const dirent *e = ::readdir(dir.get())) {
            // More than its size said: names are looked up one by one.
            if (qint64(leida.size()) >= tope)
                return;
            leida.emplace_back(QByteArray(e->d_name), e->d_type);
        }
        std::sort(leida.begin(), leida.end());
        huellas.reserve(leida.size());
        for (const auto &e : leida)
            huellas.push_back(FotosPlegadas::huellaDeNombre(e.first));
        std::sort(huellas.begin(), huellas.end());
        lista = std::move(leida);
        listada = true;
    }

    QString ruta_;
    int fd_ = kSinAbrir;   // -1: it could not be opened, paths are walked whole
    int buscados = 0;
    bool listada = false;
    std::vector<std::pair<QByteArray, unsigned char>> lista;   // by name
    std::vector<quint32> huellas;                               // of those names, in order
};

// A photo hit, when the record names an image or video that still lies in
// the index's folder.
std::optional<ResultadoGlobal> foto(const FichasEnBytes::Vista &ficha, CarpetaDeFotos &carpeta)
{
    const QString ruta = ficha.ruta();
    // Most records a word finds may name photos deleted since (their
    // records stay until the next analysis): one call tells that, where
    // making both paths canonical takes a call for each folder on the way.
    if (!carpeta.esFichero(ruta))
        return std::nullopt;
    const auto segura = BuscadorGlobal::fotoSegura(ruta, carpeta.ruta());
    if (!segura)
        return std::nullopt;
    return ResultadoGlobal{QUuid::createUuid(), QStringLiteral("Foto"), QFileInfo(ruta).fileName(),
                           ficha.etiquetas().mid(0, 4).join(QStringLiteral(", ")), *segura, QStringLiteral("photo"),
                           false};
}

// What searching the kept form of an index gave.
enum class DeLoGuardado {
    Hallado,    // the hits
    Consulta,   // a query the form leaves to the file
    Cambiado,   // a record no longer there as it was: the form is not the file's
};

// The hits out of what was kept, each record read from the file open as
// `fd` where it lay.
DeLoGuardado fotosDeLoGuardado(const FotosPlegadas &forma, int fd, const QString &consulta, const Texto::Busqueda &b,
                               const BusquedaEnBytes &enBytes, CarpetaDeFotos &carpeta, QList<ResultadoGlobal> &fotos)
{
    bool sigue = true;
    const bool respondio = forma.buscar(consulta, [&](qsizetype i) {
        // Most records of an everyday word may name photos deleted since:
        // where the folder's listing lacks the name, reading the record
        // again could only tell what foto() would refuse.
        if (const quint32 nombre = forma.nombre(i); nombre != 0 && carpeta.falta(nombre))
            return true;
        bool coincide = false;
        sigue = FichasEnBytes::leerEn(fd, forma.desde(i), forma.hasta(i), [&](const FichasEnBytes::Vista &ficha) {
            // The record read again must hold the query still.
            coincide = ficha.coincide(b, enBytes);
            if (coincide) {
                if (auto h = foto(ficha, carpeta))
                    fotos.append(std::move(*h));
            }
        });
        sigue = sigue && coincide;
        return sigue && fotos.size() < BuscadorGlobal::kMaxFotos;
    });
    return !respondio ? DeLoGuardado::Consulta : sigue ? DeLoGuardado::Hallado : DeLoGuardado::Cambiado;
}

// Where the kept form of the last index read lies from one start to the
// next: a later start's first search reads only the records it finds, not
// the whole index (some tens of megabytes for a large photo library).
QString ficheroDeFotosPlegadas()
{
    return Entorno::cache() + QStringLiteral("/fotos-plegadas");
}

// What the kept form answers for: the index at `indice`, as `huella` tells
// the file that was read, its photos in the folder where the search looks
// for them (the names it keeps are of that folder).
QByteArray claveDelIndice(const QString &indice, const RegistroDeChats::Huella &huella)
{
    QByteArray clave = QFile::encodeName(indice);
    clave += '\0';
    clave += QFile::encodeName(QFileInfo(indice).absolutePath());
    clave += '\0';
    const qint64 campos[] = {qint64(huella.dispositivo),      qint64(huella.inodo),
                             qint64(huella.tamano),           qint64(huella.modificado.tv_sec),
                             qint64(huella.modificado.tv_nsec), qint64(huella.cambiado.tv_sec),
                             qint64(huella.cambiado.tv_nsec)};
    clave.append(reinterpret_cast<const char *>(campos), qsizetype(sizeof campos));
    return clave;
}

// Keeps `forma` between searches, for the index at `indice` that `huella`
// tells, unless the page closed (olvidarIndice()) since the search began.
void conservar(IndiceGuardado &g, quint64 vuelta, const QString &indice, const RegistroDeChats::Huella &huella,
               std::shared_ptr<const FotosPlegadas> forma)
{
    QMutexLocker bloqueo(&g.cerrojo);
    if (g.vuelta != vuelta)
        return;
    g.ruta = indice;
    g.huella = huella;
    g.forma = std::move(forma);
}

// False when there is an index and it could not be read, or is damaged: it
// gave no hits, and that is not for want of any.
bool fotosDelIndice(const QString &indice, const QString &consulta, const Texto::Busqueda &b,
                    const BusquedaEnBytes &enBytes, timespec inicio, QList<ResultadoGlobal> &r)
{
    if (indice.isEmpty())
        return true;
    QFile f;
    if (!RutaSegura::abrirDentroDe(f, indice, QFileInfo(indice).absolutePath())) {
        // None at all (no photo analysed yet) is no fault.
        struct stat enlace {};
        return ::lstat(QFile::encodeName(indice).constData(), &enlace) != 0 && errno == ENOENT;
    }
    CarpetaDeFotos carpeta(QFileInfo(indice).absolutePath());
    struct stat estado {};
    if (::fstat(f.handle(), &estado) != 0)
        return false;
    const RegistroDeChats::Huella huella = RegistroDeChats::de(estado);
    IndiceGuardado &g = guardado();
    std::shared_ptr<const FotosPlegadas> forma;
    quint64 vuelta = 0;
    {
        QMutexLocker bloqueo(&g.cerrojo);
        if (g.forma && (g.ruta != indice || g.huella != huella))
            g.forma.reset();
        forma = g.forma;
        vuelta = g.vuelta;
    }
    const QByteArray clave = claveDelIndice(indice, huella);
    // What an earlier start (or this one, before the page last closed) kept
    // of this very file: a form written only once the file had not changed
    // for a while, and the file the same since.
    if (!forma) {
        forma = FotosPlegadas::cargar(ficheroDeFotosPlegadas(), clave);
        if (forma)
            conservar(g, vuelta, indice, huella, forma);
    }
    // The form read now is written down for the next start unless one for
    // this file already was.
    bool escribir = !forma;
    QList<ResultadoGlobal> fotos;
    if (forma) {
        switch (fotosDeLoGuardado(*forma, f.handle(), consulta, b, enBytes, carpeta, fotos)) {
        case DeLoGuardado::Hallado:
            r.append(fotos);
            return true;
        case DeLoGuardado::Cambiado:
            escribir = true;
            break;
        case DeLoGuardado::Consulta:
            break;
        }
        fotos.clear();
    }

    // The whole index read and checked, and what a later search needs of it
    // gathered on the way.
    auto nueva = std::make_shared<FotosPlegadas>(qint64(estado.st_size), carpeta.ruta());
    const bool sano = FichasEnBytes::recorrer(
        f,
        [&](const FichasEnBytes::Vista &ficha) {
            nueva->anadir(ficha);
            if (fotos.size() < BuscadorGlobal::kMaxFotos && ficha.coincide(b, enBytes)) {
                if (auto h = foto(ficha, carpeta))
                    fotos.append(std::move(*h));
            }
            return nueva->util() || fotos.size() < BuscadorGlobal::kMaxFotos;
        },
        [&] {
            fotos.clear();
            nueva->descartar();
        });
    // One damaged record and the index is not trusted at all.
    if (!sano)
        return false;
    r.append(fotos);
    struct stat despues {};
    if (!nueva->util() || ::fstat(f.handle(), &despues) != 0 || RegistroDeChats::de(despues) != huella
        || !RegistroDeChats::asentado(huella, inicio))
        return true;
    nueva->ajustar();
    conservar(g, vuelta, indice, huella, nueva);
    if (escribir)
        nueva->guardarEn(ficheroDeFotosPlegadas(), clave);
    return true;
}

}

std::optional<QString> BuscadorGlobal::prepararConsulta(const QString &escrito)
{
    qsizetype a = 0, b = escrito.size();
    auto blanco = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (a < b && blanco(escrito.at(a)))
        ++a;
    while (b > a && blanco(escrito.at(b - 1)))
        --b;
    const QString limpio = escrito.mid(a, b - a);
    if (Texto::caracteres(limpio) < 2)
        return std::nullopt;
    return limpio;
}

namespace {

QList<ResultadoGlobal> buscarDesde(const QString &consulta, const QString &datos, const QString &indiceFotos,
                                   timespec inicio, const std::atomic<bool> *parar, qsizetype extractos,
                                   bool *indiceIlegible)
{
    if (indiceIlegible)
        *indiceIlegible = false;
    QList<ResultadoGlobal> r;
    const Texto::Busqueda b(consulta);
    if (b.vacia())
        return r;
    const BusquedaEnBytes enBytes(consulta);
    // Whether each chat is UTF-8 is known to the count and to earlier
    // searches, at this start or before: a chat known to be is read only up
    // to the line shown, as each chat that gives a hit is a hit whole.
    RegistroDeChats &registro = RegistroDeChats::comun();
    registro.cargarUnaVez(RegistroDeChats::ficheroComun());
    CarpetaDeChats carpetas[] = {
        {CarpetaDatos::carpetaMensajes(datos), QStringLiteral("Mensaje"), QStringLiteral("bubble.left.and.bubble.right.fill")},
        {CarpetaDatos::carpetaChatsWhatsApp(datos), QStringLiteral("WhatsApp"), QStringLiteral("message.fill")},
        {CarpetaDatos::carpetaChatsWhatsAppBusiness(datos), QStringLiteral("WhatsApp"), QStringLiteral("message.fill")},
    };
    // The hits that may follow: notes, two tables, photos.
    constexpr qsizetype kDespues = BuscadorGlobal::kMaxNotas + 2 * BuscadorGlobal::kMaxPorTabla + BuscadorGlobal::kMaxFotos;
    buscarChats(carpetas, b, enBytes, registro, inicio, parar, kDespues, extractos, r);
    registro.guardarSiCambio(RegistroDeChats::ficheroComun());
    if (parar && parar->load())
        return r;
    buscarNotas(datos, b, enBytes, r);
    const BusquedaEnBytes *enTabla = bytesDeTablaBastan(consulta) ? &enBytes : nullptr;
    // One row per phone and e-mail of a person: one contact, as everywhere.
    buscarTabla(datos + QLatin1Char('/') + CarpetaDatos::kContactos, QStringLiteral("Contacto"),
                QStringLiteral("person.crop.circle.fill"), b, enTabla, r, CarpetaDatos::kCamposDePersona);
    buscarTabla(datos + QLatin1Char('/') + CarpetaDatos::kCalendario, QStringLiteral("Cita"),
                QStringLiteral("calendar"), b, enTabla, r);
    const bool leido = fotosDelIndice(indiceFotos, consulta, b, enBytes, inicio, r);
    if (indiceIlegible)
        *indiceIlegible = !leido;
    return r;
}

}

QList<ResultadoGlobal> BuscadorGlobal::buscarEn(const QString &consulta, const QString &datos,
                                                const QString &indiceFotos, const std::atomic<bool> *parar,
                                                qsizetype extractos, bool *indiceIlegible)
{
    timespec inicio;
    ::clock_gettime(CLOCK_REALTIME, &inicio);
    return buscarDesde(consulta, datos, indiceFotos, inicio, parar, extractos, indiceIlegible);
}

QList<ResultadoGlobal> BuscadorGlobal::buscarEn(const QString &consulta, const QString &datos,
                                                const QString &indiceFotos, timespec inicio)
{
    return buscarDesde(consulta, datos, indiceFotos, inicio, nullptr, std::numeric_limits<qsizetype>::max(), nullptr);
}

QList<ResultadoGlobal> BuscadorGlobal::buscarFotos(const QString &consulta, const QString &indiceFotos, timespec inicio)
{
    QList<ResultadoGlobal> r;
    const Texto::Busqueda b(consulta);
    if (!b.vacia())
        fotosDelIndice(indiceFotos, consulta, b, BusquedaEnBytes(consulta), inicio, r);
    return r;
}

void BuscadorGlobal::ponerAyudantes(int n)
{
    ayudantesFijados = n;
}

void BuscadorGlobal::olvidarIndice()
{
    IndiceGuardado &g = guardado();
    // Its pages go back once the lock is given back (or when the last search
    // that holds it ends).
    std::shared_ptr<const FotosPlegadas> suelta;
    {
        QMutexLocker bloqueo(&g.cerrojo);
        ++g.vuelta;
        suelta = std::move(g.forma);
        g.ruta.clear();
    }
    TestigosGuardados &t = testigosGuardados();
    QHash<QString, std::pair<RegistroDeChats::Huella, std::shared_ptr<const RegistroDeEscritos::Testigos>>> sueltos;
    QMutexLocker bloqueo(&t.cerrojo);
    ++t.vuelta;
    sueltos.swap(t.porCarpeta);
}

qsizetype BuscadorGlobal::indiceGuardado()
{
    IndiceGuardado &g = guardado();
    QMutexLocker bloqueo(&g.cerrojo);
    return g.forma ? g.forma->bytes() : 0;
}

qsizetype BuscadorGlobal::registrosGuardados()
{
    TestigosGuardados &t = testigosGuardados();
    QMutexLocker bloqueo(&t.cerrojo);
    return t.porCarpeta.size();
}

void BuscadorGlobal::leerIndiceAntes(const QString &indiceFotos)
{
    // One thread of its own: opening the file may wait on a slow disk, and
    // the read never holds up a search's chats.
    static QThreadPool &antes = SegundoPlano::grupoPropio(1);
    if (indiceFotos.isEmpty())
        return;
    antes.start([indiceFotos] {
        QFile f;
        struct stat estado {};
        if (!RutaSegura::abrirDentroDe(f, indiceFotos, QFileInfo(indiceFotos).absolutePath())
            || ::fstat(f.handle(), &estado) != 0)
            return;
        // Where a form of this very file is kept, in memory or in the
        // cache, the search reads only the records it finds: the whole
        // index (tens of megabytes for a large library) is not read ahead.
        const RegistroDeChats::Huella huella = RegistroDeChats::de(estado);
        {
            IndiceGuardado &g = guardado();
            QMutexLocker bloqueo(&g.cerrojo);
            if (g.forma && g.ruta == indiceFotos && g.huella == huella)
                return;
        }
        if (!FotosPlegadas::leerAntes(ficheroDeFotosPlegadas(), claveDelIndice(indiceFotos, huella)))
            ::posix_fadvise(f.handle(), 0, 0, POSIX_FADV_WILLNEED);
    });
}

bool BuscadorGlobal::listadoExacto(qint64 tipo, bool plegada)
{
    // statfs(2)'s magic numbers: FAT, exFAT, NTFS (ntfs3 and the old
    // driver), SMB and CIFS shares, FUSE (ntfs-3g, exfat-fuse and others).
    static constexpr qint64 kPliegan[] = {0x4d44, 0x2011BAB0, 0x7366746e, 0x5346544e, 0xFF534D42, 0xFE534D42, 0x517B, 0x65735546};
    return !plegada && std::find(std::begin(kPliegan), std::end(kPliegan), tipo) == std::end(kPliegan);
}

bool BuscadorGlobal::esImagenOVideo(const QString &ruta)
{
    static const QMimeDatabase tipos;
    const QString nombre = tipos.mimeTypeForFile(ruta, QMimeDatabase::MatchExtension).name();
    return nombre.startsWith(QLatin1String("image/")) || nombre.startsWith(QLatin1String("video/"));
}

std::optional<QString> BuscadorGlobal::fotoSegura(const QString &ruta, const QString &carpetaFotos)
{
    if (ruta.isEmpty() || !QFileInfo(ruta).isAbsolute())
        return std::nullopt;
    const auto dentro = RutaSegura::ficheroDentroDe(ruta, carpetaFotos);
    if (!dentro || !esImagenOVideo(*dentro))
        return std::nullopt;
    return dentro;
}
