/*
 * Computes SHA-256 in pieces and writes files that end in the hash of their own bytes. Each sum
 * settles at construction whether it runs on the x86 SHA instructions or on QCryptographicHash,
 * and keeps to that to its end. On the first path, whole 64-byte blocks go straight from the
 * caller's bytes into the state, and only an unfinished block is copied and kept for the next
 * piece. The file writer passes every piece to such a sum and to a QSaveFile, which replaces the
 * target only on commit.
 */
#include "core/Sha256.h"

#include "core/RutaSegura.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define BREZAL_SHA_X86 1
#endif

namespace {

#ifdef BREZAL_SHA_X86

// Aligned to 16 bytes because the rounds read it with an aligned load.
alignas(16) constexpr std::uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

bool tieneInstrucciones()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // Both bits are taken from `c` before the next query overwrites it.
    const bool ssse3 = c & (1u << 9);
    const bool sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & (1u << 29));
}

// The 64-byte blocks at `p`, `bloques` of them, into `estado` (the eight
// words A to H).
__attribute__((target("sha,sse4.1,ssse3"))) void bloques(std::uint32_t estado[8], const unsigned char *p, std::size_t bloques)
{
    // The instructions keep the words as ABEF and CDGH.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(estado)), 0xB1);
    __m128i estado1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(estado + 4)), 0x1B);
    // Words are named from the highest lane down: `tmp` holds CDAB and `estado1` EFGH, so joining
    // their halves gives ABEF here and CDGH below.
    __m128i estado0 = _mm_alignr_epi8(tmp, estado1, 8);
    estado1 = _mm_blend_epi16(estado1, tmp, 0xF0);
    // Reverses the bytes of each word, since SHA-256 reads its words big-endian.
    const __m128i orden = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    for (; bloques > 0; --bloques, p += 64) {
        const __m128i antes0 = estado0;
        const __m128i antes1 = estado1;
        __m128i w[4];
        // Each turn does four rounds. `w` is a ring of the last 16 words: at i = 4, w[0] holds
        // words 0 to 3 and is overwritten with 16 to 19.
        for (int i = 0; i < 16; ++i) {
            __m128i &actual = w[i % 4];
            if (i < 4) {
                actual = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i)), orden);
            } else {
                // actual holds the words i-4, then come i-3, i-2 and i-1.
                const __m128i &menos3 = w[(i + 1) % 4];
                const __m128i &menos2 = w[(i + 2) % 4];
                const __m128i &menos1 = w[(i + 3) % 4];
                actual = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(actual, menos3), _mm_alignr_epi8(menos1, menos2, 4)), menos1);
            }
            __m128i m = _mm_add_epi32(actual, _mm_load_si128(reinterpret_cast<const __m128i *>(kK + 4 * i)));
            // Two rounds use the low two words of `m` and yield the new ABEF, while the old ABEF
            // becomes CDGH. The two variables thus swap roles, and the second call, fed the high
            // words, swaps them back.
            estado1 = _mm_sha256rnds2_epu32(estado1, estado0, m);
            m = _mm_shuffle_epi32(m, 0x0E);
            estado0 = _mm_sha256rnds2_epu32(estado0, estado1, m);
        }
        estado0 = _mm_add_epi32(estado0, antes0);
        estado1 = _mm_add_epi32(estado1, antes1);
    }
    tmp = _mm_shuffle_epi32(estado0, 0x1B);
    estado1 = _mm_shuffle_epi32(estado1, 0xB1);
    estado0 = _mm_blend_epi16(tmp, estado1, 0xF0);
    estado1 = _mm_alignr_epi8(estado1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(estado), estado0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(estado + 4), estado1);
}

#endif

} // namespace

bool Sha256::conInstrucciones()
{
#ifdef BREZAL_SHA_X86
    // The processor is asked once; later sums reuse the answer.
    static const bool tiene = tieneInstrucciones();
    return tiene;
#else
    return false;
#endif
}

QByteArray Sha256::de(QByteArrayView bytes)
{
    Suma suma;
    suma.anadir(bytes);
    return suma.fin();
}

Sha256::Suma::Suma() : estado{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
    if (!conInstrucciones())
        qt.emplace(QCryptographicHash::Sha256);
}

void Sha256::Suma::anadir(QByteArrayView bytes)
{
    if (qt) {
        qt->addData(bytes);
        return;
    }
#ifdef BREZAL_SHA_X86
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t n = std::size_t(bytes.size());
    // Taken before `largo` grows. With 100 bytes given, 36 are waiting: another 100 fill the block
    // with 28, hash 64 directly and leave 8.
    std::size_t enBloque = std::size_t(largo % 64);
    largo += n;
    if (enBloque > 0) {
        const std::size_t caben = std::min(n, 64 - enBloque);
        std::memcpy(bloque + enBloque, p, caben);
        p += caben;
        n -= caben;
        enBloque += caben;
        // Still short of a block: going on would copy over the start of `bloque`.
        if (enBloque < 64)
            return;
        bloques(estado, bloque, 1);
    }
    bloques(estado, p, n / 64);
    if (n % 64 > 0)
        std::memcpy(bloque, p + n - n % 64, n % 64);
#endif
}

QByteArray Sha256::Suma::fin()
{
    if (qt)
        return qt->result();
    QByteArray r(32, Qt::Uninitialized);
#ifdef BREZAL_SHA_X86
    // The last bytes, the 0x80 that closes them and the length in bits, in
    // one block or two.
    unsigned char cola[128] = {};
    const std::size_t resto = std::size_t(largo % 64);
    std::memcpy(cola, bloque, resto);
    cola[resto] = 0x80;
    // The 0x80 and the length need 9 bytes: 55 left over still fit in one block, 56 need two.
    const std::size_t largoCola = resto < 56 ? 64 : 128;
    const std::uint64_t bits = largo * 8;
    for (int i = 0; i < 8; ++i)
        cola[largoCola - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    bloques(estado, cola, largoCola / 64);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = char(estado[i] >> (24 - 8 * j));
    }
#endif
    return r;
}

QByteArray Sha256::deQt(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

bool Sha256::FicheroConHuella::abrir()
{
    return RutaSegura::reemplazable(f.fileName()) && f.open(QIODevice::WriteOnly);
}

void Sha256::FicheroConHuella::poner(const void *datos, qsizetype n)
{
    const QByteArrayView v(static_cast<const char *>(datos), n);
    suma.anadir(v);
    // After one failed write nothing more is written, and terminar() cannot succeed.
    escrito = escrito && f.write(v.data(), n) == n;
}

bool Sha256::FicheroConHuella::terminar()
{
    const QByteArray huella = suma.fin();
    // The hash bypasses poner(), so it does not count itself. Commit comes last, and any earlier
    // failure skips it.
    return escrito && f.write(huella) == huella.size() && f.commit();
}
