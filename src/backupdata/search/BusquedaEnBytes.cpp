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

// Characters are marked in this table up to here; none past it is a mark,
// has a canonical decomposition or folds into ASCII (the tests check it).
constexpr char32_t kHastaTabla = 0x30000;

// The characters after which the bytes no longer tell what the decoded,
// composed text holds: those that composing changes or may join to the one
// before (every mark that has a combining class, the second half of every
// canonical pair, the Hangul vowels and finals), and those that fold into
// ASCII (the long s is an "s"), first and last of each run. Written out
// from Qt's own tables (the tests work them out again and compare), where
// working them out at each start cost the first search of a process about
// a millisecond of looking up some 100,000 characters one by one.
constexpr std::pair<char32_t, char32_t> kRaros[] = {
    {0x17F, 0x17F}, {0x300, 0x34E}, {0x350, 0x36F}, {0x374, 0x374}, {0x37E, 0x37E}, {0x387, 0x387}, {0x483, 0x487},
    {0x591, 0x5BD}, {0x5BF, 0x5BF}, {0x5C1, 0x5C2}, {0x5C4, 0x5C5}, {0x5C7, 0x5C7}, {0x610, 0x61A}, {0x64B, 0x65F},
    {0x670, 0x670}, {0x6D6, 0x6DC}, {0x6DF, 0x6E4}, {0x6E7, 0x6E8}, {0x6EA, 0x6ED}, {0x711, 0x711}, {0x730, 0x74A},
    {0x7EB, 0x7F3}, {0x7FD, 0x7FD}, {0x816, 0x819}, {0x81B, 0x823}, {0x825, 0x827}, {0x829, 0x82D}, {0x859, 0x85B},
    {0x898, 0x89F}, {0x8CA, 0x8E1}, {0x8E3, 0x8FF}, {0x93C, 0x93C}, {0x94D, 0x94D}, {0x951, 0x954}, {0x958, 0x95F},
    {0x9BC, 0x9BC}, {0x9BE, 0x9BE}, {0x9CD, 0x9CD}, {0x9D7, 0x9D7}, {0x9DC, 0x9DD}, {0x9DF, 0x9DF}, {0x9FE, 0x9FE},
    {0xA33, 0xA33}, {0xA36, 0xA36}, {0xA3C, 0xA3C}, {0xA4D, 0xA4D}, {0xA59, 0xA5B}, {0xA5E, 0xA5E}, {0xABC, 0xABC},
    {0xACD, 0xACD}, {0xB3C, 0xB3C}, {0xB3E, 0xB3E}, {0xB4D, 0xB4D}, {0xB56, 0xB57}, {0xB5C, 0xB5D}, {0xBBE, 0xBBE},
    {0xBCD, 0xBCD}, {0xBD7, 0xBD7}, {0xC3C, 0xC3C}, {0xC4D, 0xC4D}, {0xC55, 0xC56}, {0xCBC, 0xCBC}, {0xCC2, 0xCC2},
    {0xCCD, 0xCCD}, {0xCD5, 0xCD6}, {0xD3B, 0xD3C}, {0xD3E, 0xD3E}, {0xD4D, 0xD4D}, {0xD57, 0xD57}, {0xDCA, 0xDCA},
    {0xDCF, 0xDCF}, {0xDDF, 0xDDF}, {0xE38, 0xE3A}, {0xE48, 0xE4B}, {0xEB8, 0xEBA}, {0xEC8, 0xECB}, {0xF18, 0xF19},
    {0xF35, 0xF35}, {0xF37, 0xF37}, {0xF39, 0xF39}, {0xF43, 0xF43}, {0xF4D, 0xF4D}, {0xF52, 0xF52}, {0xF57, 0xF57},
    {0xF5C, 0xF5C}, {0xF69, 0xF69}, {0xF71, 0xF76}, {0xF78, 0xF78}, {0xF7A, 0xF7D}, {0xF80, 0xF84}, {0xF86, 0xF87},
    {0xF93, 0xF93}, {0xF9D, 0xF9D}, {0xFA2, 0xFA2}, {0xFA7, 0xFA7}, {0xFAC, 0xFAC}, {0xFB5, 0xFB5}, {0xFB7, 0xFB7},
    {0xFB9, 0xFB9}, {0xFC6, 0xFC6}, {0x102E, 0x102E}, {0x1037, 0x1037}, {0x1039, 0x103A}, {0x108D, 0x108D},
    {0x1161, 0x1175}, {0x11A8, 0x11C2}, {0x135D, 0x135F}, {0x1714, 0x1715}, {0x1734, 0x1734}, {0x17D2, 0x17D2},
    {0x17DD, 0x17DD}, {0x18A9, 0x18A9}, {0x1939, 0x193B}, {0x1A17, 0x1A18}, {0x1A60, 0x1A60}, {0x1A75, 0x1A7C},
    {0x1A7F, 0x1A7F}, {0x1AB0, 0x1ABD}, {0x1ABF, 0x1ACE}, {0x1B34, 0x1B35}, {0x1B44, 0x1B44}, {0x1B6B, 0x1B73},
    {0x1BAA, 0x1BAB}, {0x1BE6, 0x1BE6}, {0x1BF2, 0x1BF3}, {0x1C37, 0x1C37}, {0x1CD0, 0x1CD2}, {0x1CD4, 0x1CE0},
    {0x1CE2, 0x1CE8}, {0x1CED, 0x1CED}, {0x1CF4, 0x1CF4}, {0x1CF8, 0x1CF9}, {0x1DC0, 0x1DFF}, {0x1F71, 0x1F71},
    {0x1F73, 0x1F73}, {0x1F75, 0x1F75}, {0x1F77, 0x1F77}, {0x1F79, 0x1F79}, {0x1F7B, 0x1F7B}, {0x1F7D, 0x1F7D},
    {0x1FBB, 0x1FBB}, {0x1FBE, 0x1FBE}, {0x1FC9, 0x1FC9}, {0x1FCB, 0x1FCB}, {0x1FD3, 0x1FD3}, {0x1FDB, 0x1FDB},
    {0x1FE3, 0x1FE3}, {0x1FEB, 0x1FEB}, {0x1FEE, 0x1FEF}, {0x1FF9, 0x1FF9}, {0x1FFB, 0x1FFB}, {0x1FFD, 0x1FFD},
    {0x2000, 0x2001}, {0x20D0, 0x20DC}, {0x20E1, 0x20E1}, {0x20E5, 0x20F0}, {0x2126, 0x2126}, {0x212A, 0x212B},
    {0x2329, 0x232A}, {0x2ADC, 0x2ADC}, {0x2CEF, 0x2CF1}, {0x2D7F, 0x2D7F}, {0x2DE0, 0x2DFF}, {0x302A, 0x302F},
    {0x3099, 0x309A}, {0xA66F, 0xA66F}, {0xA674, 0xA67D}, {0xA69E, 0xA69F}, {0xA6F0, 0xA6F1}, {0xA806, 0xA806},
    {0xA82C, 0xA82C}, {0xA8C4, 0xA8C4}, {0xA8E0, 0xA8F1}, {0xA92B, 0xA92D}, {0xA953, 0xA953}, {0xA9B3, 0xA9B3},
    {0xA9C0, 0xA9C0}, {0xAAB0, 0xAAB0}, {0xAAB2, 0xAAB4}, {0xAAB7, 0xAAB8}, {0xAABE, 0xAABF}, {0xAAC1, 0xAAC1},
    {0xAAF6, 0xAAF6}, {0xABED, 0xABED}, {0xF900, 0xFA0D}, {0xFA10, 0xFA10}, {0xFA12, 0xFA12}, {0xFA15, 0xFA1E},
    {0xFA20, 0xFA20}, {0xFA22, 0xFA22}, {0xFA25, 0xFA26}, {0xFA2A, 0xFA6D}, {0xFA70, 0xFAD9}, {0xFB1D, 0xFB1F},
    {0xFB2A, 0xFB36}, {0xFB38, 0xFB3C}, {0xFB3E, 0xFB3E}, {0xFB40, 0xFB41}, {0xFB43, 0xFB44}, {0xFB46, 0xFB4E},
    {0xFE20, 0xFE2F}, {0x101FD, 0x101FD}, {0x102E0, 0x102E0}, {0x10376, 0x1037A}, {0x10A0D, 0x10A0D},
    {0x10A0F, 0x10A0F}, {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F}, {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27},
    {0x10EAB, 0x10EAC}, {0x10F46, 0x10F50}, {0x10F82, 0x10F85}, {0x11046, 0x11046}, {0x11070, 0x11070},
    {0x1107F, 0x1107F}, {0x110B9, 0x110BA}, {0x11100, 0x11102}, {0x11127, 0x11127}, {0x11133, 0x11134},
    {0x11173, 0x11173}, {0x111C0, 0x111C0}, {0x111CA, 0x111CA}, {0x11235, 0x11236}, {0x112E9, 0x112EA},
    {0x1133B, 0x1133C}, {0x1133E, 0x1133E}, {0x1134D, 0x1134D}, {0x11357, 0x11357}, {0x11366, 0x1136C},
    {0x11370, 0x11374}, {0x11442, 0x11442}, {0x11446, 0x11446}, {0x1145E, 0x1145E}, {0x114B0, 0x114B0},
    {0x114BA, 0x114BA}, {0x114BD, 0x114BD}, {0x114C2, 0x114C3}, {0x115AF, 0x115AF}, {0x115BF, 0x115C0},
    {0x1163F, 0x1163F}, {0x116B6, 0x116B7}, {0x1172B, 0x1172B}, {0x11839, 0x1183A}, {0x11930, 0x11930},
    {0x1193D, 0x1193E}, {0x11943, 0x11943}, {0x119E0, 0x119E0}, {0x11A34, 0x11A34}, {0x11A47, 0x11A47},
    {0x11A99, 0x11A99}, {0x11C3F, 0x11C3F}, {0x11D42, 0x11D42}, {0x11D44, 0x11D45}, {0x11D97, 0x11D97},
    {0x16AF0, 0x16AF4}, {0x16B30, 0x16B36}, {0x16FF0, 0x16FF1}, {0x1BC9E, 0x1BC9E}, {0x1D15E, 0x1D169},
    {0x1D16D, 0x1D172}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD}, {0x1D1BB, 0x1D1C0},
    {0x1D242, 0x1D244}, {0x1E000, 0x1E006}, {0x1E008, 0x1E018}, {0x1E01B, 0x1E021}, {0x1E023, 0x1E024},
    {0x1E026, 0x1E02A}, {0x1E130, 0x1E136}, {0x1E2AE, 0x1E2AE}, {0x1E2EC, 0x1E2EF}, {0x1E8D0, 0x1E8D6},
    {0x1E944, 0x1E94A}, {0x2F800, 0x2FA1D}};
static_assert(std::ranges::all_of(kRaros, [](const auto &r) { return r.first >= 0x80 && r.first <= r.second && r.second < kHastaTabla; }));

// The same, as a bit a character, and by a character's first two bytes,
// where none of the characters they may begin is one of those (an accented
// Latin letter, most emoji): there the character need not be read at all.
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
        for (const auto &[desde, hasta] : kRaros) {
            for (char32_t cp = desde; cp <= hasta; ++cp)
                t.porCaracter[cp / 64] |= quint64(1) << (cp % 64);
        }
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
