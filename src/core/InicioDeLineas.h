#pragma once

#include <QtGlobal>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The lines of a text, fed a piece at a time, that begin with `marca`, as a
// reading of its lines would count them: a line begins at the start, after
// each LF, and after a byte order mark that opens the text. Empty lines and a final CR
// change nothing here, since neither can begin with the mark.
class InicioDeLineas
{
public:
    explicit InicioDeLineas(char marca) : marca(marca) {}

    void anadir(const char *p, qsizetype n)
    {
        // The first bytes one by one: the mark may follow a byte order mark.
        for (; n > 0 && leidos < 4; ++p, --n, ++leidos) {
            const bool inicio = leidos == 0 || anterior == '\n' || (leidos == 3 && conMarcaDeOrden);
            cuenta += inicio && *p == marca;
            if (leidos < 3)
                conMarcaDeOrden = (leidos == 0 || conMarcaDeOrden) && *p == "\xEF\xBB\xBF"[leidos];
            anterior = *p;
        }
        if (n <= 0)
            return;
        // Counted apart from the members, which the bytes could alias.
        int aqui = anterior == '\n' && *p == marca;
        qsizetype i = 1;
#ifdef __SSE2__
        // Sixteen places at a time: each byte against the mark, the one
        // before it against a line feed. Each place adds its hits in a byte
        // of its own, summed before a byte could overflow, so that no branch
        // hangs on where the lines end.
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
        const char buscado = marca;
        for (; i < n; ++i)
            aqui += p[i - 1] == '\n' && p[i] == buscado;
        cuenta += aqui;
        anterior = p[n - 1];
        leidos += n;
    }

    int lineas() const { return cuenta; }

private:
    const char marca;
    qint64 leidos = 0;
    char anterior = 0;
    bool conMarcaDeOrden = false;
    int cuenta = 0;
};
