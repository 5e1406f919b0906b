#include "core/Texto.h"

#include <QStringDecoder>
#include <QtEndian>
#include <QtAlgorithms>
#include <QTextBoundaryFinder>

#include <cstring>

std::optional<QString> Texto::utf8Estricto(const QByteArray &bytes)
{
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = decodificador.decode(bytes);
    if (decodificador.hasError())
        return std::nullopt;
    return texto;
}

bool Texto::ValidadorUtf8::anadir(const char *bytes, qsizetype n)
{
    if (roto)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const fin = p + n;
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

QString Texto::cortar(const QString &texto, int n)
{
    if (n <= 0)
        return {};
    if (texto.size() <= n)
        return texto; // n code units never hold more than n characters
    QTextBoundaryFinder limites(QTextBoundaryFinder::Grapheme, texto);
    int fin = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype siguiente = limites.toNextBoundary();
        if (siguiente < 0)
            return texto;
        fin = int(siguiente);
    }
    return texto.left(fin);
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
