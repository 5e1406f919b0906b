#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <type_traits>

class InicioDeLineas;

namespace Texto {

// The bytes as UTF-8, or nothing when they are not valid UTF-8.
std::optional<QString> utf8Estricto(const QByteArray &bytes);

// Tells whether bytes given a piece at a time are, together, what
// utf8Estricto accepts, without decoding them: a character may be split
// between two pieces. Fed nothing, it holds; fed bytes that cannot be UTF-8,
// it says no from then on.
class ValidadorUtf8
{
public:
    // False once the bytes so far cannot be UTF-8.
    bool anadir(const char *bytes, qsizetype n);
    // The same, the bytes also given to `lineas` (fed every byte before
    // them, and nothing else), in one pass over them while they are in the
    // processor's cache: a chat read whole is checked and its messages
    // counted at once. Once it says no, `lineas` may not have seen them all.
    bool anadir(const char *bytes, qsizetype n, InicioDeLineas &lineas);
    // The bytes fed were valid UTF-8 and ended with a whole character.
    bool valido() const { return !roto && faltan == 0; }

private:
    bool porBloques(const unsigned char *&p, const unsigned char *fin);
    const unsigned char *trasBloques(const unsigned char *hasta) const;

    int faltan = 0;           // continuation bytes still to come
    unsigned char minimo = 0x80, maximo = 0xBF; // allowed range of the next one
    bool roto = false;
};

// The text as one shell word that bash and sh read back unchanged: inside
// single quotes nothing expands, and a quote of its own is closed, escaped
// and reopened. For scripts we write that are run later, never for argv.
QString citarShell(const QString &texto);

// The characters of the text as a person counts them (grapheme clusters):
// "é" written as e plus an accent is one.
int caracteres(const QString &texto);

// A CSV cell as a spreadsheet must show it, never run it: one that starts
// with = or @ gets an apostrophe first; one that starts with +, -, a tab or a
// carriage return gets it only when it is more than a plain number (digits,
// blanks, + - . ( ) /), so that "+34 600 111 222" and "-12.5" stay as they
// are. Nothing else changes. Every CSV file we write goes through it, save
// the passwords file, which password managers read back and must be exact.
QString celdaSinFormula(const QString &valor);

// One field of a CSV file separated by ";", as spreadsheets read it back
// exactly: quoted, with its quotes doubled, when it holds ";", a quote or a
// line break; as it is otherwise. `exacto` leaves out celdaSinFormula, for
// the one file whose values must come back byte for byte.
QString campoCSV(const QString &valor, bool exacto = false);
// The records of a CSV text, each a list of its fields, as campoCSV wrote
// them: a quoted field gives back what it held (separators, line breaks and
// doubled quotes included). A field that only starts with a quote, as files
// written before fields were quoted hold (`"Pepe" Pérez`), is taken as it
// stands up to the next separator. A CR before a line feed is dropped; empty
// lines are no record.
QList<QStringList> registrosCSV(QStringView texto, QChar separador = QLatin1Char(';'));

// The same reading over a text's UTF-16 (QStringView) or its UTF-8 bytes
// (QByteArrayView), giving each field as it is met, so that a count builds
// no string: `campo(crudo, citado)` gets the field's text, which when
// `citado` is what lay between its quotes with each quote still doubled, and
// `finDeRegistro()` follows the last field of each record. Separator, quote,
// CR and LF are ASCII, which UTF-8 never uses inside another character: both
// views split a text at the same places (the separator must be ASCII for
// the bytes).
template<typename Vista, typename Campo, typename FinDeRegistro>
void porCamposCSV(Vista texto, char16_t separador, Campo &&campo, FinDeRegistro &&finDeRegistro)
{
    const qsizetype n = texto.size();
    auto es = [&texto](qsizetype i, char16_t c) {
        if constexpr (std::is_same_v<Vista, QStringView>)
            return texto[i].unicode() == c;
        else
            return static_cast<unsigned char>(texto[i]) == c;
    };
    // Where a field or record ends: the separator, a line feed, a CR LF or
    // the end of the text.
    auto finDeCampo = [&](qsizetype i) {
        return i >= n || es(i, separador) || es(i, u'\n') || (es(i, u'\r') && (i + 1 >= n || es(i + 1, u'\n')));
    };
    qsizetype i = 0;
    while (i < n) {
        if (es(i, u'\n') || (es(i, u'\r') && i + 1 < n && es(i + 1, u'\n'))) {
            i += es(i, u'\r') ? 2 : 1;
            continue;
        }
        while (true) {
            bool citado = false;
            if (i < n && es(i, u'"')) {
                qsizetype j = i + 1;
                while (j < n) {
                    if (es(j, u'"')) {
                        if (j + 1 < n && es(j + 1, u'"')) {
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    ++j;
                }
                // Quoted only when the closing quote ends the field.
                if (j < n && finDeCampo(j + 1)) {
                    citado = true;
                    campo(texto.sliced(i + 1, j - i - 1), true);
                    i = j + 1;
                }
            }
            if (!citado) {
                const qsizetype desde = i;
                while (!finDeCampo(i))
                    ++i;
                campo(texto.sliced(desde, i - desde), false);
            }
            if (i < n && es(i, separador)) {
                ++i;
                continue;
            }
            if (i < n)
                i += es(i, u'\r') ? 2 : 1;
            break;
        }
        finDeRegistro();
    }
}

// The first `n` characters as a person counts them: a cut never splits an
// accent from its letter, an emoji or a flag.
QString cortar(const QString &texto, int n);
// The same out of text held elsewhere (a buffer used again): the cut is
// copied, and takes no more memory than it needs.
QString cortar(QStringView texto, int n);

// What laying out and drawing a character costs, against a letter: an emoji
// (or any other character outside the basic plane, or one of the pictograph
// blocks inside it) is drawn from a colour picture that the font engine
// unpacks again each time it measures or draws it, some forty times a
// letter's cost; a mark that goes on the character before it, nothing.
inline constexpr int kCosteEmoji = 40;
int coste(char32_t c);
// The position in `texto` where the characters from `desde` on have cost
// `presupuesto`, never between the two halves of a character; the end of the
// text when they cost less.
qsizetype hastaCoste(QStringView texto, qsizetype desde, qsizetype presupuesto);

// One range of a text, in the text's own UTF-16 positions.
struct Tramo
{
    int inicio = 0;
    int largo = 0;
    bool operator==(const Tramo &) const = default;
};

// A query for finding text without regard to letter case, where a letter
// written precomposed and the same letter with a combining accent are one
// and accents still count ("lopez" does not find "López"). The query is used
// as given: nothing is trimmed. Cheap to copy; safe to use from any thread.
class Busqueda
{
public:
    explicit Busqueda(const QString &consulta);

    bool vacia() const { return consulta.isEmpty(); }
    // The text holds the query somewhere.
    bool esta(const QString &texto) const;
    // The same over text it does not copy when that text is already composed.
    bool esta(QStringView texto) const;
    // Every occurrence, left to right and without overlaps, in the positions
    // of `texto` as given (also when it is not in composed form).
    QList<Tramo> tramos(const QString &texto) const;

private:
    QString consulta; // composed form
};

}
