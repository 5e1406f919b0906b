#include "backupdata/search/BusquedaEnBytes.h"

#include <QChar>
#include <QtAlgorithms>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Byte = unsigned char;

// Blocks of ideographs, Hangul syllables and private use, where no
// character is a mark, folds into ASCII or is the second half of a
// canonical pair, and a Hangul syllable composes back whole (the tests
// check it): a process that searches once is spared a third of the work of
// the table below.
constexpr std::array<std::pair<char32_t, char32_t>, 7> kSinRaros{{{0x3400, 0x4DBF},
                                                                  {0x4E00, 0x9FFF},
                                                                  {0xAC00, 0xD7A3},
                                                                  {0xE000, 0xF8FF},
                                                                  {0x1F000, 0x1FAFF},
                                                                  {0x20000, 0x2F7FF},
                                                                  {0x2FA20, 0x2FFFF}}};

// Characters are marked in this table up to here; none past it is a mark,
// has a canonical decomposition or folds into ASCII (the tests check it).
constexpr char32_t kHastaTabla = 0x30000;

// The characters after which the bytes no longer tell what the decoded,
// composed text holds: those that composing changes or may join to the one
// before (every mark that has a combining class, the second half of every
// canonical pair, the Hangul vowels and finals), and those that fold into
// ASCII (the long s is an "s"). Worked out from Qt's own tables, once; and,
// by a character's first two bytes, where none of the characters they may
// begin is one of those (an accented Latin letter, most emoji): there the
// character need not be read at all.
struct Raros
{
    std::vector<quint64> porCaracter = std::vector<quint64>(kHastaTabla / 64);
    std::array<quint64, 64> limpiosPorInicio{};

    // Whether every character that starts with the byte (or the two bytes)
    // is one the bytes speak for: the accented Latin letters and the emoji
    // that most Spanish text holds, passed sixteen bytes at a time.
    bool limpiosC2 = false, limpiosC3 = false, limpiosF09F = false;

    bool raro(char32_t cp) const { return cp >= 0x80 && cp < kHastaTabla && (porCaracter[cp / 64] >> (cp % 64)) & 1; }
    // By the lead byte (0xC0 on) and the low bits of the next.
    bool limpio(unsigned char lider, unsigned char segundo) const
    {
        return (limpiosPorInicio[lider & 0x3F] >> (segundo & 0x3F)) & 1;
    }
};

const Raros &raros()
{
    static const Raros tabla = [] {
        Raros t;
        auto marcar = [&t](char32_t cp) {
            if (cp >= 0x80 && cp < kHastaTabla)
                t.porCaracter[cp / 64] |= quint64(1) << (cp % 64);
        };
        auto sinRaros = kSinRaros.begin();
        for (char32_t cp = 0x80; cp < kHastaTabla; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            if (sinRaros != kSinRaros.end() && cp >= sinRaros->first) {
                cp = sinRaros->second;
                ++sinRaros;
                continue;
            }
            if (QChar::combiningClass(cp) != 0 || QChar::toCaseFolded(cp) < 0x80)
                marcar(cp);
            // Hangul syllables compose back whole; their vowels and finals
            // are marked below.
            if (QChar::decompositionTag(cp) != QChar::Canonical || (cp >= 0xAC00 && cp <= 0xD7A3))
                continue;
            const QString solo = QString::fromUcs4(&cp, 1);
            if (solo.normalized(QString::NormalizationForm_C) != solo)
                marcar(cp);
            const QList<uint> partes = QChar::decomposition(cp).toUcs4();
            for (qsizetype i = 1; i < partes.size(); ++i)
                marcar(partes.at(i));
        }
        for (char32_t cp = 0x1161; cp <= 0x1175; ++cp)
            marcar(cp);
        for (char32_t cp = 0x11A8; cp <= 0x11C2; ++cp)
            marcar(cp);
        // Two bytes begin 1 character (lead 0xC2-0xDF), a word of the table
        // (0xE0-0xEF) or 64 words (0xF0-0xF4); the other leads are never UTF-8.
        for (unsigned lider = 0xC2; lider <= 0xF4; ++lider) {
            for (unsigned segundo = 0; segundo < 64; ++segundo) {
                bool limpio = true;
                if (lider < 0xE0) {
                    limpio = !t.raro((lider & 0x1F) << 6 | segundo);
                } else if (lider < 0xF0) {
                    limpio = t.porCaracter[((lider & 0x0F) << 12 | segundo << 6) / 64] == 0;
                } else {
                    const char32_t desde = (lider & 0x07) << 18 | segundo << 12;
                    for (char32_t w = desde / 64; limpio && w < (desde + 4096) / 64 && w < kHastaTabla / 64; ++w)
                        limpio = t.porCaracter[w] == 0;
                }
                if (limpio)
                    t.limpiosPorInicio[lider & 0x3F] |= quint64(1) << segundo;
            }
        }
        constexpr quint64 todos = ~quint64(0);
        t.limpiosC2 = t.limpiosPorInicio[0xC2 & 0x3F] == todos;
        t.limpiosC3 = t.limpiosPorInicio[0xC3 & 0x3F] == todos;
        t.limpiosF09F = t.limpio(0xF0, 0x9F);
        return t;
    }();
    return tabla;
}

// One character forward from `p`, read leniently: bytes that are not UTF-8
// give some character, never a read past `fin`.
char32_t leer(const Byte *&p, const Byte *fin)
{
    const Byte c = *p++;
    if (c < 0x80)
        return c;
    int siguen = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = c & (0x3F >> siguen);
    for (; siguen > 0 && p < fin && (*p & 0xC0) == 0x80; --siguen)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

// The character that ends just before `p`, going back no further than `inicio`.
char32_t leerAtras(const Byte *&p, const Byte *inicio)
{
    const Byte *q = p - 1;
    for (int k = 0; k < 3 && q > inicio && (*q & 0xC0) == 0x80; ++k)
        --q;
    const Byte *r = q;
    const char32_t cp = leer(r, p);
    p = q;
    return cp;
}

Byte plegar(Byte c)
{
    return c >= 'A' && c <= 'Z' ? Byte(c + ('a' - 'A')) : c;
}

bool letra(Byte c)
{
    return c >= 'a' && c <= 'z';
}

}

BusquedaEnBytes::BusquedaEnBytes(const QString &consulta)
{
    const QString c = consulta.normalized(QString::NormalizationForm_C);
    if (c.isEmpty() || c.contains(QLatin1Char('\n')))
        return;
    QList<char32_t> plegados;
    for (qsizetype i = 0; i < c.size(); ++i) {
        char32_t cp = c.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < c.size() && c.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c.at(i), c.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            return;   // half a pair: Qt's comparison has its own ways with it
        }
        plegados.append(QChar::toCaseFolded(cp));
    }
    // The longest run of ASCII: the fewer places it stands, the fewer checks.
    qsizetype mejor = -1, largo = 0;
    for (qsizetype i = 0; i < plegados.size();) {
        qsizetype j = i;
        while (j < plegados.size() && plegados.at(j) < 0x80)
            ++j;
        if (j - i > largo) {
            mejor = i;
            largo = j - i;
        }
        i = j + 1;
    }
    if (largo == 0)
        return;
    for (qsizetype k = mejor; k < mejor + largo; ++k)
        ancla += char(plegados.at(k));
    for (qsizetype k = mejor - 1; k >= 0; --k)
        antes.append(plegados.at(k));
    despues = plegados.mid(mejor + largo);
    activa = true;
    raros();
}

bool BusquedaEnBytes::cambiaAlComponer(char32_t c)
{
    return raros().raro(c);
}

std::span<const std::pair<char32_t, char32_t>> BusquedaEnBytes::tramosSinRaros()
{
    return kSinRaros;
}

// Whether the query stands around the run found at `ancla`: the characters
// before and after it compared folded. `desde` gets where the match starts;
// `dudoso` is set when a character of the match, or the one after it, is
// one the bytes cannot speak for.
bool BusquedaEnBytes::verificar(const char *inicio, const char *fin, const char *en, qsizetype &desde,
                                bool &dudoso) const
{
    const auto *i = reinterpret_cast<const Byte *>(inicio);
    const auto *f = reinterpret_cast<const Byte *>(fin);
    const auto *p = reinterpret_cast<const Byte *>(en);
    const Raros &t = raros();
    for (qsizetype k = 1; k < ancla.size(); ++k) {
        if (plegar(p[k]) != Byte(ancla.at(k)))
            return false;
    }
    const Byte *a = p;
    for (const char32_t q : antes) {
        if (a <= i || QChar::toCaseFolded(leerAtras(a, i)) != q)
            return false;
    }
    const Byte *d = p + ancla.size();
    for (const char32_t q : despues) {
        if (d >= f)
            return false;
        const char32_t cp = leer(d, f);
        if (QChar::toCaseFolded(cp) != q)
            return false;
        dudoso = dudoso || t.raro(cp);
    }
    // A mark right after the match may join its last letter.
    if (d < f && *d >= 0x80) {
        const Byte *s = d;
        dudoso = dudoso || t.raro(leer(s, f));
    }
    desde = reinterpret_cast<const char *>(a) - inicio;
    return true;
}

BusquedaEnBytes::Respuesta BusquedaEnBytes::buscar(QByteArrayView bytes) const
{
    if (!activa)
        return {};
    const char *const inicio = bytes.data();
    const auto *const p = reinterpret_cast<const Byte *>(inicio);
    const qsizetype total = bytes.size();
    const auto *const fin = p + total;
    const qsizetype n = ancla.size();
    const Byte primera = Byte(ancla.front());
    const Byte ultima = Byte(ancla.back());
    // What a candidate found at `s` makes of the search, or nothing to go on.
    auto candidato = [&](qsizetype s) -> std::optional<Respuesta> {
        qsizetype desde = -1;
        bool dudoso = false;
        if (!verificar(inicio, inicio + total, inicio + s, desde, dudoso))
            return std::nullopt;
        if (dudoso)
            return Respuesta{};
        return Respuesta{Veredicto::Si, desde};
    };
    // Every character outside ASCII is looked at as it is passed: one the
    // bytes cannot speak for, before the first match, leaves it undecided.
    const Raros &t = raros();
    auto mirar = [&](qsizetype i) {
        const Byte *q = p + i;
        if (q + 1 < fin && t.limpio(q[0], q[1]))
            return false;
        return t.raro(leer(q, fin));
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i bajaPrimera = _mm_set1_epi8(char(letra(primera) ? 0x20 : 0));
    const __m128i bajaUltima = _mm_set1_epi8(char(letra(ultima) ? 0x20 : 0));
    const __m128i vPrimera = _mm_set1_epi8(char(primera));
    const __m128i vUltima = _mm_set1_epi8(char(ultima));
    const __m128i continuacion = _mm_set1_epi8(char(0xBF));
    // A byte no lead byte ever is stands for a kind of lead that is not
    // passed over whole.
    const __m128i c2 = _mm_set1_epi8(char(t.limpiosC2 ? 0xC2 : 0));
    const __m128i c3 = _mm_set1_epi8(char(t.limpiosC3 ? 0xC3 : 0));
    const __m128i f0 = _mm_set1_epi8(char(t.limpiosF09F ? 0xF0 : 0));
    const __m128i x9f = _mm_set1_epi8(char(0x9F));
    // Sixteen starts at a time: the first and last letters of the run
    // compared at once, the rest only where both agree. The
    // byte after each is looked at too.
    while (i + std::max<qsizetype>(n - 1, 1) + 16 <= total) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        if (unsigned altos = unsigned(_mm_movemask_epi8(v))) {
            // Lead bytes: above every continuation byte, taken as signed.
            unsigned lideres = altos & unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, continuacion)));
            const __m128i siguiente = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 1));
            const __m128i limpios = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, c2), _mm_cmpeq_epi8(v, c3)),
                _mm_and_si128(_mm_cmpeq_epi8(v, f0), _mm_cmpeq_epi8(siguiente, x9f)));
            lideres &= ~unsigned(_mm_movemask_epi8(limpios));
            for (; lideres; lideres &= lideres - 1) {
                if (mirar(i + qCountTrailingZeroBits(lideres)))
                    return {};
            }
        }
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + n - 1));
        const __m128i iguales = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, bajaPrimera), vPrimera),
                                              _mm_cmpeq_epi8(_mm_or_si128(u, bajaUltima), vUltima));
        for (unsigned c = unsigned(_mm_movemask_epi8(iguales)); c; c &= c - 1) {
            if (const auto r = candidato(i + qCountTrailingZeroBits(c)))
                return *r;
        }
        i += 16;
    }
#endif
    for (; i < total; ++i) {
        if (p[i] >= 0xC0 && mirar(i))
            return {};
        if (i + n <= total && (letra(primera) ? (p[i] | 0x20) : p[i]) == primera) {
            if (const auto r = candidato(i))
                return *r;
        }
    }
    return {Veredicto::No, -1};
}
