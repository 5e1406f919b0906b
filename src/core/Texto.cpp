#include "core/Texto.h"

#include "core/InicioDeLineas.h"
#include "core/Procesador.h"

#include <QStringDecoder>
#include <QtEndian>
#include <QtAlgorithms>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

std::optional<QString> Texto::utf8Estricto(const QByteArray &bytes)
{
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = decodificador.decode(bytes);
    if (decodificador.hasError())
        return std::nullopt;
    return texto;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)

// Many bytes at a time, after Keiser and Lemire's lookup method: every byte
// is judged with the one before it through three tables of 16 entries
// indexed by their halves, and the third and fourth bytes of a long
// character against the bytes two and three places back. The blocks start on
// a character, after `previo` (ASCII, the end of a character, or none); one
// cut by the end of the last block is not judged, its rest lies beyond.
// Every block goes through the whole check, ASCII or not: skipping ASCII
// blocks costs more in mispredicted branches, in text with an accent every
// few words, than the check it saves.
//
// What can be wrong with a pair of bytes: the tables give, for the first
// byte's high and low half and the second's high half, the faults each
// allows; a fault in all three is a fault of the pair.
constexpr char corto = 1 << 0;       // a lead or ASCII where a continuation must be
constexpr char largo = 1 << 1;       // a continuation after ASCII
constexpr char largo3 = 1 << 2;      // E0 80..9F: overlong
constexpr char grande = 1 << 3;      // past U+10FFFF
constexpr char mitad = 1 << 4;       // ED A0..BF: a surrogate
constexpr char largo2 = 1 << 5;      // C0, C1: overlong
constexpr char grande1000 = 1 << 6;  // F5.. 80..8F, and F0 80..8F overlong
constexpr char dos = char(1 << 7);   // two continuations running
constexpr char arrastre = corto | largo | dos;
alignas(16) constexpr char kAltoPrimero[16] = {
    largo, largo, largo, largo, largo, largo, largo, largo, dos, dos, dos, dos, corto | largo2, corto,
    corto | largo3 | mitad, corto | grande | grande1000};
alignas(16) constexpr char kBajoPrimero[16] = {
    arrastre | largo3 | largo2 | grande1000, arrastre | largo2, arrastre, arrastre, arrastre | grande,
    arrastre | grande | grande1000, arrastre | grande | grande1000, arrastre | grande | grande1000,
    arrastre | grande | grande1000, arrastre | grande | grande1000, arrastre | grande | grande1000,
    arrastre | grande | grande1000, arrastre | grande | grande1000, arrastre | grande | grande1000 | mitad,
    arrastre | grande | grande1000, arrastre | grande | grande1000};
constexpr char c1000 = largo | largo2 | dos | largo3 | grande1000;
constexpr char c1001 = largo | largo2 | dos | largo3 | grande;
constexpr char c101 = largo | largo2 | dos | mitad | grande;
alignas(16) constexpr char kAltoSegundo[16] = {
    corto, corto, corto, corto, corto, corto, corto, corto, c1000, c1001, c101, c101, corto, corto, corto, corto};

// 32 bytes at a time. With `Contar`, the places where `marca` follows a line
// feed are added to `lineas` on the way, `previo` being the byte before the
// first block.
template<bool Contar>
__attribute__((target("avx2,popcnt"))) bool bloquesUtf8Avx2(const unsigned char *p, qsizetype bloques,
                                                            unsigned char previo, char marca, qint64 &lineas)
{
    const __m256i altoPrimero = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kAltoPrimero)));
    const __m256i bajoPrimero = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kBajoPrimero)));
    const __m256i altoSegundo = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kAltoSegundo)));
    const __m256i mitadBaja = _mm256_set1_epi8(0x0F);
    const __m256i salto = _mm256_set1_epi8('\n');
    const __m256i buscada = _mm256_set1_epi8(marca);
    __m256i error = _mm256_setzero_si256();
    __m256i antes = _mm256_insert_epi8(_mm256_setzero_si256(), char(previo), 31);
    qint64 cuenta = 0;
    for (qsizetype b = 0; b < bloques; ++b, p += 32) {
        const __m256i ahora = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        // The bytes one, two and three places back, across the previous block.
        const __m256i cruce = _mm256_permute2x128_si256(antes, ahora, 0x21);
        const __m256i atras1 = _mm256_alignr_epi8(ahora, cruce, 15);
        const __m256i atras2 = _mm256_alignr_epi8(ahora, cruce, 14);
        const __m256i atras3 = _mm256_alignr_epi8(ahora, cruce, 13);
        const __m256i a = _mm256_shuffle_epi8(altoPrimero, _mm256_and_si256(_mm256_srli_epi16(atras1, 4), mitadBaja));
        const __m256i c = _mm256_shuffle_epi8(bajoPrimero, _mm256_and_si256(atras1, mitadBaja));
        const __m256i d = _mm256_shuffle_epi8(altoSegundo, _mm256_and_si256(_mm256_srli_epi16(ahora, 4), mitadBaja));
        const __m256i casos = _mm256_and_si256(_mm256_and_si256(a, c), d);
        // A continuation after a continuation is right only where a lead of
        // three bytes lies two back or one of four lies three back.
        const __m256i tercero = _mm256_subs_epu8(atras2, _mm256_set1_epi8(char(0xE0 - 0x80)));
        const __m256i cuarto = _mm256_subs_epu8(atras3, _mm256_set1_epi8(char(0xF0 - 0x80)));
        const __m256i debe = _mm256_and_si256(_mm256_or_si256(tercero, cuarto), _mm256_set1_epi8(char(0x80)));
        error = _mm256_or_si256(error, _mm256_xor_si256(debe, casos));
        if constexpr (Contar) {
            const __m256i hay = _mm256_and_si256(_mm256_cmpeq_epi8(ahora, buscada), _mm256_cmpeq_epi8(atras1, salto));
            cuenta += __builtin_popcount(unsigned(_mm256_movemask_epi8(hay)));
        }
        antes = ahora;
    }
    lineas += cuenta;
    return _mm256_testz_si256(error, error);
}

// The same 64 bytes at a time. Broadcast and shift in their masked forms,
// all lanes kept: this compiler's unmasked ones warn of a value they leave
// undefined on purpose.
template<bool Contar>
__attribute__((target("avx512f,avx512bw,popcnt"))) bool bloquesUtf8Avx512(const unsigned char *p, qsizetype bloques,
                                                                          unsigned char previo, char marca,
                                                                          qint64 &lineas)
{
    const __m512i altoPrimero = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i *>(kAltoPrimero)));
    const __m512i bajoPrimero = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i *>(kBajoPrimero)));
    const __m512i altoSegundo = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i *>(kAltoSegundo)));
    const __m512i mitadBaja = _mm512_set1_epi8(0x0F);
    const __m512i salto = _mm512_set1_epi8('\n');
    const __m512i buscada = _mm512_set1_epi8(marca);
    __m512i error = _mm512_setzero_si512();
    __m512i antes = _mm512_maskz_set1_epi8(__mmask64(1) << 63, char(previo));
    qint64 cuenta = 0;
    for (qsizetype b = 0; b < bloques; ++b, p += 64) {
        const __m512i ahora = _mm512_loadu_si512(p);
        // Each 16 bytes of the block after the 16 before them (the last of
        // the previous block first), for the bytes one, two and three back.
        const __m512i cruce = _mm512_maskz_alignr_epi64(0xFF, ahora, antes, 6);
        const __m512i atras1 = _mm512_alignr_epi8(ahora, cruce, 15);
        const __m512i atras2 = _mm512_alignr_epi8(ahora, cruce, 14);
        const __m512i atras3 = _mm512_alignr_epi8(ahora, cruce, 13);
        const __m512i a = _mm512_shuffle_epi8(altoPrimero, _mm512_and_si512(_mm512_srli_epi16(atras1, 4), mitadBaja));
        const __m512i c = _mm512_shuffle_epi8(bajoPrimero, _mm512_and_si512(atras1, mitadBaja));
        const __m512i d = _mm512_shuffle_epi8(altoSegundo, _mm512_and_si512(_mm512_srli_epi16(ahora, 4), mitadBaja));
        const __m512i casos = _mm512_and_si512(_mm512_and_si512(a, c), d);
        const __m512i tercero = _mm512_subs_epu8(atras2, _mm512_set1_epi8(char(0xE0 - 0x80)));
        const __m512i cuarto = _mm512_subs_epu8(atras3, _mm512_set1_epi8(char(0xF0 - 0x80)));
        const __m512i debe = _mm512_and_si512(_mm512_or_si512(tercero, cuarto), _mm512_set1_epi8(char(0x80)));
        error = _mm512_or_si512(error, _mm512_xor_si512(debe, casos));
        if constexpr (Contar)
            cuenta += __builtin_popcountll(_mm512_cmpeq_epi8_mask(ahora, buscada) & _mm512_cmpeq_epi8_mask(atras1, salto));
        antes = ahora;
    }
    lineas += cuenta;
    return _mm512_test_epi8_mask(error, error) == 0;
}

// The width of the blocks this processor checks at once; none without.
qsizetype anchoDeBloque()
{
    return Procesador::conAvx512() ? 64 : Procesador::conAvx2() ? 32 : 0;
}

template<bool Contar>
bool bloquesUtf8(const unsigned char *p, qsizetype bloques, unsigned char previo, char marca, qint64 &lineas)
{
    return Procesador::conAvx512() ? bloquesUtf8Avx512<Contar>(p, bloques, previo, marca, lineas)
                                   : bloquesUtf8Avx2<Contar>(p, bloques, previo, marca, lineas);
}

#else

qsizetype anchoDeBloque()
{
    return 0;
}

template<bool Contar>
bool bloquesUtf8(const unsigned char *, qsizetype, unsigned char, char, qint64 &)
{
    return true;
}

#endif

bool continuacion(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

// Where the byte-by-byte check goes on after blocks that end at `hasta`: at
// the start of their last character, which may go on after them and is
// judged again with what follows.
const unsigned char *Texto::ValidadorUtf8::trasBloques(const unsigned char *hasta) const
{
    const unsigned char *q = hasta;
    for (int k = 0; k < 3 && continuacion(q[-1]); ++k)
        --q;
    return q[-1] >= 0xC0 ? q - 1 : hasta;
}

// Long pieces go a block at a time where the processor can, from the first
// character that starts in the piece up to the start of the last one in the
// blocks, where `p` is left for the byte-by-byte check to go on.
bool Texto::ValidadorUtf8::porBloques(const unsigned char *&p, const unsigned char *fin)
{
    const qsizetype ancho = anchoDeBloque();
    if (ancho == 0)
        return true;
    // The character begun in the last piece first: the blocks start on one.
    for (; faltan > 0 && p < fin; --faltan, ++p) {
        if (*p < minimo || *p > maximo) {
            roto = true;
            return false;
        }
        minimo = 0x80;
        maximo = 0xBF;
    }
    const qsizetype bloques = (fin - p) / ancho;
    if (bloques == 0)
        return true;
    qint64 nada = 0;
    if (!bloquesUtf8<false>(p, bloques, 0, 0, nada)) {
        roto = true;
        return false;
    }
    p = trasBloques(p + bloques * ancho);
    return true;
}

bool Texto::ValidadorUtf8::anadir(const char *bytes, qsizetype n, InicioDeLineas &lineas)
{
    if (roto)
        return false;
    const char *p = bytes;
    const char *const fin = bytes + n;
    // One byte at a time up to where both go by blocks: the character begun
    // in the last piece ended, the first bytes of the text counted.
    while (p < fin && (faltan > 0 || !lineas.pasadoElInicio())) {
        lineas.anadir(p, 1);
        if (!anadir(p++, 1))
            return false;
    }
    const qsizetype ancho = anchoDeBloque();
    const qsizetype bloques = ancho > 0 ? (fin - p) / ancho : 0;
    if (bloques == 0) {
        lineas.anadir(p, fin - p);
        return anadir(p, fin - p);
    }
    const auto *desde = reinterpret_cast<const unsigned char *>(p);
    qint64 cuenta = 0;
    if (!bloquesUtf8<true>(desde, bloques, static_cast<unsigned char>(lineas.ultimo()), lineas.buscada(), cuenta)) {
        roto = true;
        return false;
    }
    const char *const hasta = p + bloques * ancho;
    lineas.anadirContados(p, hasta - p, cuenta);
    lineas.anadir(hasta, fin - hasta);
    const char *sigue = reinterpret_cast<const char *>(trasBloques(reinterpret_cast<const unsigned char *>(hasta)));
    return anadir(sigue, fin - sigue);
}

bool Texto::ValidadorUtf8::anadir(const char *bytes, qsizetype n)
{
    if (roto)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const fin = p + n;
    if (n >= 64 && !porBloques(p, fin))
        return false;
    while (p < fin) {
        if (faltan == 0) {
            // Text is mostly ASCII: 32 bytes at a time while it is, then
            // straight to the first byte that is not, so that a text with an
            // accent every line is not walked a byte at a time up to each.
            while (fin - p >= 32) {
                quint64 ocho[4];
                std::memcpy(ocho, p, 32);
                if ((ocho[0] | ocho[1] | ocho[2] | ocho[3]) & 0x8080808080808080ULL)
                    break;
                p += 32;
            }
            while (fin - p >= 8) {
                const quint64 altos = qFromLittleEndian<quint64>(p) & 0x8080808080808080ULL;
                if (altos) {
                    p += qCountTrailingZeroBits(altos) / 8;
                    break;
                }
                p += 8;
            }
            if (p == fin)
                break;
            const unsigned char c = *p++;
            if (c < 0x80)
                continue;
            // A whole accented letter of two bytes, or a character of three
            // outside the ranges below, at once: the common case of text.
            if (c >= 0xC2 && c <= 0xDF && p < fin && (*p & 0xC0) == 0x80) {
                ++p;
                continue;
            }
            if (c >= 0xE1 && c <= 0xEF && c != 0xED && fin - p >= 2 && (p[0] & 0xC0) == 0x80 && (p[1] & 0xC0) == 0x80) {
                p += 2;
                continue;
            }
            // The ranges of the second byte rule out overlong forms,
            // surrogates and code points past U+10FFFF, as the decoder does.
            minimo = 0x80;
            maximo = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                faltan = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                faltan = 2;
                if (c == 0xE0)
                    minimo = 0xA0;
                else if (c == 0xED)
                    maximo = 0x9F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                faltan = 3;
                if (c == 0xF0)
                    minimo = 0x90;
                else if (c == 0xF4)
                    maximo = 0x8F;
            } else {
                roto = true;
                return false;
            }
            continue;
        }
        const unsigned char c = *p++;
        if (c < minimo || c > maximo) {
            roto = true;
            return false;
        }
        minimo = 0x80;
        maximo = 0xBF;
        --faltan;
    }
    return true;
}

QString Texto::citarShell(const QString &texto)
{
    QString citado = texto;
    citado.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + citado + QLatin1Char('\'');
}

QString Texto::celdaSinFormula(const QString &valor)
{
    if (valor.isEmpty())
        return valor;
    const QChar primera = valor.front();
    // A spreadsheet runs a cell that starts with one of these as a formula
    // (or a command): the apostrophe makes it text there.
    if (primera == QLatin1Char('=') || primera == QLatin1Char('@'))
        return QLatin1Char('\'') + valor;
    static const QString kQuizas = QStringLiteral("+-\t\r");
    if (!kQuizas.contains(primera))
        return valor;
    // A phone number or a negative amount is only worked out, never run:
    // with nothing but these it cannot call anything.
    static const QString kDeNumero = QStringLiteral(" \t+-.()/");
    for (const QChar c : valor) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !kDeNumero.contains(c))
            return QLatin1Char('\'') + valor;
    }
    return valor;
}

QString Texto::campoCSV(const QString &dato, bool exacto)
{
    const QString valor = exacto ? dato : celdaSinFormula(dato);
    for (QChar c : valor) {
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            QString citado = valor;
            citado.replace(QLatin1Char('"'), QLatin1String("\"\""));
            return QLatin1Char('"') + citado + QLatin1Char('"');
        }
    }
    return valor;
}

QList<QStringList> Texto::registrosCSV(QStringView texto, QChar separador)
{
    QList<QStringList> registros;
    QStringList campos;
    porCamposCSV(
        texto, separador.unicode(),
        [&campos](QStringView crudo, bool citado) {
            QString valor = crudo.toString();
            if (citado)
                valor.replace(QLatin1String("\"\""), QLatin1String("\""));
            campos.append(std::move(valor));
        },
        [&] { registros.append(std::exchange(campos, {})); });
    return registros;
}

int Texto::caracteres(const QString &texto)
{
    if (texto.isEmpty())
        return 0;
    QTextBoundaryFinder limites(QTextBoundaryFinder::Grapheme, texto);
    int n = 0;
    while (limites.toNextBoundary() != -1)
        ++n;
    return n;
}

int Texto::coste(char32_t c)
{
    if (c < 0x300)
        return 1;
    if (c >= 0x10000 || (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x3030 && c <= 0x303D) || c == 0x3297 || c == 0x3299)
        return kCosteEmoji;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        return 1;
    }
}

qsizetype Texto::hastaCoste(QStringView texto, qsizetype desde, qsizetype presupuesto)
{
    qsizetype i = desde;
    qsizetype gastado = 0;
    while (i < texto.size()) {
        char32_t c = texto[i].unicode();
        qsizetype largo = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(texto[i], texto[i + 1]);
            largo = 2;
        }
        gastado += coste(c);
        if (gastado > presupuesto)
            break;
        i += largo;
    }
    return i;
}

namespace {

// How many code units of `texto` the first `n` characters take.
qsizetype largoCortado(QStringView texto, int n)
{
    if (n <= 0)
        return 0;
    if (texto.size() <= n)
        return texto.size(); // n code units never hold more than n characters
    const QChar *u = texto.data();
    const qsizetype largo = texto.size();
    // The boundary finder takes the whole text, for every hit a search
    // shows. It can be spared the rest of a text without the scripts whose
    // syllables it works out (Indic, Thai, Tibetan, Myanmar, Khmer), where
    // a boundary follows from the characters before it alone.
    const bool silabas = std::any_of(u, u + largo, [](QChar c) {
        const char16_t v = c.unicode();
        return (v >= 0x0900 && v < 0x1100) || (v >= 0x1780 && v < 0x1800) || (v >= 0x19E0 && v < 0x1A00)
               || (v >= 0xA9E0 && v < 0xAA80);
    });
    qsizetype desde = 0;   // a boundary, with `desde` characters before it
    if (!silabas) {
        // Below U+0300 no character joins another (no mark, joiner, flag
        // half or Hangul part), save a CR before a LF: between two of them
        // lies a boundary whatever came before.
        auto suelto = [u](qsizetype i) { return u[i].unicode() < 0x300; };
        while (desde < n && suelto(desde) && suelto(desde + 1)
               && !(u[desde] == QLatin1Char('\r') && u[desde + 1] == QLatin1Char('\n')))
            ++desde;
        if (desde == n)
            return n;
    }
    // From there, a stretch that likely holds the characters still wanted:
    // a boundary the finder gives before its end is one it gives in the
    // whole text, as it looks no further than the next character; at the
    // end of the stretch it may not be. Otherwise the whole rest.
    const int faltan = n - int(desde);
    qsizetype tramo = silabas ? largo : std::min(largo - desde, 4 * qsizetype(faltan) + 64);
    for (;; tramo = largo - desde) {
        QTextBoundaryFinder limites(QTextBoundaryFinder::Grapheme, u + desde, tramo);
        qsizetype fin = 0;
        int i = 0;
        for (; i < faltan; ++i) {
            fin = limites.toNextBoundary();
            if (fin < 0)
                break;
        }
        const bool hastaElFinal = desde + tramo == largo;
        if (i == faltan && (fin < tramo || hastaElFinal))
            return desde + fin;
        if (hastaElFinal)
            return largo;
    }
}

} // namespace

QString Texto::cortar(const QString &texto, int n)
{
    return texto.left(largoCortado(texto, n));
}

QString Texto::cortar(QStringView texto, int n)
{
    return texto.first(largoCortado(texto, n)).toString();
}

Texto::Busqueda::Busqueda(const QString &c)
    : consulta(c.normalized(QString::NormalizationForm_C))
{
}

bool Texto::Busqueda::esta(const QString &texto) const
{
    if (consulta.isEmpty())
        return false;
    // Most text is already composed, and then normalising shares the data.
    const QString compuesto = texto.normalized(QString::NormalizationForm_C);
    return compuesto.contains(consulta, Qt::CaseInsensitive);
}

bool Texto::Busqueda::esta(QStringView texto) const
{
    return esta(QString::fromRawData(texto.data(), texto.size()));
}

QList<Texto::Tramo> Texto::Busqueda::tramos(const QString &texto) const
{
    QList<Tramo> r;
    if (consulta.isEmpty() || texto.isEmpty())
        return r;
    const QString compuesto = texto.normalized(QString::NormalizationForm_C);
    if (compuesto == texto) {
        for (qsizetype i = texto.indexOf(consulta, 0, Qt::CaseInsensitive); i >= 0;
             i = texto.indexOf(consulta, i + consulta.size(), Qt::CaseInsensitive))
            r.append({int(i), int(consulta.size())});
        return r;
    }
    // The composed text is built one character (grapheme) at a time, keeping
    // where each one started in the text as given, so that a match found in
    // the composed form is marked over the right letters.
    QString hecho;
    QList<int> origen;  // for each unit of `hecho`, the start of its character in `texto`
    QList<int> finDe;   // for each unit of `hecho`, the end of its character in `texto`
    QTextBoundaryFinder limites(QTextBoundaryFinder::Grapheme, texto);
    int desde = 0;
    for (qsizetype hasta = limites.toNextBoundary(); hasta >= 0; hasta = limites.toNextBoundary()) {
        const QString c = texto.mid(desde, hasta - desde).normalized(QString::NormalizationForm_C);
        for (int k = 0; k < c.size(); ++k) {
            origen.append(desde);
            finDe.append(int(hasta));
        }
        hecho += c;
        desde = int(hasta);
    }
    for (qsizetype i = hecho.indexOf(consulta, 0, Qt::CaseInsensitive); i >= 0;
         i = hecho.indexOf(consulta, i + consulta.size(), Qt::CaseInsensitive)) {
        const int inicio = origen.at(i);
        const int fin = finDe.at(i + consulta.size() - 1);
        if (!r.isEmpty() && inicio < r.last().inicio + r.last().largo)
            continue; // two matches inside one character mark it once
        r.append({inicio, fin - inicio});
    }
    return r;
}
