#include "core/Texto.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

std::optional<QString> Texto::utf8Estricto(const QByteArray &bytes)
{
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = decodificador.decode(bytes);
    if (decodificador.hasError())
        return std::nullopt;
    return texto;
}

QString Texto::citarShell(const QString &texto)
{
    QString citado = texto;
    citado.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + citado + QLatin1Char('\'');
}

QString Texto::campoCSV(const QString &valor)
{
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
