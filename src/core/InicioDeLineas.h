#pragma once

#include <QtGlobal>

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
        aqui += porBloques(p, n, marca, i);
        const char buscado = marca;
        for (; i < n; ++i)
            aqui += p[i - 1] == '\n' && p[i] == buscado;
        cuenta += aqui;
        anterior = p[n - 1];
        leidos += n;
    }

    int lineas() const { return cuenta; }

    // For a caller that goes through the bytes for more than this count
    // (the UTF-8 check): once past the text's first bytes, where a byte
    // order mark may lie, every place counts alike, and such a caller may
    // count them itself and give the bytes with what it found.
    bool pasadoElInicio() const { return leidos >= 4; }
    char ultimo() const { return anterior; }
    char buscada() const { return marca; }
    void anadirContados(const char *p, qsizetype n, qint64 lineas)
    {
        if (n <= 0)
            return;
        cuenta += int(lineas);
        anterior = p[n - 1];
        leidos += n;
    }

private:
    // The places from `i` on, a block at a time while whole blocks are left
    // (`i` left after the last), where `marca` follows a line feed: each
    // byte against the mark, the one before it against a line feed. At
    // least 1: the byte before `i` is read.
    static int porBloques(const char *p, qsizetype n, char marca, qsizetype &i);

    const char marca;
    qint64 leidos = 0;
    char anterior = 0;
    bool conMarcaDeOrden = false;
    int cuenta = 0;
};
