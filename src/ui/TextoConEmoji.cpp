#include "ui/TextoConEmoji.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <utility>

#include <unicode/uchar.h>

namespace {

// The font the letter falls back to for emoji and one emoji's glyph in it;
// no font when it draws them without colour. The letter may have some emoji
// of its own, drawn in one colour (DejaVu Sans has the faces): the sample is
// one it lacks.
std::pair<QRawFont, quint32> deEmoji(const QFont &letra)
{
    const QRawFont propia = QRawFont::fromFont(letra);
    for (const char32_t c : {U'\U0001F389', U'\U0001F525', U'\U0001F680', U'\U0001F44D', U'\u2728'}) {
        if (propia.supportsCharacter(c))
            continue;
        QTextLayout muestra(QString::fromUcs4(&c, 1), letra);
        muestra.beginLayout();
        muestra.createLine();
        muestra.endLayout();
        const QList<QGlyphRun> tramos = muestra.glyphRuns();
        if (tramos.size() != 1 || tramos.first().glyphIndexes().size() != 1)
            return {};
        const QRawFont emoji = tramos.first().rawFont();
        const quint32 glifo = tramos.first().glyphIndexes().first();
        if (emoji.alphaMapForGlyph(glifo, QRawFont::PixelAntialiasing).format()
            != QImage::Format_ARGB32_Premultiplied)
            return {};
        return {emoji, glifo};
    }
    return {};
}

char32_t primero(QStringView s)
{
    if (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(s.at(0), s.at(1));
    return s.at(0).unicode();
}

// The code point at `i` and where the next starts.
std::pair<char32_t, qsizetype> puntoEn(QStringView t, qsizetype i)
{
    if (i + 1 < t.size() && t.at(i).isHighSurrogate() && t.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(t.at(i), t.at(i + 1)), i + 2};
    return {t.at(i).unicode(), i + 1};
}

bool esLetraDeBandera(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// What stays with the character before it in one emoji: variation
// selectors, the keycap, skin tones, tags and marks.
bool seUne(char32_t c)
{
    if (c == 0xFE0E || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F))
        return true;
    // No mark among the letters before the combining ones nor among the
    // pictographs: most of what follows an emoji is answered here.
    if (c < 0x300 || (c >= 0x1F000 && c < 0x1FB00))
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Calls `f(desde, hasta)` for each character of the text that may be an
// emoji, with all that stays with it (a joined sequence, a flag's two
// letters, a skin tone); stops when `f` says so. The rest of the text, the
// bulk of most, is passed over a code unit at a time: segmenting a megabyte
// into graphemes took a quarter of a second.
template<typename F>
void porCandidatos(QStringView t, F f)
{
    for (qsizetype i = 0; i < t.size();) {
        const char16_t u = t.at(i).unicode();
        const bool pedido = i + 1 < t.size() && (t.at(i + 1).unicode() == 0xFE0F || t.at(i + 1).unicode() == 0x20E3);
        if (u < 0x2000 && !pedido) {
            ++i;
            continue;
        }
        const auto [c, despues] = puntoEn(t, i);
        qsizetype hasta = despues;
        if (esLetraDeBandera(c) && hasta < t.size()) {
            const auto [d, tras] = puntoEn(t, hasta);
            if (esLetraDeBandera(d))
                hasta = tras;
        }
        while (hasta < t.size()) {
            const auto [d, tras] = puntoEn(t, hasta);
            if (d == 0x200D) {
                // Joined to what follows when that is a picture too, never
                // across a line's end.
                hasta = tras;
                if (tras < t.size() && puntoEn(t, tras).first >= 0x2000)
                    hasta = puntoEn(t, tras).second;
            } else if (seUne(d)) {
                hasta = tras;
            } else {
                break;
            }
        }
        if (!f(i, hasta))
            return;
        i = hasta;
    }
}

}

TextoConEmoji::Medidas TextoConEmoji::medir(const QFont &letra)
{
    const auto [emoji, glifo] = deEmoji(letra);
    Medidas m;
    if (!emoji.isValid())
        return m;
    m.enColor = true;
    m.avance = emoji.advancesForGlyphIndexes(QList<quint32>{glifo}).value(0).x();
    // A run of emoji is a run of the letter's text to Qt: its line is as
    // tall as the letter's and the emoji font's, the taller of each.
    const QRawFont propia = QRawFont::fromFont(letra);
    m.ascenso = std::max(emoji.ascent(), propia.ascent());
    m.descenso = std::max(emoji.descent(), propia.descent());
    m.familia = emoji.familyName();
    m.pixeles = qRound(emoji.pixelSize());
    return m;
}

QFont TextoConEmoji::letraDeEmoji(const Medidas &medidas)
{
    QFont f(medidas.familia);
    f.setPixelSize(std::max(1, medidas.pixeles));
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

TextoConEmoji::Letras TextoConEmoji::letras(const QFont &letra)
{
    return {QRawFont::fromFont(letra), deEmoji(letra).first};
}

bool TextoConEmoji::esEmoji(QStringView g, const Letras &l)
{
    if (g.isEmpty() || !l.emoji.isValid())
        return false;
    const char32_t c = primero(g);
    bool pedido = false;
    for (qsizetype i = c > 0xFFFF ? 2 : 1; i < g.size(); ++i) {
        const char16_t u = g.at(i).unicode();
        if (u == 0xFE0E)
            return false;
        if (u == 0xFE0F || u == 0x20E3 || u == 0x200D) {
            pedido = true;
        } else if (QChar::isHighSurrogate(u) && i + 1 < g.size() && g.at(i + 1).isLowSurrogate()) {
            const char32_t d = QChar::surrogateToUcs4(u, g.at(i + 1).unicode());
            pedido = pedido || u_hasBinaryProperty(UChar32(d), UCHAR_EMOJI_MODIFIER);
            ++i;
        }
    }
    if (c < 0x2000 && !pedido)
        return false;
    if (!l.emoji.supportsCharacter(c))
        return false;
    return pedido || u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION) || !l.propia.supportsCharacter(c);
}

QStringList TextoConEmoji::primeros(QStringView texto, const Letras &l, qsizetype hasta)
{
    QStringList r;
    if (!l.emoji.isValid())
        return r;
    QSet<QStringView> vistos;
    porCandidatos(texto, [&](qsizetype desde, qsizetype fin) {
        const QStringView g = texto.mid(desde, fin - desde);
        if (!vistos.contains(g)) {
            vistos.insert(g);
            if (esEmoji(g, l))
                r.append(g.toString());
        }
        return r.size() < hasta;
    });
    return r;
}

QStringList TextoConEmoji::todos(const QFont &letra)
{
    const Letras l = letras(letra);
    QStringList r;
    // Where Unicode puts the emoji: symbols and arrows, and the pictographs.
    for (const auto &[desde, hasta] : {std::pair<char32_t, char32_t>{0x2000, 0x2BFF}, {0x1F000, 0x1FAFF}}) {
        for (char32_t c = desde; c <= hasta; ++c) {
            const QString g = QString::fromUcs4(&c, 1);
            if (esEmoji(g, l))
                r.append(g);
        }
    }
    return r;
}

bool TextoConEmoji::tieneEmoji(QStringView texto, const Letras &l)
{
    if (!l.emoji.isValid())
        return false;
    bool hay = false;
    porCandidatos(texto, [&](qsizetype desde, qsizetype hasta) {
        hay = esEmoji(texto.mid(desde, hasta - desde), l);
        return !hay;
    });
    return hay;
}

QStringList TextoConEmoji::llenar(QTextDocument *doc, const QString &texto, const QFont &letra, const Medidas &medidas)
{
    return llenar(doc, texto, medidas.enColor ? letras(letra) : Letras{QRawFont::fromFont(letra), QRawFont()});
}

TextoConEmoji::Tabla::Tabla(QTextDocument *doc)
    : QObject(doc)
{
    setObjectName(QStringLiteral("emoji"));
}

const TextoConEmoji::Tabla *TextoConEmoji::Tabla::de(const QTextDocument *doc)
{
    return doc ? doc->findChild<const Tabla *>(QStringLiteral("emoji"), Qt::FindDirectChildrenOnly) : nullptr;
}

QString TextoConEmoji::Tabla::en(int posicion) const
{
    const auto it = std::lower_bound(posiciones.cbegin(), posiciones.cend(), posicion);
    if (it == posiciones.cend() || *it != posicion)
        return {};
    return grafemas.value(cuales.at(it - posiciones.cbegin()));
}

QStringList TextoConEmoji::llenar(QTextDocument *doc, const QString &texto, const Letras &l)
{
    QTextCursor cursor(doc);
    if (!l.emoji.isValid()) {
        cursor.insertText(texto, QTextCharFormat());
        return {};
    }
    // The document is empty: a character's place in it is its place in the
    // text put in, once a carriage return before a line end (which the
    // document makes one line end) is left out.
    auto *tabla = new Tabla(doc);
    QStringList r;
    // What each grapheme met is: its place in `r`, or -1 when it is no
    // colour emoji. Asked of the fonts once each: a text of a few hundred
    // thousand emoji repeats the same few hundred, and asking the fonts and
    // Unicode's tables again for each took most of the time to fill it.
    QHash<char32_t, int> deUnPunto;
    QHash<QString, int> deVarios;
    auto cualEs = [&](QStringView g) {
        auto nuevo = [&] {
            if (!esEmoji(g, l))
                return -1;
            r.append(g.toString());
            return int(r.size() - 1);
        };
        const auto [c, tras] = puntoEn(g, 0);
        if (tras == g.size()) {
            auto it = deUnPunto.constFind(c);
            if (it == deUnPunto.cend())
                it = deUnPunto.insert(c, nuevo());
            return *it;
        }
        const QString clave = g.toString();
        auto it = deVarios.constFind(clave);
        if (it == deVarios.cend())
            it = deVarios.insert(clave, nuevo());
        return *it;
    };
    QString puesto;
    puesto.reserve(texto.size());
    qsizetype llano = 0;
    auto ponerLlano = [&](qsizetype hasta) {
        if (hasta <= llano)
            return;
        QStringView trozo = QStringView(texto).mid(llano, hasta - llano);
        for (qsizetype cr = trozo.indexOf(u"\r\n"); cr >= 0; cr = trozo.indexOf(u"\r\n")) {
            puesto += trozo.first(cr);
            trozo = trozo.sliced(cr + 1);
        }
        puesto += trozo;
    };
    porCandidatos(texto, [&](qsizetype desde, qsizetype hasta) {
        const int cual = cualEs(QStringView(texto).mid(desde, hasta - desde));
        if (cual < 0)
            return true;
        ponerLlano(desde);
        tabla->anadir(int(puesto.size()), cual);
        puesto += QChar::ObjectReplacementCharacter;
        llano = hasta;
        return true;
    });
    ponerLlano(texto.size());
    tabla->ponerGrafemas(r);
    // One format for all: it names the objects' handler and changes nothing
    // of the letters.
    QTextCharFormat objetos;
    objetos.setObjectType(kTipo);
    cursor.insertText(puesto, objetos);
    return r;
}

namespace {
// The property of a piece's block format.
constexpr int kPieza = QTextFormat::UserProperty + 1;
}

void TextoConEmoji::marcarPiezas(QTextDocument *doc, const QList<int> &piezas)
{
    QTextBlockFormat pieza;
    pieza.setProperty(kPieza, true);
    for (int n : piezas) {
        QTextCursor c(doc->findBlockByNumber(n));
        c.mergeBlockFormat(pieza);
    }
}

bool TextoConEmoji::continua(const QTextBlock &bloque)
{
    return bloque.blockFormat().boolProperty(kPieza);
}

QString TextoConEmoji::real(const QTextBlock &bloque, QList<int> *inicios)
{
    QString r;
    if (inicios)
        inicios->clear();
    const Tabla *tabla = Tabla::de(bloque.document());
    const QString t = bloque.text();
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (inicios)
            inicios->append(int(r.size()));
        const QString g = t.at(i) == QChar::ObjectReplacementCharacter && tabla
                              ? tabla->en(bloque.position() + int(i))
                              : QString();
        if (g.isEmpty())
            r += t.at(i);
        else
            r += g;
    }
    if (inicios)
        inicios->append(int(r.size()));
    return r;
}

QString TextoConEmoji::seleccionado(const QTextCursor &cursor)
{
    const int desde = cursor.selectionStart();
    const int hasta = cursor.selectionEnd();
    QString r;
    const QTextDocument *doc = cursor.document();
    const Tabla *tabla = Tabla::de(doc);
    for (QTextBlock b = doc->findBlock(desde); b.isValid() && b.position() <= hasta; b = b.next()) {
        if (b.position() > desde && !continua(b))
            r += QLatin1Char('\n');
        const QString t = b.text();
        const int inicio = std::max(desde - b.position(), 0);
        const int fin = std::min(hasta - b.position(), int(t.size()));
        for (int i = inicio; i < fin; ++i) {
            const QString g = t.at(i) == QChar::ObjectReplacementCharacter && tabla ? tabla->en(b.position() + i)
                                                                                     : QString();
            if (g.isEmpty())
                r += t.at(i);
            else
                r += g;
        }
    }
    return r;
}
