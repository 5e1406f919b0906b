#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QRawFont>
#include <QStringList>
#include <QTextFormat>

#include <vector>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// A plain text whose colour emoji are put in its document as objects of the
// width Qt would give them: laying such a text out never unpacks an emoji's
// picture, and the pictures are drawn from those kept by PinturasEmoji.
// Everything read back from the document (a line, a selection) gives the
// emoji again.
namespace TextoConEmoji {

// The object type of the one format the whole text is put in.
inline constexpr int kTipo = QTextFormat::UserObject + 1;

// Which emoji each object of a filled document stands for, by the object's
// place: the text goes in as one piece of one format, where a format for
// each emoji cut a text of varied emoji into a fragment for each and took
// seconds to put in. A child of its document.
class Tabla : public QObject
{
    Q_OBJECT
public:
    explicit Tabla(QTextDocument *doc);
    static const Tabla *de(const QTextDocument *doc);

    // The emoji at `posicion` in the document; none when no emoji stands there.
    QString en(int posicion) const;
    // Places come in ascending order.
    void anadir(int posicion, int cual) { posiciones.push_back(posicion), cuales.push_back(cual); }
    void ponerGrafemas(const QStringList &g) { grafemas = g; }

private:
    QStringList grafemas;
    std::vector<int> posiciones;  // ascending
    std::vector<int> cuales;      // into grafemas
};

// The room an emoji of the text's letter takes, as Qt's layout gives it.
struct Medidas
{
    bool enColor = false;  // the letter draws emoji from colour pictures
    qreal avance = 0;
    qreal ascenso = 0;
    qreal descenso = 0;
    // The font the emoji come from, at the size they are drawn.
    QString familia;
    int pixeles = 0;
};

// What decides which of a text's characters are colour emoji: the text's
// letter and the colour font it falls back to (none when it has none).
struct Letras
{
    QRawFont propia;
    QRawFont emoji;
};
// Unpacks one emoji's picture. Any thread.
Letras letras(const QFont &letra);

// Whether the grapheme is drawn as a colour emoji: the colour font has it
// and it is an emoji as a person sees one: shown as a picture by default
// (the faces, though the letter has outlines of them), asked for as one
// (U+FE0F, a keycap, a skin tone, a joined sequence), or a symbol the
// letter lacks. U+FE0E asks for the letter's outline.
bool esEmoji(QStringView grafema, const Letras &letras);
// Whether the text holds some such emoji.
bool tieneEmoji(QStringView texto, const Letras &letras);
// The colour emoji of `texto`, each once, in the order they first come, as
// llenar gives them; stops after `hasta` of them.
QStringList primeros(QStringView texto, const Letras &letras, qsizetype hasta);
// Every single character the colour font draws for `letra` as an emoji
// (sequences left out), once each, in code order. Any thread.
QStringList todos(const QFont &letra);

// That font alone, as a QFont: a sequence it joins into one picture (a
// family, a flag, a skin tone) is shaped as one, which Qt 6.4 does not always
// do when the text's letter falls back to it.
QFont letraDeEmoji(const Medidas &medidas);

// How `letra` places an emoji (it unpacks one emoji's picture). Any thread.
Medidas medir(const QFont &letra);

// Puts `texto` into the empty `doc` in `letra`, its colour emoji as objects
// (none when the letter draws no emoji in colour); gives those emoji, each
// once, in the order they first come. Any thread: the document is that
// thread's.
QStringList llenar(QTextDocument *doc, const QString &texto, const QFont &letra, const Medidas &medidas);
QStringList llenar(QTextDocument *doc, const QString &texto, const Letras &letras);

// A line too long to lay out at once is put in as pieces, each a line of the
// document of its own; every piece after the first goes on the line before
// it (the text has no break there). `piezas` holds, ascending, the numbers of
// those lines.
void marcarPiezas(QTextDocument *doc, const QList<int> &piezas);
bool continua(const QTextBlock &bloque);

// The line's text with its emoji. `inicios`, when given, gets where each
// character of the line as laid out starts in it, and its length last.
QString real(const QTextBlock &bloque, QList<int> *inicios = nullptr);

// The selected text with its emoji, lines ending in "\n" (a piece goes on
// the line before it).
QString seleccionado(const QTextCursor &cursor);

}
