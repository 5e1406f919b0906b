#include "backupdata/CarpetaDatos.h"
#include "backupdata/CarpetaRelevada.h"
#include "backupdata/ChatsEnFicheros.h"
#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "backupdata/LineasPorChat.h"
#include "core/RutaSegura.h"

#include "core/Formato.h"
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>
#include <string.h>

// The conversations of a backup as chat files: SMS and iMessage from the
// Messages database, WhatsApp from its ChatStorage and its media folder.
//
// A chat database can hold millions of messages, so the rows are read as the
// bytes SQLite keeps (UTF-8) and each chat's file is built in one buffer, with
// no text conversion on the way unless a text is not valid UTF-8. The rows
// are read in the table's own order, with no ORDER BY: each becomes its line
// at once, and the lines are put in chat and date order apart (LineasPorChat),
// which costs far less than SQLite sorting whole rows through its temporary
// files.

namespace {

// Where iOS keeps each app's store, below the unpacked backup.
const QStringList kSmsDeIOS = {QStringLiteral("HomeDomain/Library/SMS/sms.db")};
const QString kGrupoWhatsApp = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");
const QString kGrupoBusiness = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsAppSMB.shared");
const QString kChatStorage = QStringLiteral("ChatStorage.sqlite");
// The function through which the Messages query learns each message's chat.
constexpr char kChatDelMensaje[] = "chat_del_mensaje";
// Said after why a chat database stopped short, when what came before it was
// written out.
const QString kSoloHastaAhi = QStringLiteral("; he sacado solo los mensajes que se podían leer");

// What the fifth column of a chat query means when the text is empty.
enum class SinTexto
{
    Archivado,   // an archived attributed string that may hold the text
    Adjunto,     // 1 when the row has media
};

// What a chat reading gave: the messages and chats written, and the rows
// read (-1 unless the rows were read to the end).
struct Leidos
{
    qint64 mensajes = 0;
    qint64 chats = 0;
    qint64 filas = -1;
};

// Reads the rows (conversation, date, from me, text, fifth column, chat name,
// sender), in any order, into one file per conversation, named after the
// chat name, its lines by date. None when the query could not be read at
// all (`fallo` then says why). When the rows stopped short, the log says why
// the database at `ruta` was not read whole, whatever was written: then a
// chat keeps its earlier file unless the new one holds it whole. The lines
// of a large database wait on disk in `trabajo`, beside the unpacked backup.
std::optional<Leidos> leerChatsEnMemoria(const BaseDeDatos &base, const QString &ruta, const QByteArray &consulta,
                                         SinTexto sinTexto, const QString &carpeta, const QString &trabajo, QString *fallo)
{
    ChatsEnFicheros::Escritor escritor(carpeta);
    QString porque;
    if (!escritor.listo(&porque)) {
        Extraccion::avisar(QStringLiteral("No pude guardar las conversaciones: ") + porque);
        return Leidos{};
    }
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(base.nativa(), consulta.constData(), int(consulta.size()), &s, nullptr) != SQLITE_OK) {
        *fallo = Extraccion::porQueNoSeLee(base);
        sqlite3_finalize(s);
        return std::nullopt;
    }
    const Extraccion::Interrumpible interrumpible(base);

    static const QByteArray kAdjunto = QByteArrayLiteral("(foto, audio o adjunto)");
    LineasPorChat lineas(trabajo);
    QByteArray linea;
    int paso = SQLITE_ROW;
    qint64 filas = 0;
    while ((paso = sqlite3_step(s)) == SQLITE_ROW) {
        ++filas;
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

        const LineasPorChat::Valor fecha = lineas.fecha(s, 1);
        linea.resize(0);
        linea += '[';
        ChatsEnFicheros::anadirFecha(linea, s, 1);
        linea += "] ";
        const auto *yo = reinterpret_cast<const char *>(sqlite3_column_text(s, 2));
        if (yo && sqlite3_column_bytes(s, 2) == 1 && yo[0] == '1')
            linea += "YO";
        else   // an empty sender, as a NULL one, says nothing
            ChatsEnFicheros::anadirTexto(linea, reinterpret_cast<const char *>(sqlite3_column_text(s, 6)), sqlite3_column_bytes(s, 6));
        linea += ": ";
        if (conAdjunto)
            linea += kAdjunto;
        else if (sinTexto == SinTexto::Archivado)
            ChatsEnFicheros::anadirCuerpo(linea, cuerpo, nCuerpo);
        else
            ChatsEnFicheros::anadirTexto(linea, cuerpo, nCuerpo);
        lineas.anadir(lineas.chat(s, 0, 5), fecha, linea);
    }
    sqlite3_finalize(s);
    // The table of each message's chat, when the query had one, is of no
    // more use: its memory goes before the chats are put together.
    sqlite3_create_function_v2(base.nativa(), kChatDelMensaje, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
    // A database that breaks half-way still gives what came before, and the
    // log says why the rest is missing; one that gives nothing at all is not
    // read.
    const bool entera = paso == SQLITE_DONE;
    if (!entera) {
        if (!Extraccion::seguir())
            return Leidos{};
        *fallo = Extraccion::porQueNoSeLee(base);
        if (filas == 0)
            return std::nullopt;
        Extraccion::noPudeLeer(ruta, *fallo + kSoloHastaAhi);
        escritor.aMedias();
    }
    escritor.conocer(lineas.nombres());
    const bool releidas = lineas.entregarConClave(
        [&escritor](const QByteArray &clave, const QByteArray &nombre, const QByteArray &texto, qint64 mensajes) {
            escritor.escribir(nombre, texto, mensajes, clave);
            return Extraccion::seguir();
        });
    escritor.terminar();
    if (!releidas && Extraccion::seguir()) {
        Extraccion::noPudeLeer(ruta, QStringLiteral("no pude volver a leer los mensajes que aparté en el disco; "
                                                    "he guardado solo parte de las conversaciones"));
        return Leidos{escritor.escritos, escritor.chats};
    }
    return Leidos{escritor.escritos, escritor.chats, entera ? filas : -1};
}

// The same, and then the memory the reading's large tables took from the
// allocator goes back to the system: the allocator keeps freed blocks of that
// size for itself, and a window left open after a reading of a million
// messages held on to some sixty megabytes of them.
std::optional<Leidos> leerChats(const BaseDeDatos &base, const QString &ruta, const QByteArray &consulta,
                                SinTexto sinTexto, const QString &carpeta, const QString &trabajo, QString *fallo)
{
    auto leidos = leerChatsEnMemoria(base, ruta, consulta, sinTexto, carpeta, trabajo, fallo);
    ::malloc_trim(0);
    return leidos;
}

// Says in the log that a chat database read whole held no message at all,
// where the earlier chats would otherwise stay with no word.
void sinNingunMensaje(const QString &ruta, const QString &carpeta, const QString &cual)
{
    if (!Extraccion::seguir())
        return;
    QString linea = QFileInfo(ruta).fileName() + QStringLiteral(" no tiene ningún mensaje");
    const QDir chats(carpeta);
    if (!chats.entryList({QStringLiteral("*.txt")}, QDir::Files).isEmpty())
        linea += QStringLiteral(": las conversaciones que ya tenías en ") + cual + QStringLiteral(" siguen como estaban");
    Extraccion::avisar(linea + QLatin1Char('.'));
}

// One WhatsApp store into its chats folder; the summary part, or none.
std::optional<QString> chatsDeWhatsApp(const QString &ruta, const QString &nombre, const QString &carpeta,
                                       const QString &trabajo)
{
    const BaseDeDatos base = Extraccion::abrirPublico(ruta);
    if (!base) {
        Extraccion::noPudeLeer(ruta, QStringLiteral("no se pudo abrir"));
        return std::nullopt;
    }
    using Extraccion::columnaOpcional;
    const QByteArray clave = "COALESCE(" + columnaOpcional(base, "ZWACHATSESSION", "s", "ZPARTNERNAME") + ", "
                             + columnaOpcional(base, "ZWACHATSESSION", "s", "ZCONTACTJID") + ")";
    const QByteArray consulta = "SELECT " + clave + ", m.ZMESSAGEDATE, m.ZISFROMME, IFNULL(m.ZTEXT,''), "
                                + columnaOpcional(base, "ZWAMESSAGE", "m", "ZMEDIAITEM") + " IS NOT NULL, " + clave
                                + ", " + clave
                                + " FROM ZWAMESSAGE m JOIN ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION";
    QString fallo;
    const auto leidos = leerChats(base, ruta, consulta, SinTexto::Adjunto, carpeta, trabajo, &fallo);
    if (!leidos) {
        Extraccion::noPudeLeer(ruta, fallo);
        return std::nullopt;
    }
    if (leidos->filas == 0)
        sinNingunMensaje(ruta, carpeta, QStringLiteral("la carpeta ") + nombre + QStringLiteral("/") + CarpetaDatos::kChats);
    if (leidos->chats == 0)
        return std::nullopt;
    return nombre + QStringLiteral(": ") + Formato::concuerda(leidos->mensajes, "%n mensaje en ", "%n mensajes en ")
           + Formato::concuerda(leidos->chats, "%n chat", "%n chats");
}

// A copy of an app's media folder; the summary part, or none. Each file of
// the backup replaces its earlier copy; the rest of the folder (media the
// backup no longer holds, what the person put there) stays, and the summary
// counts what this backup brought.
std::optional<QString> mediosDeWhatsApp(const QString &medios, const QString &nombre, const QString &copia)
{
    Extraccion::NoGuardados noGuardados;
    const qint64 cuantos = CarpetaRelevada(copia).copiar(medios, &noGuardados);
    // Said, so that a full disk does not read as chats without photos.
    noGuardados.decir(QStringLiteral("el archivo de ") + nombre, QStringLiteral("archivos de ") + nombre);
    if (cuantos == 0 || !Extraccion::seguir())
        return std::nullopt;
    return nombre + QStringLiteral(": ")
           + Formato::concuerda(cuantos, "%n foto, audio o vídeo", "%n fotos, audios y vídeos");
}

// Each message's chat (the lowest when several hold it), read whole from
// chat_message_join in one plain scan and handed to the query through a
// function of this connection. Joined in SQL, every message cost a search in
// the join's message_id index and a fetch of its row: most of the reading's
// time on a large database.
class ChatsDeMensajes
{
public:
    // Registers chat_del_mensaje(rowid) on the connection, which keeps the
    // table until it closes; false when the table could not be read.
    static bool registrar(const BaseDeDatos &base)
    {
        auto chats = std::make_unique<ChatsDeMensajes>();
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(base.nativa(), "SELECT message_id, chat_id FROM chat_message_join", -1, &s, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(s);
            return false;
        }
        int paso = SQLITE_ROW;
        for (qint64 n = 0; (paso = sqlite3_step(s)) == SQLITE_ROW; ++n) {
            if (sqlite3_column_type(s, 0) == SQLITE_INTEGER && sqlite3_column_type(s, 1) == SQLITE_INTEGER)
                chats->pares.emplace_back(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
            if ((n & 0xffff) == 0xffff && !Extraccion::seguir())
                break;
        }
        sqlite3_finalize(s);
        if (paso != SQLITE_DONE)
            return false;
        chats->ordenar();
        return sqlite3_create_function_v2(base.nativa(), kChatDelMensaje, 1,
                                          SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, chats.release(),
                                          &ChatsDeMensajes::llamada, nullptr, nullptr,
                                          [](void *p) { delete static_cast<ChatsDeMensajes *>(p); })
               == SQLITE_OK;
    }

private:
    static void llamada(sqlite3_context *contexto, int, sqlite3_value **valores)
    {
        const auto *chats = static_cast<const ChatsDeMensajes *>(sqlite3_user_data(contexto));
        if (sqlite3_value_type(valores[0]) != SQLITE_INTEGER) {
            sqlite3_result_null(contexto);
            return;
        }
        const qint64 chat = chats->deMensaje(sqlite3_value_int64(valores[0]));
        if (chat == kNinguno)
            sqlite3_result_null(contexto);
        else
            sqlite3_result_int64(contexto, chat);
    }

    static constexpr qint64 kNinguno = std::numeric_limits<qint64>::min();

    // Messages are numbered from 1 up with few gaps: then each one's chat
    // sits at its number in a plain table, filled in one pass, with no sort
    // and no search per message. Numbers far apart keep the sorted pairs.
    void ordenar()
    {
        if (!pares.empty()) {
            const auto [menor, mayor] = std::minmax_element(pares.begin(), pares.end(),
                                                            [](const auto &a, const auto &b) { return a.first < b.first; });
            const qint64 primero = menor->first;
            const quint64 tramo = quint64(mayor->first) - quint64(primero);
            if (tramo < 4 * quint64(pares.size()) + 1024) {
                desde = primero;
                porNumero.assign(size_t(tramo) + 1, kNinguno);
                for (const auto &[mensaje, chat] : pares) {
                    qint64 &donde = porNumero[size_t(quint64(mensaje) - quint64(primero))];
                    if (donde == kNinguno || chat < donde)
                        donde = chat;
                }
                pares.clear();
                pares.shrink_to_fit();
                return;
            }
        }
        std::sort(pares.begin(), pares.end());
        // Sorted by message and then chat, the first of each message is its
        // lowest chat.
        pares.erase(std::unique(pares.begin(), pares.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
                    pares.end());
        pares.shrink_to_fit();
    }

    qint64 deMensaje(qint64 mensaje) const
    {
        if (!porNumero.empty()) {
            const quint64 i = quint64(mensaje) - quint64(desde);
            return mensaje >= desde && i < porNumero.size() ? porNumero[size_t(i)] : kNinguno;
        }
        const auto donde = std::lower_bound(pares.begin(), pares.end(), mensaje,
                                            [](const auto &par, qint64 m) { return par.first < m; });
        return donde == pares.end() || donde->first != mensaje ? kNinguno : donde->second;
    }

    std::vector<qint64> porNumero;
    qint64 desde = 0;
    std::vector<std::pair<qint64, qint64>> pares;
};

// The conversations of the Messages database. Each message belongs to its
// chat (a message sent from the iPhone often names no handle at all): a 1:1
// chat is named after the other party's handle, as the handle alone named it
// before; a group after its own name, else its participants. A message no
// chat holds goes by its handle, or to "Desconocido".
QByteArray consultaDeMensajes(const BaseDeDatos &base, const QByteArray &chatDelMensaje = QByteArrayLiteral(
                                  "(SELECT MIN(j.chat_id) FROM chat_message_join j WHERE j.message_id = m.ROWID)"))
{
    using Extraccion::columnaOpcional;
    using Extraccion::hayTabla;
    // The archived string is read only where there is no plain text: most
    // rows of a recent iPhone carry both.
    const QByteArray cuerpo = "IFNULL(m.text,''), CASE WHEN m.text IS NULL OR m.text = '' THEN "
                              + columnaOpcional(base, "message", "m", "attributedBody") + " END";
    const QByteArray donde = " WHERE (m.text IS NOT NULL AND m.text <> '') OR " + columnaOpcional(base, "message", "m", "attributedBody")
                             + " IS NOT NULL";
    if (!hayTabla(base, "chat") || !hayTabla(base, "chat_message_join")) {
        return "SELECT IFNULL(h.id,'Desconocido'), m.date, m.is_from_me, " + cuerpo
               + ", IFNULL(h.id,'Desconocido'), IFNULL(h.id,'Desconocido') FROM message m "
                 "LEFT JOIN handle h ON h.ROWID = m.handle_id"
               + donde;
    }
    const bool conGente = hayTabla(base, "chat_handle_join");
    const QByteArray gente = conGente ? "SELECT j.chat_id AS chat, h.id AS id FROM chat_handle_join j "
                                        "JOIN handle h ON h.ROWID = j.handle_id"
                                      : "SELECT NULL AS chat, NULL AS id WHERE 0";
    const QByteArray estilo = columnaOpcional(base, "chat", "c", "style");
    const QByteArray titulo = columnaOpcional(base, "chat", "c", "display_name");
    const QByteArray identificador = columnaOpcional(base, "chat", "c", "chat_identifier");
    // A group's rows are kept apart by the chat's own number, after every
    // handle in the order (U+10FFFF sorts last), so that no 1:1 chat loses
    // its name to a group that happens to share it.
    return "WITH gente AS (" + gente
           + "), "
             "cuantos AS (SELECT chat, COUNT(DISTINCT id) AS n, MIN(id) AS uno FROM gente GROUP BY chat), "
             "conv AS (SELECT c.ROWID AS id, ("
           + estilo + " = 43 OR IFNULL(k.n,0) > 1) AS grupo, " + titulo + " AS titulo, " + identificador
           + " AS identificador, k.uno AS uno FROM chat c LEFT JOIN cuantos k ON k.chat = c.ROWID), "
             "nombres AS MATERIALIZED (SELECT id, grupo, CASE WHEN grupo THEN COALESCE(NULLIF(titulo,''), "
             "(SELECT group_concat(id, ', ') FROM (SELECT DISTINCT g.id AS id FROM gente g WHERE g.chat = conv.id "
             "ORDER BY g.id)), NULLIF(identificador,''), 'Grupo') "
             "ELSE COALESCE(uno, NULLIF(identificador,'')) END AS nombre FROM conv) "
             "SELECT CASE WHEN v.grupo THEN char(1114111) || v.id ELSE COALESCE(v.nombre, h.id, 'Desconocido') END, "
             "m.date, m.is_from_me, "
           + cuerpo
           + ", COALESCE(v.nombre, h.id, 'Desconocido'), "
             "CASE WHEN v.grupo THEN IFNULL(h.id,'Desconocido') ELSE COALESCE(v.nombre, h.id, 'Desconocido') END "
             "FROM message m LEFT JOIN nombres v ON v.id = "
           + chatDelMensaje + " "
             "LEFT JOIN handle h ON h.ROWID = m.handle_id"
           + donde;
}

} // namespace

namespace Extraccion {

std::optional<QString> mensajes(const QString &desde, const QString &a)
{
    const auto ruta = buscarBase(QStringLiteral("sms.db"), desde, kSmsDeIOS);
    if (!ruta)
        return std::nullopt;
    const BaseDeDatos base = abrirPublico(*ruta);
    if (!base) {
        noPudeLeer(*ruta, QStringLiteral("no se pudo abrir"));
        return std::nullopt;
    }
    // From iOS 16 on most texts are only in attributedBody.
    QString fallo;
    const QByteArray consulta = hayTabla(base, "chat_message_join") && ChatsDeMensajes::registrar(base)
                                    ? consultaDeMensajes(base, QByteArrayLiteral("chat_del_mensaje(m.ROWID)"))
                                    : consultaDeMensajes(base);
    if (!seguir())
        return std::nullopt;
    const auto leidos = leerChats(base, *ruta, consulta, SinTexto::Archivado, CarpetaDatos::carpetaMensajes(a), desde, &fallo);
    if (!leidos) {
        noPudeLeer(*ruta, fallo);
        return std::nullopt;
    }
    if (leidos->filas == 0)
        sinNingunMensaje(*ruta, CarpetaDatos::carpetaMensajes(a), QStringLiteral("la carpeta Mensajes"));
    if (leidos->chats == 0)
        return std::nullopt;
    return QStringLiteral("Mensajes: ") + QString::number(leidos->mensajes)
           + Formato::concuerda(leidos->chats, " en %n conversación (carpeta Mensajes)",
                                " en %n conversaciones (carpeta Mensajes)");
}

std::optional<QString> whatsapp(const QString &desde, const QString &a)
{
    QStringList partes;
    // WhatsApp and WhatsApp Business keep stores of the same name, each in
    // its own app group: both are read, each into its own folder.
    const auto business = RutaSegura::ficheroDentroDe(desde + QLatin1Char('/') + kGrupoBusiness + QLatin1Char('/') + kChatStorage, desde);
    auto normal = buscarBase(kChatStorage, desde, {kGrupoWhatsApp + QLatin1Char('/') + kChatStorage});
    if (normal && business && QFileInfo(*normal).canonicalFilePath() == QFileInfo(*business).canonicalFilePath())
        normal.reset();
    if (normal) {
        if (auto parte = chatsDeWhatsApp(*normal, CarpetaDatos::kWhatsApp, CarpetaDatos::carpetaChatsWhatsApp(a), desde))
            partes << *parte;
    }
    if (const auto medios = carpetaDentro(desde, QStringLiteral("WhatsApp/Media")); medios && seguir()) {
        if (auto parte = mediosDeWhatsApp(*medios, CarpetaDatos::kWhatsApp, CarpetaDatos::carpetaFotosWhatsApp(a)))
            partes << *parte;
    }
    if (business && seguir()) {
        if (auto parte = chatsDeWhatsApp(*business, CarpetaDatos::kWhatsAppBusiness,
                                         CarpetaDatos::carpetaChatsWhatsAppBusiness(a), desde))
            partes << *parte;
    }
    if (const auto medios = carpetaDentro(desde, kGrupoBusiness + QStringLiteral("/Message/Media")); medios && seguir()) {
        if (auto parte = mediosDeWhatsApp(*medios, CarpetaDatos::kWhatsAppBusiness,
                                          CarpetaDatos::carpetaFotosWhatsAppBusiness(a)))
            partes << *parte;
    }
    if (partes.isEmpty())
        return std::nullopt;
    return partes.join(QLatin1Char('\n'));
}

}
