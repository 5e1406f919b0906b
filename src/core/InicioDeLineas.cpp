#include "core/InicioDeLineas.h"

#include "core/Procesador.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)

// 32 places at a time. Each place adds its hits in a byte of its own,
// summed before a byte could overflow, so that no branch hangs on where the
// lines end. Half the steps of the 16-byte form, over text the first search
// after a reading goes through whole.
__attribute__((target("avx2"))) int bloquesAvx2(const char *p, qsizetype n, char marca, qsizetype &i)
{
    const __m256i salto = _mm256_set1_epi8('\n');
    const __m256i buscada = _mm256_set1_epi8(marca);
    const __m256i cero = _mm256_setzero_si256();
    qint64 aqui = 0;
    while (i + 32 <= n) {
        __m256i porLugar = cero;
        for (int vueltas = 0; vueltas < 255 && i + 32 <= n; ++vueltas, i += 32) {
            const __m256i estos = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
            const __m256i previos = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i - 1));
            porLugar = _mm256_sub_epi8(porLugar,
                                       _mm256_and_si256(_mm256_cmpeq_epi8(estos, buscada), _mm256_cmpeq_epi8(previos, salto)));
        }
        const __m256i sumas = _mm256_sad_epu8(porLugar, cero);
        aqui += _mm256_extract_epi64(sumas, 0) + _mm256_extract_epi64(sumas, 1) + _mm256_extract_epi64(sumas, 2)
                + _mm256_extract_epi64(sumas, 3);
    }
    return int(aqui);
}

#endif

} // namespace

int InicioDeLineas::porBloques(const char *p, qsizetype n, char marca, qsizetype &i)
{
    int aqui = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (Procesador::conAvx2())
        aqui += bloquesAvx2(p, n, marca, i);
#endif
#ifdef __SSE2__
    // Sixteen places at a time, the same way.
    const __m128i salto = _mm_set1_epi8('\n');
    const __m128i buscada = _mm_set1_epi8(marca);
    const __m128i cero = _mm_setzero_si128();
    while (i + 16 <= n) {
        __m128i porLugar = cero;
        for (int vueltas = 0; vueltas < 255 && i + 16 <= n; ++vueltas, i += 16) {
            const __m128i estos = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128i previos = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i - 1));
            porLugar = _mm_sub_epi8(porLugar, _mm_and_si128(_mm_cmpeq_epi8(estos, buscada), _mm_cmpeq_epi8(previos, salto)));
        }
        const __m128i sumas = _mm_sad_epu8(porLugar, cero);
        aqui += _mm_cvtsi128_si32(sumas) + _mm_extract_epi16(sumas, 4);
    }
#endif
    return aqui;
}
