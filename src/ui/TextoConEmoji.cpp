#include "ui/TextoConEmoji.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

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

bool esLetraDeBandera(const QString &texto, qsizetype i)
{
    if (i + 1 >= texto.size() || !texto.at(i).isHighSurrogate() || !texto.at(i + 1).isLowSurrogate())
        return false;
    const char32_t c = QChar::surrogateToUcs4(texto.at(i), texto.at(i + 1));
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Calls `f(desde, hasta)` for each grapheme of the text, a flag's two letters
// one grapheme (Qt 6.4's grapheme breaks part them); stops when `f` says so.
template<typename F>
void porGrafemas(QStringView texto, F f)
{
    QTextBoundaryFinder grafemas(QTextBoundaryFinder::Grapheme, texto.data(), texto.size());
    const QString comoCadena = QString::fromRawData(texto.data(), texto.size());
    for (qsizetype desde = 0; desde < texto.size();) {
        qsizetype hasta = grafemas.toNextBoundary();
        if (hasta < 0)
            hasta = texto.size();
        if (esLetraDeBandera(comoCadena, desde) && hasta == desde + 2 && esLetraDeBandera(comoCadena, hasta)) {
            hasta = grafemas.toNextBoundary();
            if (hasta < 0)
                hasta = texto.size();
        }
        if (!f(desde, hasta))
            return;
        desde = hasta;
    }
}

bool esObjeto(const QTextCharFormat &f)
{
    return f.objectType() == TextoConEmoji::kTipo;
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

bool TextoConEmoji::tieneEmoji(QStringView texto, const Letras &l)
{
    if (!l.emoji.isValid()
        || std::none_of(texto.begin(), texto.end(), [](QChar ch) { return ch.unicode() >= 0x2000; }))
        return false;
    bool hay = false;
    porGrafemas(texto, [&](qsizetype desde, qsizetype hasta) {
        hay = esEmoji(texto.mid(desde, hasta - desde), l);
        return !hay;
    });
    return hay;
}

QStringList TextoConEmoji::llenar(QTextDocument *doc, const QString &texto, const QFont &letra, const Medidas &medidas)
{
    return llenar(doc, texto, medidas.enColor ? letras(letra) : Letras{QRawFont::fromFont(letra), QRawFont()});
}

QStringList TextoConEmoji::llenar(QTextDocument *doc, const QString &texto, const Letras &l)
{
    QStringList r;
    QTextCursor cursor(doc);
    const QTextCharFormat normal;
    // One edit: a document with its layout lays out the line it grows after
    // every piece put in, each emoji again for every emoji after it.
    cursor.beginEditBlock();
    QHash<QString, QTextCharFormat> formatos;
    qsizetype llano = 0;
    QString iguales;  // the emoji of the run of equal objects not yet put
    qsizetype cuantos = 0;
    auto ponerIguales = [&] {
        if (cuantos > 0)
            cursor.insertText(QString(cuantos, QChar::ObjectReplacementCharacter), formatos.value(iguales));
        cuantos = 0;
    };
    if (l.emoji.isValid()) {
        porGrafemas(texto, [&](qsizetype desde, qsizetype hasta) {
            const QStringView g = QStringView(texto).mid(desde, hasta - desde);
            if (!esEmoji(g, l))
                return true;
            const QString grafema = g.toString();
            if (llano < desde) {
                ponerIguales();
                cursor.insertText(texto.mid(llano, desde - llano), normal);
            }
            if (grafema != iguales || cuantos == 0) {
                ponerIguales();
                iguales = grafema;
                if (!formatos.contains(grafema)) {
                    QTextCharFormat f;
                    f.setObjectType(kTipo);
                    f.setProperty(kGrafema, grafema);
                    formatos.insert(grafema, f);
                    r.append(grafema);
                }
            }
            ++cuantos;
            llano = hasta;
            return true;
        });
    }
    ponerIguales();
    if (llano < texto.size())
        cursor.insertText(llano == 0 ? texto : texto.mid(llano), normal);
    cursor.endEditBlock();
    return r;
}

QString TextoConEmoji::real(const QTextBlock &bloque, QList<int> *inicios)
{
    QString r;
    if (inicios)
        inicios->clear();
    for (auto it = bloque.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QString t = f.text();
        if (!esObjeto(f.charFormat())) {
            if (inicios) {
                for (qsizetype i = 0; i < t.size(); ++i)
                    inicios->append(int(r.size() + i));
            }
            r += t;
            continue;
        }
        const QString grafema = f.charFormat().stringProperty(kGrafema);
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (inicios)
                inicios->append(int(r.size()));
            r += grafema;
        }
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
    for (QTextBlock b = doc->findBlock(desde); b.isValid() && b.position() <= hasta; b = b.next()) {
        if (b.position() > desde)
            r += QLatin1Char('\n');
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int inicio = std::max(desde, f.position());
            const int fin = std::min(hasta, f.position() + f.length());
            if (inicio >= fin)
                continue;
            if (esObjeto(f.charFormat()))
                r += f.charFormat().stringProperty(kGrafema).repeated(fin - inicio);
            else
                r += f.text().mid(inicio - f.position(), fin - inicio);
        }
    }
    return r;
}
