/*
 * Turns a phone number or e-mail address into a URL and hands it to the desktop. Each action first
 * has its address built by a `direccion...` function, which gives nothing when the value fails its
 * checks, and then passes it to `abrir`, which asks whether a program handles it before opening
 * it. WhatsApp is the exception, with two addresses to try in order.
 */
#include "contacts/Contactar.h"

#include "platform/Escritorio.h"

#include <QUrlQuery>

namespace {

// WhatsApp's click-to-chat web address; the digits go in as its path.
const QString kChatWeb = QStringLiteral("https://wa.me/");

std::optional<QUrl> valida(const QUrl &u)
{
    if (!u.isValid())
        return std::nullopt;
    return u;
}

std::optional<QUrl> conEsquema(const QString &esquema, const QString &numero)
{
    QUrl u;
    u.setScheme(esquema);
    // Decoded mode takes the text literally, so nothing in it is read as an escape: "+34 (600) 12"
    // becomes "tel:+3460012".
    u.setPath(Contactar::limpiarNumero(numero), QUrl::DecodedMode);
    return valida(u);
}

// WhatsApp's addresses take the number without its "+": "+34 600 12" gives "3460012". A value with
// no numeric character gives an empty string, which both callers turn into no address.
QString cifras(const QString &numero)
{
    return Contactar::limpiarNumero(numero).remove(QLatin1Char('+'));
}

Contactar::Salida abrir(const std::optional<QUrl> &u)
{
    if (!u)
        return Contactar::Salida::nada;
    Escritorio &e = Escritorio::actual();
    // Asked before opening, so that a missing program comes back as an answer the caller can
    // explain.
    if (!e.sabeAbrir(*u))
        return Contactar::Salida::sinPrograma;
    e.abrir(*u);
    return Contactar::Salida::abierta;
}

} // namespace

namespace Contactar {

QString limpiarNumero(const QString &numero)
{
    QString r;
    for (const QChar c : numero) {
        if (c.isNumber() || c == QLatin1Char('+'))
            r += c;
    }
    return r;
}

std::optional<QUrl> direccionLlamar(const QString &numero)
{
    return conEsquema(QStringLiteral("tel"), numero);
}

std::optional<QUrl> direccionMensaje(const QString &numero)
{
    return conEsquema(QStringLiteral("sms"), numero);
}

std::optional<QUrl> direccionWhatsApp(const QString &numero)
{
    const QString d = cifras(numero);
    if (d.isEmpty())
        return std::nullopt;
    QUrl u;
    u.setScheme(QStringLiteral("whatsapp"));
    u.setHost(QStringLiteral("send"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("phone"), d);
    u.setQuery(q);
    return valida(u);
}

std::optional<QUrl> direccionWhatsAppWeb(const QString &numero)
{
    const QString d = cifras(numero);
    if (d.isEmpty())
        return std::nullopt;
    QUrl u(kChatWeb);
    u.setPath(QLatin1Char('/') + d, QUrl::DecodedMode);
    return valida(u);
}

std::optional<QUrl> direccionCorreo(const QString &correo)
{
    const int arroba = correo.indexOf(QLatin1Char('@'));
    // Rejects a missing "@" (-1), one at the start (0), one at the end and a second one: "a@b"
    // passes, while "@b", "a@" and "a@b@c" do not.
    if (arroba <= 0 || arroba == correo.size() - 1 || correo.indexOf(QLatin1Char('@'), arroba + 1) >= 0)
        return std::nullopt;
    // What a mail program reads as a second recipient, a header or an
    // attachment, and the escapes that would smuggle them in.
    static const QString prohibidos = QStringLiteral("?&#,;%<>()[]\\\":/");
    for (const QChar c : correo) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || prohibidos.contains(c))
            return std::nullopt;
    }
    QUrl u;
    u.setScheme(QStringLiteral("mailto"));
    u.setPath(correo, QUrl::DecodedMode);
    return valida(u);
}

Salida llamar(const QString &numero)
{
    return abrir(direccionLlamar(numero));
}

Salida mensaje(const QString &numero)
{
    return abrir(direccionMensaje(numero));
}

Salida whatsapp(const QString &numero)
{
    const auto app = direccionWhatsApp(numero);
    if (!app)
        return Salida::nada;
    // Tried here and not through `abrir`, because a missing app is no failure yet: the web chat
    // comes next, and only its answer can be `sinPrograma`.
    if (Escritorio::actual().sabeAbrir(*app)) {
        Escritorio::actual().abrir(*app);
        return Salida::abierta;
    }
    return abrir(direccionWhatsAppWeb(numero));
}

Salida correo(const QString &direccion)
{
    return abrir(direccionCorreo(direccion));
}

}
