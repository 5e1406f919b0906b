#include "core/Texto.h"

#include <QStringDecoder>

std::optional<QString> Texto::utf8Estricto(const QByteArray &bytes)
{
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = decodificador.decode(bytes);
    if (decodificador.hasError())
        return std::nullopt;
    return texto;
}
