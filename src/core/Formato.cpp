#include "core/Formato.h"

#include "platform/Entorno.h"

#include <QList>
#include <QPair>

#include <algorithm>

namespace {

// Spanish groups thousands with a point only from five digits on: "1234",
// "12.345".
QString agrupar(QString cifras)
{
    if (cifras.size() < 5)
        return cifras;
    for (qsizetype i = cifras.size() - 3; i > 0; i -= 3)
        cifras.insert(i, QLatin1Char('.'));
    return cifras;
}

QString entero(quint64 n)
{
    return agrupar(QString::number(n));
}

// n units of 1/escala written with a decimal comma and no trailing zeros.
QString decimal(quint64 n, quint64 escala)
{
    QString texto = entero(n / escala);
    quint64 resto = n % escala;
    if (resto == 0)
        return texto;
    int cifras = escala == 100 ? 2 : 1;
    while (resto % 10 == 0) {
        resto /= 10;
        --cifras;
    }
    return texto + QLatin1Char(',') + QStringLiteral("%1").arg(resto, cifras, 10, QLatin1Char('0'));
}

} // namespace

QString Formato::tamano(std::optional<qint64> bytes)
{
    if (!bytes)
        return QStringLiteral("—");

    // Whole integers all the way: rounding halves up on the exact count, and
    // the most negative count has a magnitude that only fits unsigned.
    const bool negativo = *bytes < 0;
    const quint64 magnitud = negativo ? quint64(0) - quint64(*bytes) : quint64(*bytes);

    constexpr quint64 decimaDeMB = 100'000;
    constexpr quint64 centesimaDeGB = 10'000'000;
    const quint64 decimas = (magnitud + decimaDeMB / 2) / decimaDeMB;

    QString texto;
    quint64 redondeado;
    // A count that would print as "1000 MB" is already a gigabyte.
    if (magnitud >= 1'000'000'000 || decimas >= 10'000) {
        redondeado = (magnitud + centesimaDeGB / 2) / centesimaDeGB;
        texto = decimal(redondeado, 100) + QStringLiteral(" GB");
    } else {
        redondeado = decimas;
        texto = decimal(redondeado, 10) + QStringLiteral(" MB");
    }
    // A few negative bytes round to nothing; "-0 MB" would mean nothing.
    if (negativo && redondeado != 0)
        texto.prepend(QLatin1Char('-'));
    return texto;
}

QString Formato::tamanoDeAlgo(qint64 bytes)
{
    const QString texto = tamano(bytes);
    if (bytes > 0 && texto == QStringLiteral("0 MB"))
        return QStringLiteral("menos de 0,1 MB");
    return texto;
}

QString Formato::rutaCorta(const QString &ruta, const QString &casa)
{
    QString raiz = casa;
    while (raiz.size() > 1 && raiz.endsWith(QLatin1Char('/')))
        raiz.chop(1);
    // An empty or root home would turn every path into "~".
    if (raiz.isEmpty() || raiz == QLatin1String("/") || !ruta.startsWith(raiz))
        return ruta;
    if (ruta.size() == raiz.size())
        return QStringLiteral("~");
    if (ruta.at(raiz.size()) != QLatin1Char('/'))
        return ruta;
    return QLatin1Char('~') + ruta.mid(raiz.size());
}

QString Formato::rutaCorta(const QString &ruta)
{
    return rutaCorta(ruta, Entorno::home());
}

QString Formato::miles(qint64 n)
{
    const bool negativo = n < 0;
    QString cifras = QString::number(negativo ? quint64(0) - quint64(n) : quint64(n));
    for (qsizetype i = cifras.size() - 3; i > 0; i -= 3)
        cifras.insert(i, QLatin1Char('.'));
    return negativo ? QLatin1Char('-') + cifras : cifras;
}

QString Formato::cuenta(qint64 n, const QString &singular, const QString &plural)
{
    return miles(n) + QLatin1Char(' ') + concuerda(n, singular, plural);
}

QString Formato::concuerda(qint64 n, const QString &uno, const QString &varios)
{
    QString texto = n == 1 ? uno : varios;
    return texto.replace(QStringLiteral("%n"), QString::number(n));
}

QString Formato::concuerda(qint64 n, const char *uno, const char *varios)
{
    return concuerda(n, QString::fromUtf8(uno), QString::fromUtf8(varios));
}

namespace {

// Singular and plural of the words that count the parts of a backup's data.
// Spanish plurals follow no rule a program can trust ("mensajes" but
// "marcadores"), so only known words and the regular "-ción" are turned.
const QList<QPair<QString, QString>> &formasDeUnidades()
{
    static const QList<QPair<QString, QString>> formas = {
        {QStringLiteral("archivo"), QStringLiteral("archivos")},
        {QStringLiteral("audio"), QStringLiteral("audios")},
        {QStringLiteral("carpeta"), QStringLiteral("carpetas")},
        {QStringLiteral("chat"), QStringLiteral("chats")},
        {QStringLiteral("cita"), QStringLiteral("citas")},
        {QStringLiteral("contacto"), QStringLiteral("contactos")},
        {QStringLiteral("elemento"), QStringLiteral("elementos")},
        {QStringLiteral("fichero"), QStringLiteral("ficheros")},
        {QStringLiteral("foto"), QStringLiteral("fotos")},
        {QStringLiteral("llamada"), QStringLiteral("llamadas")},
        {QStringLiteral("marcador"), QStringLiteral("marcadores")},
        {QStringLiteral("mensaje"), QStringLiteral("mensajes")},
        {QStringLiteral("nota"), QStringLiteral("notas")},
        {QStringLiteral("página"), QStringLiteral("páginas")},
        {QStringLiteral("persona"), QStringLiteral("personas")},
        {QStringLiteral("recordatorio"), QStringLiteral("recordatorios")},
        {QStringLiteral("registro"), QStringLiteral("registros")},
        {QStringLiteral("tipo"), QStringLiteral("tipos")},
        {QStringLiteral("vídeo"), QStringLiteral("vídeos")},
        {QStringLiteral("visita"), QStringLiteral("visitas")},
    };
    return formas;
}

QString formaDe(const QString &palabra, bool una)
{
    for (const auto &[singular, plural] : formasDeUnidades()) {
        if (palabra == singular || palabra == plural)
            return una ? singular : plural;
    }
    if (una && palabra.endsWith(QLatin1String("ciones")))
        return palabra.chopped(6) + QStringLiteral("ción");
    if (!una && palabra.endsWith(QLatin1String("ción")))
        return palabra.chopped(4) + QStringLiteral("ciones");
    return palabra;
}

} // namespace

QString Formato::cuentaConUnidad(qint64 n, const QString &unidad)
{
    const qsizetype blanco = unidad.indexOf(QLatin1Char(' '));
    const QString primera = blanco < 0 ? unidad : unidad.left(blanco);
    const QString resto = blanco < 0 ? QString() : unidad.mid(blanco);
    const QString texto = concuerda(n, QStringLiteral("%n ") + formaDe(primera, true) + resto,
                                    QStringLiteral("%n ") + formaDe(primera, false) + resto);
    return unidad.isEmpty() ? texto.trimmed() : texto;
}

QString Formato::seBorraran(qint64 archivos)
{
    return concuerda(archivos, QStringLiteral("Se borrará %n archivo"), QStringLiteral("Se borrarán %n archivos"));
}

QString Formato::conDecimales(double x, int decimales)
{
    // asprintf writes the C locale's digits and point whatever the user's
    // language; only the marks are then made Spanish.
    QString texto = QString::asprintf("%.*f", qBound(0, decimales, 17), x);
    bool negativo = texto.startsWith(QLatin1Char('-'));
    if (negativo)
        texto.remove(0, 1);
    // A small negative that rounds to nothing is nothing, not "-0,0".
    if (std::all_of(texto.cbegin(), texto.cend(),
                    [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); }))
        negativo = false;
    const qsizetype punto = texto.indexOf(QLatin1Char('.'));
    QString resultado = agrupar(punto < 0 ? texto : texto.left(punto));
    if (punto >= 0)
        resultado += QLatin1Char(',') + texto.mid(punto + 1);
    return negativo ? QLatin1Char('-') + resultado : resultado;
}
