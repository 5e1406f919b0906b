#include "backupdata/LineasPorChat.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Pieces of this size hold the lines: few allocations, and a line never
// moves once written. Aligned to the system's large pages and marked for
// them, a million lines cost a few hundred page faults instead of some
// thirty thousand, which on a virtual machine took a tenth of the reading.
constexpr qsizetype kPaginaGrande = 2 * 1024 * 1024;
constexpr qsizetype kPieza = 4 * kPaginaGrande;

int orden(int tipo)
{
    switch (tipo) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return 1;
    case SQLITE_TEXT:
        return 2;
    default:
        return 3;
    }
}

} // namespace

LineasPorChat::LineasPorChat(const QString &desborde, qsizetype enMemoria)
    : enMemoria(enMemoria)
    , desborde(desborde)
{
}

LineasPorChat::~LineasPorChat()
{
    if (fichero >= 0)
        ::close(fichero);
}

// As SQLite's ORDER BY compares two values: by class first; numbers by their
// value, a whole number and a real one exactly (long double holds every
// 64-bit integer); texts and blobs byte by byte, the shorter first on a tie.
int LineasPorChat::comparar(const Valor &a, const Valor &b)
{
    const int oa = orden(a.tipo);
    const int ob = orden(b.tipo);
    if (oa != ob)
        return oa < ob ? -1 : 1;
    if (oa == 0)
        return 0;
    if (oa == 1) {
        if (a.tipo == SQLITE_INTEGER && b.tipo == SQLITE_INTEGER)
            return a.entero < b.entero ? -1 : a.entero > b.entero ? 1 : 0;
        const long double x = a.tipo == SQLITE_INTEGER ? static_cast<long double>(a.entero) : a.real;
        const long double y = b.tipo == SQLITE_INTEGER ? static_cast<long double>(b.entero) : b.real;
        // NaN is stored as NULL by SQLite: never here.
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const int c = std::memcmp(a.bytes, b.bytes, std::min(a.largo, b.largo));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.largo < b.largo ? -1 : a.largo > b.largo ? 1 : 0;
}

void LineasPorChat::Liberar::operator()(char *p) const
{
    ::munmap(p, tam);
}

// Straight from the system and back to it when the reading ends: memory the
// allocator kept for itself after a reading stayed with the process, and
// each reading added to it.
LineasPorChat::Pieza LineasPorChat::pieza(qsizetype bytes)
{
    const size_t tam = size_t((bytes + kPaginaGrande - 1) / kPaginaGrande * kPaginaGrande);
    const size_t conMargen = tam + size_t(kPaginaGrande);
    void *p = ::mmap(nullptr, conMargen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Trimmed to start on a large page.
    auto *inicio = static_cast<char *>(p);
    const auto desfase = reinterpret_cast<std::uintptr_t>(inicio) % std::uintptr_t(kPaginaGrande);
    char *alineado = desfase ? inicio + (kPaginaGrande - qsizetype(desfase)) : inicio;
    if (alineado > inicio)
        ::munmap(inicio, size_t(alineado - inicio));
    if (char *fin = alineado + tam; fin < inicio + conMargen)
        ::munmap(fin, size_t(inicio + conMargen - fin));
    ::madvise(alineado, tam, MADV_HUGEPAGE);
    return Pieza(alineado, Liberar{tam});
}

const char *LineasPorChat::guardar(const char *bytes, qsizetype n)
{
    if (n > queda) {
        const qsizetype tam = std::max(n, kPieza);
        piezas.push_back(pieza(tam));
        libre = piezas.back().get();
        queda = tam;
    }
    char *donde = libre;
    if (n > 0)
        std::memcpy(donde, bytes, size_t(n));
    libre += n;
    queda -= n;
    return donde;
}

LineasPorChat::Valor LineasPorChat::fecha(sqlite3_stmt *s, int columna)
{
    Valor v;
    v.tipo = sqlite3_column_type(s, columna);
    switch (v.tipo) {
    case SQLITE_INTEGER:
        v.entero = sqlite3_column_int64(s, columna);
        break;
    case SQLITE_FLOAT:
        v.real = sqlite3_column_double(s, columna);
        break;
    case SQLITE_NULL:
        v.entero = 0;
        break;
    default: {
        const void *p = v.tipo == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(s, columna))
                                              : sqlite3_column_blob(s, columna);
        const int n = sqlite3_column_bytes(s, columna);
        v.largo = std::uint32_t(n);
        v.bytes = guardar(static_cast<const char *>(p), n);
    }
    }
    return v;
}

int LineasPorChat::chat(sqlite3_stmt *s, int columnaClave, int columnaNombre)
{
    // Looked up by its class and its bytes as stored, without copying them
    // anywhere for the rows of a chat already known.
    const int tipo = sqlite3_column_type(s, columnaClave);
    buscada.resize(1);
    buscada[0] = char(tipo);
    if (tipo == SQLITE_INTEGER) {
        const std::int64_t n = sqlite3_column_int64(s, columnaClave);
        buscada.append(reinterpret_cast<const char *>(&n), sizeof n);
    } else if (tipo == SQLITE_FLOAT) {
        const double n = sqlite3_column_double(s, columnaClave);
        buscada.append(reinterpret_cast<const char *>(&n), sizeof n);
    } else if (tipo != SQLITE_NULL) {
        const void *p = tipo == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(s, columnaClave))
                                            : sqlite3_column_blob(s, columnaClave);
        buscada.append(static_cast<const char *>(p), sqlite3_column_bytes(s, columnaClave));
    }
    if (const auto visto = porClave.constFind(buscada); visto != porClave.cend())
        return *visto;

    Chat nuevo;
    nuevo.clave.tipo = tipo;
    nuevo.clave.entero = 0;
    if (tipo == SQLITE_INTEGER || tipo == SQLITE_FLOAT) {
        std::memcpy(&nuevo.clave.entero, buscada.constData() + 1, sizeof nuevo.clave.entero);
    } else if (tipo != SQLITE_NULL) {
        nuevo.clave.largo = std::uint32_t(buscada.size() - 1);
        nuevo.clave.bytes = guardar(buscada.constData() + 1, buscada.size() - 1);
    }
    const auto *n = reinterpret_cast<const char *>(sqlite3_column_text(s, columnaNombre));
    nuevo.nombre = QByteArray(n ? n : "", sqlite3_column_bytes(s, columnaNombre));
    chats.push_back(std::move(nuevo));
    const int indice = int(chats.size() - 1);
    porClave.insert(buscada, indice);
    return indice;
}

const LineasPorChat::Linea &LineasPorChat::linea(qint64 i) const
{
    constexpr qint64 porBloque = kPieza / qint64(sizeof(Linea));
    return reinterpret_cast<const Linea *>(bloques[size_t(i / porBloque)].get())[i % porBloque];
}

LineasPorChat::Linea &LineasPorChat::linea(qint64 i)
{
    return const_cast<Linea &>(std::as_const(*this).linea(i));
}

void LineasPorChat::nuevoTexto(qsizetype minimo)
{
    // The piece just filled goes to disk once memory holds its share.
    if (!textos.empty() && textosEnMemoria > enMemoria)
        apartar(std::uint32_t(textos.size() - 1));
    Texto nuevo;
    nuevo.tam = std::max(minimo, kPieza);
    nuevo.memoria = nuevo.tam == kPieza && sobrante ? std::move(sobrante) : pieza(nuevo.tam);
    nuevo.primera = cuantas;
    textosEnMemoria += nuevo.tam;
    textos.push_back(std::move(nuevo));
}

// Writes the piece's lines to the file chat by chat, each chat's lines in
// the order they came, and frees its memory. False, with the piece kept in
// memory, when there is no file to write to or the writing failed.
bool LineasPorChat::apartar(std::uint32_t indice)
{
    if (sinFichero)
        return false;
    if (fichero < 0) {
        if (!desborde.isEmpty())
            fichero = ::open(QFile::encodeName(desborde).constData(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        if (fichero < 0) {
            sinFichero = true;
            return false;
        }
    }
    Texto &t = textos[indice];
    // Where each chat's lines start, laid out chat by chat.
    std::vector<std::uint32_t> desde(chats.size() + 1, 0);
    for (qint64 i = 0; i < t.lineas; ++i) {
        const Linea &l = linea(t.primera + i);
        desde[l.chat + 1] += l.largo;
    }
    std::vector<Tramo> tramos;
    for (size_t c = 0; c < chats.size(); ++c) {
        const std::uint32_t largo = desde[c + 1];
        desde[c + 1] = desde[c] + largo;
        if (largo > 0)
            tramos.push_back(Tramo{std::uint32_t(c), desde[c], largo});
    }
    // A piece of one chat is laid out already.
    const char *escrito = t.memoria.get();
    Pieza propio;
    if (tramos.size() > 1) {
        char *destino = nullptr;
        if (t.usado <= kPieza) {
            if (!apartado)
                apartado = pieza(kPieza);
            destino = apartado.get();
        } else {
            propio = pieza(t.usado);
            destino = propio.get();
        }
        std::vector<std::uint32_t> hueco(desde.begin(), desde.end() - 1);
        for (qint64 i = 0; i < t.lineas; ++i) {
            const Linea &l = linea(t.primera + i);
            std::memcpy(destino + hueco[l.chat], t.memoria.get() + l.donde, l.largo);
            hueco[l.chat] += l.largo;
        }
        escrito = destino;
    }
    for (qsizetype hecho = 0; hecho < t.usado;) {
        const ssize_t n = ::pwrite(fichero, escrito + hecho, size_t(t.usado - hecho), off_t(finFichero + hecho));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A full disk: what is left stays in memory.
            sinFichero = true;
            return false;
        }
        hecho += n;
    }
    if (tramos.size() > 1) {
        std::vector<std::uint32_t> hueco(desde.begin(), desde.end() - 1);
        for (qint64 i = 0; i < t.lineas; ++i) {
            Linea &l = linea(t.primera + i);
            l.donde = hueco[l.chat];
            hueco[l.chat] += l.largo;
        }
    }
    t.enFichero = finFichero;
    finFichero += t.usado;
    t.tramos = std::move(tramos);
    textosEnMemoria -= t.tam;
    if (t.tam == kPieza)
        sobrante = std::move(t.memoria);
    t.memoria.reset();
    return true;
}

void LineasPorChat::anadir(int chat, const Valor &fecha, const QByteArray &linea)
{
    if (enBloque == 0) {
        bloques.push_back(pieza(kPieza));
        siguiente = reinterpret_cast<Linea *>(bloques.back().get());
        enBloque = kPieza / qsizetype(sizeof(Linea));
    }
    const qsizetype n = linea.size();
    if (textos.empty() || n > textos.back().tam - textos.back().usado)
        nuevoTexto(n);
    Texto &t = textos.back();
    if (n > 0)
        std::memcpy(t.memoria.get() + t.usado, linea.constData(), size_t(n));
    *siguiente++ = Linea{std::uint32_t(textos.size() - 1), std::uint32_t(t.usado), std::uint32_t(n), std::uint32_t(chat), fecha};
    t.usado += n;
    ++t.lineas;
    --enBloque;
    ++cuantas;
}

bool LineasPorChat::entregar(
    const std::function<bool(const QByteArray &nombre, const QByteArray &texto, qint64 lineas)> &entregar)
{
    return entregarConClave([&entregar](const QByteArray &, const QByteArray &nombre, const QByteArray &texto,
                                        qint64 lineas) { return entregar(nombre, texto, lineas); });
}

QList<QByteArray> LineasPorChat::nombres() const
{
    QList<QByteArray> r;
    r.reserve(qsizetype(chats.size()));
    for (const Chat &c : chats)
        r << c.nombre;
    return r;
}

bool LineasPorChat::entregarConClave(
    const std::function<bool(const QByteArray &clave, const QByteArray &nombre, const QByteArray &texto, qint64 lineas)>
        &entregar)
{
    // Each chat's lines gathered in the order they came (a counting sort
    // keeps it), then put in date order; rows usually come by date already.
    const qsizetype porBloque = kPieza / qsizetype(sizeof(Linea));
    const auto cadaLinea = [&](auto hacer) {
        qint64 quedan = cuantas;
        for (const Pieza &b : bloques) {
            const auto *l = reinterpret_cast<const Linea *>(b.get());
            for (qsizetype i = 0; i < porBloque && quedan > 0; ++i, --quedan)
                hacer(l[i]);
        }
    };
    std::vector<qint64> inicio(chats.size() + 1, 0);
    cadaLinea([&](const Linea &l) { ++inicio[l.chat + 1]; });
    for (size_t i = 1; i < inicio.size(); ++i)
        inicio[i] += inicio[i - 1];
    std::vector<const Linea *> porChat(static_cast<size_t>(cuantas));
    {
        std::vector<qint64> hueco(inicio.begin(), inicio.end() - 1);
        cadaLinea([&](const Linea &l) { porChat[size_t(hueco[l.chat]++)] = &l; });
    }
    const auto antes = [](const Linea *a, const Linea *b) { return comparar(a->fecha, b->fecha) < 0; };

    std::vector<int> orden(chats.size());
    for (size_t i = 0; i < orden.size(); ++i)
        orden[i] = int(i);
    std::sort(orden.begin(), orden.end(),
              [this](int a, int b) { return comparar(chats[size_t(a)].clave, chats[size_t(b)].clave) < 0; });

    QByteArray texto;
    // A chat's lines set aside, read back one run of each piece after
    // another; `baseLeida` of a piece is where its lines' places start.
    QByteArray leido;
    std::vector<qint64> baseLeida(textos.size(), 0);
    std::vector<std::pair<const Texto *, const Tramo *>> leer;
    for (const int c : orden) {
        const auto desde = porChat.begin() + inicio[size_t(c)];
        const auto hasta = porChat.begin() + inicio[size_t(c) + 1];
        if (desde == hasta)
            continue;
        if (!std::is_sorted(desde, hasta, antes))
            std::stable_sort(desde, hasta, antes);

        leer.clear();
        qsizetype enLeido = 0;
        for (size_t p = 0; p < textos.size(); ++p) {
            const Texto &t = textos[p];
            if (t.enFichero < 0)
                continue;
            const auto tramo = std::lower_bound(t.tramos.begin(), t.tramos.end(), std::uint32_t(c),
                                                [](const Tramo &a, std::uint32_t chat) { return a.chat < chat; });
            if (tramo == t.tramos.end() || tramo->chat != std::uint32_t(c))
                continue;
            baseLeida[p] = enLeido - qint64(tramo->inicio);
            enLeido += tramo->largo;
            leer.emplace_back(&t, &*tramo);
        }
        leido.resize(enLeido);
        qsizetype en = 0;
        for (const auto &[t, tramo] : leer) {
            for (qsizetype hecho = 0; hecho < qsizetype(tramo->largo);) {
                const ssize_t n = ::pread(fichero, leido.data() + en + hecho, size_t(tramo->largo - hecho),
                                          off_t(t->enFichero + tramo->inicio + hecho));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                hecho += n;
            }
            en += tramo->largo;
        }

        qsizetype largo = 0;
        for (auto l = desde; l != hasta; ++l)
            largo += (*l)->largo + 1;
        texto.clear();
        texto.reserve(largo);
        for (auto l = desde; l != hasta; ++l) {
            if (l != desde)
                texto += '\n';
            const Texto &t = textos[(*l)->texto];
            const char *bytes = t.enFichero < 0 ? t.memoria.get() + (*l)->donde
                                                : leido.constData() + baseLeida[(*l)->texto] + (*l)->donde;
            texto.append(bytes, (*l)->largo);
        }
        const Valor &clave = chats[size_t(c)].clave;
        const QByteArray enBytes = clave.tipo == SQLITE_INTEGER ? QByteArray::number(qlonglong(clave.entero))
                                   : clave.tipo == SQLITE_FLOAT ? QByteArray::number(clave.real, 'g', 17)
                                   : clave.tipo == SQLITE_NULL  ? QByteArray()
                                                                : QByteArray(clave.bytes, qsizetype(clave.largo));
        if (!entregar(enBytes, chats[size_t(c)].nombre, texto, qint64(hasta - desde)))
            return true;
    }
    return true;
}
