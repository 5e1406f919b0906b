#include "backupdata/search/FotosPlegadas.h"

#include "backupdata/search/BusquedaEnBytes.h"
#include "backupdata/search/FichasEnBytes.h"
#include "core/RutaSegura.h"

#include <QChar>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtAlgorithms>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <cpuid.h>
#include <nmmintrin.h>
#endif

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Below U+0300 no character is changed by composing or changes the one
// before it: text of those alone is composed as it stands, and each folds on
// its own (here, as Qt folds them in a comparison).
constexpr char32_t kCompuestos = 0x300;

constexpr size_t kPaginaGrande = 2 * 1024 * 1024;

// The file guardarEn() writes: a header, the key, padded to eight bytes, the
// records' places (with their photos' names hashed) and the folded texts as
// they lie in memory, and the CRC-32C of all that before it. As this machine
// lays its numbers out: the key names a file of this machine anyway. Any
// change of that layout raises the version: a file of another is refused
// whole (and made again), never read as this one.
constexpr char kMarca[8] = {'B', 'R', 'Z', 'F', 'O', 'T', 'O', 'S'};
constexpr quint32 kVersion = 2;
constexpr qsizetype kHuella = sizeof(quint32);
// Far more than a path and what the system tells of a file.
constexpr qsizetype kMayorClave = 64 * 1024;

struct Cabecera
{
    char marca[8];
    quint32 version;
    quint32 clave;
    quint64 fichas;
    quint64 plegado;
};
static_assert(sizeof(Cabecera) == 32, "the file's layout has no padding");

quint64 alOcho(quint64 n)
{
    return (n + 7) & ~quint64(7);
}

// CRC-32C (Castagnoli), which tells a form damaged since it was written: the
// whole form is checked at each start that searches it, and through the
// processor's own instruction (SSE 4.2) that takes some tenth of what
// SHA-256 takes over the same megabytes. It guards against damage, not
// against someone who can write the person's own files anyway.
constexpr quint32 kPolinomio = 0x82F63B78;

quint32 crcUnoAUno(quint32 crc, const unsigned char *p, size_t n)
{
    static const std::array<quint32, 256> tabla = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? (c >> 1) ^ kPolinomio : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    while (n--)
        crc = tabla[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
// a·b modulo the polynomial, both as the CRC holds them (x^0 in the top bit).
// `a` is never 0: it is a power of x.
constexpr quint32 multiplicarModulo(quint32 a, quint32 b)
{
    quint32 m = 1u << 31, p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0)
                return p;
        }
        m >>= 1;
        b = b & 1 ? (b >> 1) ^ kPolinomio : b >> 1;
    }
}

// x^(8·n) modulo the polynomial: what a CRC becomes past n zero bytes, as a
// factor.
constexpr quint32 trasCeros(quint64 n)
{
    quint32 r = 1u << 31;          // x^0
    quint32 potencia = 1u << 30;   // x^1, squared at each bit of 8·n
    for (quint64 e = 8 * n; e > 0; e >>= 1) {
        if (e & 1)
            r = multiplicarModulo(potencia, r);
        potencia = multiplicarModulo(potencia, potencia);
    }
    return r;
}

// The instruction takes three cycles to give its CRC, but starts one a
// cycle: three stretches of a block are summed side by side, each from
// nothing but the first, and put together by shifting the first two past
// the stretches after them (the CRC is linear in its register).
constexpr size_t kTramoCrc = 8192;
constexpr quint32 kTrasUnTramo = trasCeros(kTramoCrc);
constexpr quint32 kTrasDosTramos = trasCeros(2 * kTramoCrc);

__attribute__((target("sse4.2"))) quint32 crcConInstruccion(quint32 crc, const unsigned char *p, size_t n)
{
    for (; n >= 3 * kTramoCrc; p += 3 * kTramoCrc, n -= 3 * kTramoCrc) {
        quint64 a = crc, b = 0, c = 0;
        for (size_t i = 0; i < kTramoCrc; i += 8) {
            quint64 x, y, z;
            std::memcpy(&x, p + i, sizeof x);
            std::memcpy(&y, p + kTramoCrc + i, sizeof y);
            std::memcpy(&z, p + 2 * kTramoCrc + i, sizeof z);
            a = _mm_crc32_u64(a, x);
            b = _mm_crc32_u64(b, y);
            c = _mm_crc32_u64(c, z);
        }
        crc = multiplicarModulo(kTrasDosTramos, quint32(a)) ^ multiplicarModulo(kTrasUnTramo, quint32(b)) ^ quint32(c);
    }
    quint64 c = crc;
    for (; n >= 8; p += 8, n -= 8) {
        quint64 v;
        std::memcpy(&v, p, sizeof v);
        c = _mm_crc32_u64(c, v);
    }
    crc = quint32(c);
    for (; n > 0; ++p, --n)
        crc = _mm_crc32_u8(crc, *p);
    return crc;
}

bool conInstruccionCrc()
{
    static const bool tiene = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSE4_2);
    }();
    return tiene;
}
#endif

// The CRC of `bytes` following one of the bytes before them (`crc`, 0 for
// none).
quint32 crc32c(quint32 crc, QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto n = size_t(bytes.size());
    crc = ~crc;
#if defined(__x86_64__)
    if (conInstruccionCrc())
        return ~crcConInstruccion(crc, p, n);
#endif
    return ~crcUnoAUno(crc, p, n);
}

const std::array<char32_t, kCompuestos> &pliegues()
{
    static const std::array<char32_t, kCompuestos> t = [] {
        std::array<char32_t, kCompuestos> a{};
        for (char32_t c = 0; c < kCompuestos; ++c)
            a[c] = QChar::toCaseFolded(c);
        return a;
    }();
    return t;
}

// One code point as UTF-8; half a surrogate pair as the three bytes it would
// take, which never match a whole character.
template <typename Salida>
void poner(char32_t c, Salida &a)
{
    if (c < 0x80) {
        a += char(c);
    } else if (c < 0x800) {
        const char b[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        a.append(b, 2);
    } else if (c < 0x10000) {
        const char b[3] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        a.append(b, 3);
    } else {
        const char b[4] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                           char(0x80 | (c & 0x3F))};
        a.append(b, 4);
    }
}

// Composed text folded a code point at a time, a surrogate pair as one, as
// a comparison without letter case folds both sides.
template <typename Salida>
void plegarCompuesto(QStringView texto, Salida &a)
{
    const char16_t *p = texto.utf16(), *const fin = p + texto.size();
    while (p < fin) {
        char32_t c = *p++;
        if (QChar::isHighSurrogate(c) && p < fin && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        poner(QChar::toCaseFolded(c), a);
    }
}

template <typename Salida>
void plegarTexto(const QString &texto, Salida &a)
{
    plegarCompuesto(texto.normalized(QString::NormalizationForm_C), a);
}

// UTF-8 already checked (strict, whole characters), folded straight from its
// bytes; false (and `a` as it was) when a character may change in composing.
template <typename Salida>
bool plegarLlano(QByteArrayView bytes, Salida &a)
{
    const qsizetype antes = a.size();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const fin = p + bytes.size();
    const auto &tabla = pliegues();
    while (p < fin) {
#if defined(__SSE2__)
        // Sixteen bytes of ASCII at a time, capitals moved down by 0x20.
        const __m128i antesDeA = _mm_set1_epi8('A' - 1), trasZ = _mm_set1_epi8('Z' + 1), distancia = _mm_set1_epi8(0x20);
        while (fin - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            if (_mm_movemask_epi8(v) != 0)
                break;
            const __m128i mayusculas = _mm_and_si128(_mm_cmpgt_epi8(v, antesDeA), _mm_cmplt_epi8(v, trasZ));
            const qsizetype donde = a.size();
            a.resize(donde + 16);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(a.data() + donde),
                             _mm_add_epi8(v, _mm_and_si128(mayusculas, distancia)));
            p += 16;
        }
#endif
        // Runs of ASCII, the most of it, a byte at a time without a call.
        const auto *ascii = p;
        while (ascii < fin && *ascii < 0x80)
            ++ascii;
        if (ascii > p) {
            const qsizetype n = ascii - p;
            const qsizetype donde = a.size();
            a.resize(donde + n);
            char *d = a.data() + donde;
            for (qsizetype i = 0; i < n; ++i) {
                const unsigned char c = p[i];
                d[i] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
            }
            p = ascii;
            continue;
        }
        // Two bytes from 0xC2 to 0xCB lead are below U+0300.
        if (*p < 0xCC) {
            poner(tabla[char32_t(*p & 0x1F) << 6 | (p[1] & 0x3F)], a);
            p += 2;
            continue;
        }
        // Past it, a character composing leaves as it is (an emoji, a
        // currency sign) folds on its own too.
        const int largo = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : 2;
        char32_t c = *p & (0x7F >> largo);
        for (int i = 1; i < largo; ++i)
            c = c << 6 | (p[i] & 0x3F);
        if (BusquedaEnBytes::cambiaAlComponer(c)) {
            a.truncate(antes);
            return false;
        }
        poner(QChar::toCaseFolded(c), a);
        p += largo;
    }
    return true;
}

}

// The system's pages for a block, rounded up.
size_t enPaginas(size_t bytes)
{
    static const auto pagina = size_t(::sysconf(_SC_PAGESIZE));
    return (bytes + pagina - 1) / pagina * pagina;
}

template <typename T>
void FotosPlegadas::Bloque<T>::reservar(qsizetype n)
{
    if (n <= capacidad)
        return;
    const size_t antes = enPaginas(size_t(capacidad) * sizeof(T));
    const size_t bytes = enPaginas(size_t(n) * sizeof(T));
    void *nuevo = MAP_FAILED;
    if (datos) {
        nuevo = ::mremap(datos, antes, bytes, MREMAP_MAYMOVE);
    } else if (bytes >= kPaginaGrande) {
        // A block of megabytes is written from its start on: laid on large
        // pages, where the system has them, a few traps into the kernel
        // fill it instead of one for each 4 KB.
        void *todo = ::mmap(nullptr, bytes + kPaginaGrande, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (todo != MAP_FAILED) {
            const quintptr inicio = (quintptr(todo) + kPaginaGrande - 1) & ~quintptr(kPaginaGrande - 1);
            const size_t delante = inicio - quintptr(todo);
            if (delante > 0)
                ::munmap(todo, delante);
            ::munmap(reinterpret_cast<char *>(inicio) + bytes, kPaginaGrande - delante);
            nuevo = reinterpret_cast<void *>(inicio);
            ::madvise(nuevo, bytes, MADV_HUGEPAGE);
        }
    } else {
        nuevo = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (nuevo == MAP_FAILED)
        throw std::bad_alloc();
    datos = static_cast<T *>(nuevo);
    capacidad = qsizetype(bytes / sizeof(T));
}

template <typename T>
void FotosPlegadas::Bloque<T>::crecer(qsizetype n)
{
    if (usados + n > capacidad)
        reservar(std::max(usados + n, capacidad * 2));
}

template <typename T>
void FotosPlegadas::Bloque<T>::ajustar()
{
    // The end given back where it lies: nothing moves, no page is touched.
    const size_t bytes = enPaginas(size_t(capacidad) * sizeof(T));
    const size_t usadosEnPaginas = enPaginas(size_t(usados) * sizeof(T));
    if (usados == 0) {
        soltar();
    } else if (usadosEnPaginas < bytes) {
        ::munmap(reinterpret_cast<char *>(datos) + usadosEnPaginas, bytes - usadosEnPaginas);
        capacidad = qsizetype(usadosEnPaginas / sizeof(T));
    }
}

template <typename T>
void FotosPlegadas::Bloque<T>::soltar()
{
    if (datos)
        ::munmap(datos, enPaginas(size_t(capacidad) * sizeof(T)));
    datos = nullptr;
    usados = capacidad = 0;
}

FotosPlegadas::FotosPlegadas(qint64 tamanoIndice, const QString &carpeta)
{
    if (!carpeta.isEmpty()) {
        carpetaConBarra = carpeta + QLatin1Char('/');
        carpetaEnBytes = QFile::encodeName(carpetaConBarra);
    }
    // Folded, the texts and labels take no more than the file does. The room
    // is only the system's promise until it is written, and ajustar() gives
    // back what stayed unused: nothing is copied as it grows.
    const qint64 tope = qBound<qint64>(0, tamanoIndice, kTope);
    plegado.reservar(tope);
    fichas.reservar(tope / kMenorRegistro);
}

FotosPlegadas::~FotosPlegadas()
{
    descartar();
}

void FotosPlegadas::anadir(const FichasEnBytes::Vista &ficha)
{
    if (!entera)
        return;
    const qint64 largo = ficha.finEnFichero - ficha.enFichero;
    if (ficha.enFichero < 0 || largo <= 0 || ficha.finEnFichero > 0xFFFFFFFF) {
        descartar();
        entera = false;
        return;
    }
    fichas.crecer(1);
    fichas.datos[fichas.usados++] = {quint32(ficha.enFichero), quint32(largo), quint32(plegado.size()), nombreDe(ficha)};
    auto cadena = [this](const FichasEnBytes::Cadena &c) {
        if (c.escapada || !plegarLlano(QByteArrayView(c.desde, c.largo), plegado))
            plegarTexto(FichasEnBytes::Vista::decodificar(c), plegado);
        plegado += '\0';
    };
    if (ficha.deQt) {
        plegarTexto(ficha.deQt->texto, plegado);
        plegado += '\0';
        for (const QString &e : ficha.deQt->etiquetas) {
            plegarTexto(e, plegado);
            plegado += '\0';
        }
    } else {
        cadena(ficha.registro.texto);
        for (const FichasEnBytes::Cadena &e : *ficha.etiquetasLeidas)
            cadena(e);
    }
    if (bytes() > kTope) {
        descartar();
        entera = false;
    }
}

namespace {

quint64 palabra(const char *p)
{
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether the eight bytes are the same.
bool mismos(const char *a, const char *b)
{
    return palabra(a) == palabra(b);
}

}

quint32 FotosPlegadas::huellaDeNombre(QByteArrayView nombre)
{
    // Eight bytes at a time, the last eight once more where the name is
    // not a multiple of them (shorter names as one word padded with
    // zeros): it runs for each of tens of thousands of records as the index
    // is read, looking for a slash on the way.
    constexpr quint64 kUnos = 0x0101010101010101, kAltos = 0x8080808080808080, kBarras = 0x2F2F2F2F2F2F2F2F;
    constexpr quint64 kMezcla = 0x9E3779B97F4A7C15;
    const char *const p = nombre.data();
    const auto n = size_t(nombre.size());
    if (n == 0)
        return 0;
    quint64 h = quint64(n) * kMezcla;
    auto mezclar = [&h](quint64 w) {
        // A zero byte of w ^ kBarras is a slash in w; the padding is none.
        const quint64 x = w ^ kBarras;
        h = (h ^ w) * kMezcla;
        h ^= h >> 29;
        return ((x - kUnos) & ~x & kAltos) == 0;
    };
    bool sinBarra = true;
    if (n < sizeof(quint64)) {
        quint64 w = 0;
        for (size_t i = 0; i < n; ++i)
            w |= quint64(quint8(p[i])) << (8 * i);
        sinBarra = mezclar(w);
    } else {
        for (size_t i = 0; i + sizeof(quint64) < n; i += sizeof(quint64))
            sinBarra &= mezclar(palabra(p + i));
        sinBarra &= mezclar(palabra(p + n - sizeof(quint64)));
    }
    if (!sinBarra)
        return 0;
    h *= kMezcla;
    const auto r = quint32(h >> 32);
    return r != 0 ? r : 1;
}

quint32 FotosPlegadas::nombreDe(const FichasEnBytes::Vista &ficha) const
{
    if (carpetaConBarra.isEmpty())
        return 0;
    // Strict UTF-8 without escapes is the very bytes its decoded path
    // encodes back to: no string is made for each of tens of thousands.
    if (!ficha.deQt && !ficha.registro.ruta.escapada) {
        const FichasEnBytes::Cadena &ruta = ficha.registro.ruta;
        const char *const carpeta = carpetaEnBytes.constData();
        const qsizetype n = carpetaEnBytes.size();
        if (ruta.largo <= n)
            return 0;
        // The folder compared a word at a time, its last eight bytes once
        // more: the same for every record, it is most of each path.
        if (n >= qsizetype(sizeof(quint64))) {
            for (qsizetype i = 0; i + qsizetype(sizeof(quint64)) < n; i += qsizetype(sizeof(quint64))) {
                if (!mismos(ruta.desde + i, carpeta + i))
                    return 0;
            }
            if (!mismos(ruta.desde + n - sizeof(quint64), carpeta + n - sizeof(quint64)))
                return 0;
        } else if (std::memcmp(ruta.desde, carpeta, size_t(n)) != 0) {
            return 0;
        }
        return huellaDeNombre(QByteArrayView(ruta.desde + n, ruta.largo - n));
    }
    const QString ruta = ficha.ruta();
    if (!ruta.startsWith(carpetaConBarra))
        return 0;
    return huellaDeNombre(QStringView(ruta).sliced(carpetaConBarra.size()).toLocal8Bit());
}

void FotosPlegadas::descartar()
{
    if (mapa) {
        ::munmap(const_cast<void *>(mapa), largoMapa);
        mapa = nullptr;
        plegado = {};
        fichas = {};
        return;
    }
    plegado.soltar();
    fichas.soltar();
}

void FotosPlegadas::ajustar()
{
    plegado.ajustar();
    fichas.ajustar();
}

qsizetype FotosPlegadas::bytes() const
{
    return plegado.size() + fichas.size() * qsizetype(sizeof(Ficha));
}

namespace {

// Where `aguja` (not empty) first lies in the `n` bytes from `inicio`, as
// memmem() tells, or null. Sixteen places at a time, its first and last
// bytes compared at once and the rest only where both agree: over the
// folded text of tens of thousands of photos, an everyday word is found
// some three times faster so than by the C library's search for any
// bytes, which also weighs where its rarer bytes are.
const char *hallar(const char *inicio, size_t n, QByteArrayView aguja)
{
    const size_t m = size_t(aguja.size());
    if (m == 0)
        return inicio;
    if (m == 1)
        return static_cast<const char *>(std::memchr(inicio, aguja.front(), n));
    if (m > n)
        return nullptr;
    const char *const a = aguja.data();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i primera = _mm_set1_epi8(a[0]), ultima = _mm_set1_epi8(a[m - 1]);
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(inicio + i));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(inicio + i + m - 1));
        for (unsigned c = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(v, primera), _mm_cmpeq_epi8(u, ultima))));
             c; c &= c - 1) {
            const char *const donde = inicio + i + size_t(qCountTrailingZeroBits(c));
            if (std::memcmp(donde + 1, a + 1, m - 2) == 0)
                return donde;
        }
    }
#endif
    const void *resto = ::memmem(inicio + i, n - i, a, m);
    return static_cast<const char *>(resto);
}

}

bool FotosPlegadas::buscar(const QString &consulta, const std::function<bool(qsizetype)> &cadaUno) const
{
    const QString compuesta = consulta.normalized(QString::NormalizationForm_C);
    for (qsizetype i = 0; i < compuesta.size(); ++i) {
        const QChar c = compuesta.at(i);
        if (c.isNull())
            return false;
        if (c.isHighSurrogate() && i + 1 < compuesta.size() && compuesta.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    if (compuesta.isEmpty())
        return true;
    QByteArray aguja;
    plegarCompuesto(compuesta, aguja);
    const char *const inicio = plegado.datos;
    const size_t todo = size_t(plegado.size());
    const Ficha *const primera = fichas.datos, *const ultima = fichas.datos + fichas.size();
    size_t desde = 0;
    while (desde < todo) {
        const char *const hallado = hallar(inicio + desde, todo - desde, aguja);
        if (!hallado)
            break;
        const quint32 donde = quint32(hallado - inicio);
        const Ficha *const siguiente
            = std::upper_bound(primera, ultima, donde, [](quint32 d, const Ficha &f) { return d < f.inicio; });
        if (!cadaUno(siguiente - primera - 1))
            break;
        desde = siguiente == ultima ? todo : siguiente->inicio;
    }
    return true;
}

bool FotosPlegadas::guardarEn(const QString &fichero, QByteArrayView clave) const
{
    if (!entera || clave.size() > kMayorClave || !RutaSegura::reemplazable(fichero))
        return false;
    static_assert(sizeof(Ficha) == 16, "a record's place has no padding");
    Cabecera cabecera{};
    std::memcpy(cabecera.marca, kMarca, sizeof kMarca);
    cabecera.version = kVersion;
    cabecera.clave = quint32(clave.size());
    cabecera.fichas = quint64(fichas.size());
    cabecera.plegado = quint64(plegado.size());
    QSaveFile f(fichero);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    quint32 crc = 0;
    bool bien = true;
    auto poner = [&](const void *datos, qsizetype n) {
        if (n <= 0)
            return;
        const QByteArrayView v(static_cast<const char *>(datos), n);
        crc = crc32c(crc, v);
        bien = bien && f.write(v.data(), n) == n;
    };
    static constexpr char kCeros[8] = {};
    poner(&cabecera, sizeof cabecera);
    poner(clave.data(), clave.size());
    poner(kCeros, qsizetype(alOcho(quint64(clave.size())) - quint64(clave.size())));
    poner(fichas.datos, fichas.size() * qsizetype(sizeof(Ficha)));
    poner(plegado.datos, plegado.size());
    return bien && f.write(reinterpret_cast<const char *>(&crc), kHuella) == kHuella && f.commit();
}

std::shared_ptr<const FotosPlegadas> FotosPlegadas::cargar(const QString &fichero, QByteArrayView clave)
{
    if (clave.size() > kMayorClave)
        return nullptr;
    struct stat info {};
    const int fd = RutaSegura::abrirRegular(fichero, &info);
    if (fd < 0)
        return nullptr;
    auto cerrar = qScopeGuard([fd] { ::close(fd); });
    const quint64 delante = sizeof(Cabecera) + alOcho(quint64(clave.size()));
    // Only ours, and no larger than the largest form with that key: a file of
    // gigabytes put in its place is never mapped.
    if (info.st_uid != ::getuid() || quint64(info.st_size) < delante + kHuella
        || quint64(info.st_size) > delante + quint64(kTope) + kHuella)
        return nullptr;
    const auto largo = size_t(info.st_size);
    // Read-only, and its pages (in the system's cache since it was written
    // or last searched) put in place in one call instead of a trap for each
    // few. The file is only ever replaced whole (QSaveFile), never cut short
    // where it lies, so the mapping stays whole as long as it is kept.
    void *m = ::mmap(nullptr, largo, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (m == MAP_FAILED)
        return nullptr;
    auto forma = std::make_shared<FotosPlegadas>();
    forma->mapa = m;
    forma->largoMapa = largo;
    const char *const p = static_cast<const char *>(m);
    Cabecera cabecera;
    std::memcpy(&cabecera, p, sizeof cabecera);
    if (std::memcmp(cabecera.marca, kMarca, sizeof kMarca) != 0 || cabecera.version != kVersion
        || cabecera.clave != quint32(clave.size()) || QByteArrayView(p + sizeof cabecera, clave.size()) != clave)
        return nullptr;
    if (cabecera.fichas > quint64(kTope) / sizeof(Ficha) || cabecera.plegado > quint64(kTope)
        || delante + cabecera.fichas * sizeof(Ficha) + cabecera.plegado + kHuella != quint64(largo))
        return nullptr;
    quint32 crc = 0;
    std::memcpy(&crc, p + largo - kHuella, kHuella);
    if (crc32c(0, QByteArrayView(p, qsizetype(largo) - kHuella)) != crc)
        return nullptr;
    // Never written through: the mapping is read-only, and a form given as
    // const is never added to.
    forma->fichas.datos = reinterpret_cast<Ficha *>(const_cast<char *>(p + delante));
    forma->fichas.usados = qsizetype(cabecera.fichas);
    forma->plegado.datos = const_cast<char *>(p + delante + cabecera.fichas * sizeof(Ficha));
    forma->plegado.usados = qsizetype(cabecera.plegado);
    // buscar() looks a hit's record up by where its text starts.
    quint32 antes = 0;
    for (qsizetype i = 0; i < forma->fichas.usados; ++i) {
        const Ficha &f = forma->fichas.datos[i];
        if (f.largo == 0 || f.inicio < antes || f.inicio > cabecera.plegado)
            return nullptr;
        antes = f.inicio;
    }
    return forma;
}

bool FotosPlegadas::leerAntes(const QString &fichero, QByteArrayView clave)
{
    if (clave.size() > kMayorClave)
        return false;
    const int fd = RutaSegura::abrirRegular(fichero);
    if (fd < 0)
        return false;
    auto cerrar = qScopeGuard([fd] { ::close(fd); });
    QByteArray delante(qsizetype(sizeof(Cabecera)) + clave.size(), Qt::Uninitialized);
    if (::pread(fd, delante.data(), size_t(delante.size()), 0) != ssize_t(delante.size()))
        return false;
    Cabecera cabecera;
    std::memcpy(&cabecera, delante.constData(), sizeof cabecera);
    if (std::memcmp(cabecera.marca, kMarca, sizeof kMarca) != 0 || cabecera.version != kVersion
        || cabecera.clave != quint32(clave.size()) || QByteArrayView(delante).sliced(sizeof cabecera) != clave)
        return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    return true;
}
