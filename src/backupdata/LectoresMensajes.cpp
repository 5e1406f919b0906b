#include "backupdata/CarpetaDatos.h"
#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <cstring>

// The conversations of a backup as chat files: SMS and iMessage from the
// Messages database, WhatsApp from its ChatStorage and its media folder.
//
// A chat database can hold millions of messages, so the rows are read as the
// bytes SQLite keeps (UTF-8) and each chat's file is built in one buffer, with
// no text conversion on the way unless a text is not valid UTF-8. The query
// gives each chat's rows together, so each file is written as soon as its
// chat ends and only one chat is held at a time.

namespace {

// Where iOS keeps each app's store, below the unpacked backup.
const QStringList kSmsDeIOS = {QStringLiteral("HomeDomain/Library/SMS/sms.db")};
const QStringList kWhatsAppDeIOS = {
    QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite")};

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool utf8Valido(const unsigned char *p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int siguen = 0;
        unsigned minimo = 0;
        unsigned valor = 0;
        if (c >= 0xc2 && c <= 0xdf) {
            siguen = 1, minimo = 0x80, valor = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            siguen = 2, minimo = 0x800, valor = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            siguen = 3, minimo = 0x10000, valor = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= siguen)
            return false;
        for (int k = 1; k <= siguen; ++k) {
            const unsigned char s = p[i + k];
            if ((s & 0xc0) != 0x80)
                return false;
            valor = (valor << 6) | (s & 0x3f);
        }
        if (valor < minimo || valor > 0x10ffff || (valor >= 0xd800 && valor <= 0xdfff))
            return false;
        i += siguen + 1;
    }
    return true;
}

// Appends a stored text as the person will read it: bytes that are not UTF-8
// become U+FFFD, as everywhere else, and NUL bytes, which no text file or
// page should carry, are left out.
void anadirTexto(QByteArray &a, const char *bytes, qsizetype n)
{
    if (n <= 0)
        return;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    if (utf8Valido(p, n)) {
        if (!std::memchr(bytes, 0, size_t(n))) {
            a.append(bytes, n);
            return;
        }
        for (qsizetype i = 0; i < n; ++i) {
            if (bytes[i] != 0)
                a.append(bytes[i]);
        }
        return;
    }
    QString texto = QString::fromUtf8(bytes, n);
    texto.remove(QChar(u'\0'));
    a.append(texto.toUtf8());
}

// The chat files of one reading: names made unique within the folder, and
// what was written.
class Escritor
{
public:
    explicit Escritor(QString carpeta)
        : carpeta(std::move(carpeta))
    {
    }

    void escribir(const QByteArray &claveEnBytes, const QByteArray &texto, qint64 mensajes)
    {
        if (mensajes == 0 || !Extraccion::seguir())
            return;
        const QString clave = QString::fromUtf8(claveEnBytes);
        const QString fichero = libre(CarpetaDatos::ficheroDeChat(clave));
        QString porque;
        if (Extraccion::escribirBytes(texto, carpeta + QLatin1Char('/') + fichero, &porque)) {
            escritos += mensajes;
            ++chats;
        } else {
            Extraccion::avisar(QStringLiteral("No pude guardar la conversación «") + clave + QStringLiteral("»: ")
                               + porque);
        }
    }

    qint64 escritos = 0;
    qint64 chats = 0;

private:
    // Two chats whose names become the same file ("a/b" and "a-b") keep both:
    // the second one's name gets " (2)", and so on.
    QString libre(const QString &nombre)
    {
        QString elegido = nombre;
        for (int n = 2; usados.contains(elegido); ++n)
            elegido = CarpetaDatos::ficheroDeChat(CarpetaDatos::nombreDeChat(nombre), n);
        usados.insert(elegido);
        return elegido;
    }

    QString carpeta;
    QSet<QString> usados;
};

// What the fifth column of a chat query means when the text is empty.
enum class SinTexto
{
    Archivado,   // an archived attributed string that may hold the text
    Adjunto,     // 1 when the row has media
};

// Reads the rows (key, date, from me, text, fifth column) into one file per
// key. Gives the messages and chats written.
std::pair<qint64, qint64> leerChats(const BaseDeDatos &base, const char *consulta, SinTexto sinTexto,
                                    const QString &carpeta)
{
    Escritor escritor(carpeta);
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(base.nativa(), consulta, -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return {0, 0};
    }
    const Extraccion::Interrumpible interrumpible(base);

    static const QByteArray kAdjunto = QByteArrayLiteral("(foto, audio o adjunto)");
    QByteArray clave;
    QByteArray texto;
    qint64 mensajes = 0;
    bool primera = true;
    char fecha[16];
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto *c = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        const qsizetype nc = sqlite3_column_bytes(s, 0);
        if (primera || nc != clave.size() || std::memcmp(c ? c : "", clave.constData(), size_t(nc)) != 0) {
            escritor.escribir(clave, texto, mensajes);
            // Kept as stored, for the comparison with the next rows; the file
            // name and the sender are made from its mended text.
            clave = QByteArray(c ? c : "", nc);
            texto.clear();
            mensajes = 0;
            primera = false;
        }

        const char *cuerpo = reinterpret_cast<const char *>(sqlite3_column_text(s, 3));
        qsizetype nCuerpo = sqlite3_column_bytes(s, 3);
        QByteArray archivado;
        bool conAdjunto = false;
        if (nCuerpo == 0) {
            if (sinTexto == SinTexto::Archivado) {
                const void *blob = sqlite3_column_blob(s, 4);
                const int nBlob = sqlite3_column_bytes(s, 4);
                if (blob && nBlob > 0)
                    archivado = Extraccion::textoArchivado(
                        QByteArray::fromRawData(static_cast<const char *>(blob), nBlob));
                if (archivado.isEmpty())
                    continue;
                cuerpo = archivado.constData();
                nCuerpo = archivado.size();
            } else {
                conAdjunto = sqlite3_column_int(s, 4) != 0;
                // A group event (someone joined, the subject changed) has
                // neither text nor media: nothing of it to show.
                if (!conAdjunto)
                    continue;
            }
        }

        if (mensajes > 0)
            texto += '\n';
        texto += '[';
        bool conFecha = false;
        switch (sqlite3_column_type(s, 1)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            conFecha = Extraccion::fechaAppleEn(sqlite3_column_double(s, 1), fecha);
            if (conFecha)
                texto.append(fecha, 16);
            break;
        case SQLITE_NULL:
            break;
        default:
            texto += Extraccion::fechaApplePublica(
                         QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)),
                                           sqlite3_column_bytes(s, 1)))
                         .toLatin1();
        }
        texto += "] ";
        const auto *yo = reinterpret_cast<const char *>(sqlite3_column_text(s, 2));
        if (yo && sqlite3_column_bytes(s, 2) == 1 && yo[0] == '1')
            texto += "YO";
        else
            anadirTexto(texto, clave.constData(), clave.size());   // an empty key, as a NULL one, says nothing
        texto += ": ";
        if (conAdjunto)
            texto += kAdjunto;
        else
            anadirTexto(texto, cuerpo, nCuerpo);
        ++mensajes;
    }
    sqlite3_finalize(s);
    escritor.escribir(clave, texto, mensajes);
    return {escritor.escritos, escritor.chats};
}

} // namespace

namespace Extraccion {

std::optional<QString> mensajes(const QString &desde, const QString &a)
{
    const auto ruta = buscarBase(QStringLiteral("sms.db"), desde, kSmsDeIOS);
    if (!ruta)
        return std::nullopt;
    const BaseDeDatos base = abrirPublico(*ruta);
    if (!base)
        return std::nullopt;
    // From iOS 16 on most texts are only in attributedBody.
    const auto [filas, claves] = leerChats(
        base,
        "SELECT IFNULL(h.id,'Desconocido'), m.date, m.is_from_me, IFNULL(m.text,''), m.attributedBody FROM message m "
        "LEFT JOIN handle h ON h.ROWID = m.handle_id WHERE (m.text IS NOT NULL AND m.text <> '') "
        "OR m.attributedBody IS NOT NULL ORDER BY 1, m.date",
        SinTexto::Archivado, CarpetaDatos::carpetaMensajes(a));
    if (claves == 0)
        return std::nullopt;
    return QStringLiteral("Mensajes: %1 en %2 conversaciones (carpeta Mensajes)").arg(filas).arg(claves);
}

std::optional<QString> whatsapp(const QString &desde, const QString &a)
{
    QStringList partes;
    if (const auto ruta = buscarBase(QStringLiteral("ChatStorage.sqlite"), desde, kWhatsAppDeIOS)) {
        if (const BaseDeDatos base = abrirPublico(*ruta)) {
            const auto [filas, claves] = leerChats(
                base,
                "SELECT IFNULL(s.ZPARTNERNAME, s.ZCONTACTJID), m.ZMESSAGEDATE, m.ZISFROMME, IFNULL(m.ZTEXT,''), "
                "m.ZMEDIAITEM IS NOT NULL FROM ZWAMESSAGE m JOIN ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION "
                "ORDER BY 1, m.ZMESSAGEDATE",
                SinTexto::Adjunto, CarpetaDatos::carpetaChatsWhatsApp(a));
            if (claves > 0)
                partes << QStringLiteral("WhatsApp: %1 mensajes en %2 chats").arg(filas).arg(claves);
        }
    }

    if (const auto medios = carpetaDentro(desde, QStringLiteral("WhatsApp/Media")); medios && seguir()) {
        const QString copia = CarpetaDatos::carpetaFotosWhatsApp(a);
        QDir(copia).removeRecursively();
        copiarCarpeta(*medios, copia);
        const qint64 cuantos = Tarea::contarFicheros(copia);
        if (cuantos > 0 && seguir())
            partes << QStringLiteral("WhatsApp: %1 fotos, audios y vídeos").arg(cuantos);
    }
    if (partes.isEmpty())
        return std::nullopt;
    return partes.join(QLatin1Char('\n'));
}

}
