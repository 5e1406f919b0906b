#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

// Looks for a query in the UTF-8 bytes of a text, in one walk over them and
// without decoding them, and answers as Texto::Busqueda would over the
// decoded text (letter case aside, a letter precomposed or with its accent
// apart being one) whenever the bytes alone can tell. They can when the text
// is already in composed form and holds no character that folds into a
// letter of another script's range (a Kelvin sign is a "k"): everyday text.
// Otherwise the answer is "undecided" and the caller decodes. The bytes are
// taken for valid UTF-8: whether they are is the caller's to check.
class BusquedaEnBytes
{
public:
    explicit BusquedaEnBytes(const QString &consulta);

    enum class Veredicto { No, Si, Indeciso };
    struct Respuesta
    {
        Veredicto veredicto = Veredicto::Indeciso;
        // With Si, the byte where the first match starts.
        qsizetype donde = -1;
    };

    // Over text that starts at `bytes` (a byte order mark already left out).
    Respuesta buscar(QByteArrayView bytes) const;

    // Whether the bytes can ever decide: a query with no ASCII character to
    // look for, or with a line break (a match then spans lines), never can.
    bool util() const { return activa; }

    // Whether composing may change the character or join it to the one
    // before, or it folds into ASCII: where it stands the bytes alone do not
    // tell what the composed, folded text holds. False for every other
    // character, including all of ASCII.
    static bool cambiaAlComponer(char32_t c);

private:
    bool verificar(const char *inicio, const char *fin, const char *ancla, qsizetype &desde, bool &dudoso) const;

    bool activa = false;
    // The query's longest run of ASCII characters, case folded: what is
    // looked for in the bytes; the characters around it are compared after.
    QByteArray ancla;
    QList<char32_t> antes;   // folded, the one next to the run last
    QList<char32_t> despues; // folded, in order
};
