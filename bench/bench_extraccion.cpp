// How fast an extraction turns a backup into "Mis datos": every reader on a
// backup that holds every database, with a Messages database of 1,000,000
// messages in 5,000 conversations, a tenth of them groups (one message in
// ten kept, as from iOS 16 on, only as an archived attributed string). The messages reader is then timed
// against the sqlite3 command-line tool writing the rows of the reader's own
// query to CSV, by the clock and by processor time.

#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "platform/Entorno.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kMensajes = 1000000;
constexpr int kChats = 5000;

bool crear(const QString &ruta, const QString &sql)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(ruta).constData(), &db) != SQLITE_OK)
        return false;
    char *error = nullptr;
    const QByteArray texto = (QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;") + sql
                              + QStringLiteral("; COMMIT;")).toUtf8();
    const bool bien = sqlite3_exec(db, texto.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!bien)
        std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(ruta).fileName()), error ? error : "?");
    sqlite3_free(error);
    sqlite3_close(db);
    return bien;
}

QString serie(int n)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(n);
}

bool crearCopia(const QString &c)
{
    bool bien = crear(
        c + QStringLiteral("/HomeDomain/Library/SMS/sms.db"),
        QStringLiteral(
            "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, "
            "service TEXT NOT NULL, uncanonicalized_id TEXT, person_centric_id TEXT, UNIQUE (id, service));"
            "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE, text TEXT, "
            "handle_id INTEGER DEFAULT 0, attributedBody BLOB, date INTEGER, is_from_me INTEGER DEFAULT 0, "
            "cache_has_attachments INTEGER DEFAULT 0);"
            "%2 INSERT INTO handle (ROWID, id, service) SELECT i, '+346' || printf('%08d', i), 'SMS' FROM n;"
            "%3 INSERT INTO message (guid, text, handle_id, attributedBody, date, is_from_me) "
            "SELECT 'g' || i, CASE WHEN i % 10 = 0 THEN NULL ELSE t END, 1 + (i * 7919) % %1, "
            "CASE WHEN i % 10 = 0 THEN x'00' END, "
            "700000000000000000 + i * 60000000000, i % 2 "
            "FROM (SELECT i, 'Mensaje de prueba número ' || i || ', con algo de texto como los de verdad' AS t FROM n)")
            .arg(kChats)
            .arg(serie(kChats), serie(kMensajes)));
    if (!bien)
        return false;
    // The chats as an iPhone keeps them, with its indexes: one in ten a group
    // (three or four people, half of them named), the rest 1:1 with the
    // handle; half of what the person sent names no handle; one message in a
    // thousand in no chat at all.
    bien = crear(c + QStringLiteral("/HomeDomain/Library/SMS/sms.db"),
                 QStringLiteral(
                     "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, "
                     "style INTEGER, state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, "
                     "service_name TEXT, room_name TEXT, account_login TEXT, is_archived INTEGER DEFAULT 0, "
                     "last_addressed_handle TEXT, display_name TEXT, group_id TEXT);"
                     "CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, "
                     "handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE(chat_id, handle_id));"
                     "CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, "
                     "message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, message_date INTEGER DEFAULT 0, "
                     "PRIMARY KEY (chat_id, message_id));"
                     "CREATE INDEX chat_handle_join_idx_handle_id ON chat_handle_join(handle_id);"
                     "CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join(message_id);"
                     "CREATE INDEX chat_message_join_idx_message_date_id_chat_id ON chat_message_join(chat_id, "
                     "message_date, message_id);"
                     "CREATE INDEX message_idx_handle ON message(handle_id, date);"
                     "%1 INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name, display_name) "
                     "SELECT i, 'SMS;-;' || i, CASE WHEN i % 10 = 0 THEN 43 ELSE 45 END, "
                     "CASE WHEN i % 10 = 0 THEN 'chat' || (100000000 + i) ELSE '+346' || printf('%08d', i) END, "
                     "'SMS', CASE WHEN i % 20 = 0 THEN 'Grupo ' || i END FROM n;"
                     "%1 INSERT INTO chat_handle_join SELECT i, i FROM n;"
                     "%1 INSERT OR IGNORE INTO chat_handle_join SELECT i, 1 + (i * 31) % %2 FROM n WHERE i % 10 = 0;"
                     "%1 INSERT OR IGNORE INTO chat_handle_join SELECT i, 1 + (i * 57) % %2 FROM n WHERE i % 20 = 0;"
                     "INSERT INTO chat_message_join SELECT handle_id, ROWID, date FROM message WHERE ROWID % 1000 <> 0;"
                     "UPDATE message SET handle_id = 0 WHERE is_from_me = 1 AND ROWID % 4 = 1")
                     .arg(serie(kChats))
                     .arg(kChats));
    if (!bien)
        return false;
    // SQLite builds the blob from its parts: header, length byte, text, tail.
    bien = bien && crear(c + QStringLiteral("/HomeDomain/Library/SMS/sms.db"),
                         QStringLiteral("UPDATE message SET attributedBody = "
                                        "x'040b73747265616d747970656481e803840140848484124e5341747472696275746564537472"
                                        "696e67008484084e534f626a656374008592848484084e53537472696e67019484012b'"
                                        " WHERE attributedBody IS NOT NULL"));
    bien = bien && crear(c + QStringLiteral("/HomeDomain/Library/SMS/sms.db"),
                         QStringLiteral("UPDATE message SET attributedBody = attributedBody || "
                                        "CAST(char(length(CAST(t AS BLOB))) || t AS BLOB) || x'8684026949010192' FROM "
                                        "(SELECT ROWID AS r, 'Mensaje de prueba número ' || ROWID || ', archivado' AS t "
                                        "FROM message WHERE attributedBody IS NOT NULL) WHERE ROWID = r"));
    bien = bien && crear(
        c + QStringLiteral("/AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite"),
        QStringLiteral("CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZCONTACTJID VARCHAR, ZPARTNERNAME VARCHAR);"
                       "CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZISFROMME INTEGER, ZMESSAGETYPE INTEGER, "
                       "ZCHATSESSION INTEGER, ZMEDIAITEM INTEGER, ZMESSAGEDATE TIMESTAMP, ZTEXT VARCHAR);"
                       "%1 INSERT INTO ZWACHATSESSION SELECT i, '346' || i || '@s.whatsapp.net', 'Contacto ' || i FROM n;"
                       "%2 INSERT INTO ZWAMESSAGE SELECT i, i % 2, 0, 1 + i % 500, CASE WHEN i % 20 = 0 THEN i END, "
                       "600000000 + i * 60, CASE WHEN i % 20 = 0 THEN NULL ELSE 'Un mensaje de WhatsApp ' || i END FROM n")
            .arg(serie(500), serie(200000)));
    bien = bien && crear(c + QStringLiteral("/HomeDomain/Library/AddressBook/AddressBook.sqlitedb"),
                         QStringLiteral("CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, First TEXT, Last TEXT, "
                                        "Organization TEXT);"
                                        "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, "
                                        "property INTEGER, label INTEGER, value TEXT);"
                                        "%1 INSERT INTO ABPerson SELECT i, 'Nombre' || i, 'Apellido' || i, NULL FROM n;"
                                        "%2 INSERT INTO ABMultiValue SELECT i, 1 + i % 2000, 3, 1, '+34600' || i FROM n")
                             .arg(serie(2000), serie(4000)));
    bien = bien && crear(c + QStringLiteral("/HomeDomain/Library/CallHistoryDB/CallHistory.storedata"),
                         QStringLiteral("CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, ZORIGINATED INTEGER, "
                                        "ZDATE TIMESTAMP, ZDURATION FLOAT, ZADDRESS VARCHAR);"
                                        "%1 INSERT INTO ZCALLRECORD SELECT i, i % 2, 600000000 + i * 600, i % 300, "
                                        "'+34600' || i FROM n")
                             .arg(serie(20000)));
    bien = bien && crear(c + QStringLiteral("/AppDomainGroup-group.com.apple.notes/NoteStore.sqlite"),
                         QStringLiteral("CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, "
                                        "ZMODIFICATIONDATE1 TIMESTAMP, ZSNIPPET VARCHAR, ZTITLE1 VARCHAR);"
                                        "%1 INSERT INTO ZICCLOUDSYNCINGOBJECT SELECT i, 600000000 + i, "
                                        "'Texto de la nota ' || i, 'Nota ' || i FROM n")
                             .arg(serie(2000)));
    bien = bien && crear(c + QStringLiteral("/HomeDomain/Library/Calendar/Calendar.sqlitedb"),
                         QStringLiteral("CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY, summary TEXT, "
                                        "start_date REAL, end_date REAL, due_date REAL, completion_date REAL);"
                                        "%1 INSERT INTO CalendarItem SELECT i, 'Cita ' || i, 600000000 + i * 3600, "
                                        "600003600 + i * 3600, CASE WHEN i % 4 = 0 THEN 600000000 + i END, "
                                        "CASE WHEN i % 8 = 0 THEN 600000000 + i END FROM n")
                             .arg(serie(10000)));
    bien = bien && crear(c + QStringLiteral("/AppDomain-com.apple.mobilesafari/Library/Safari/History.db"),
                         QStringLiteral("CREATE TABLE history_items (id INTEGER PRIMARY KEY, url TEXT NOT NULL UNIQUE);"
                                        "CREATE TABLE history_visits (id INTEGER PRIMARY KEY, history_item INTEGER, "
                                        "visit_time REAL, title TEXT);"
                                        "%1 INSERT INTO history_items SELECT i, 'https://example.com/' || i FROM n;"
                                        "%2 INSERT INTO history_visits SELECT i, 1 + i % 20000, 600000000 + i, "
                                        "'Página ' || i FROM n")
                             .arg(serie(20000), serie(100000)));
    bien = bien && crear(c + QStringLiteral("/HomeDomain/Library/Safari/Bookmarks.db"),
                         QStringLiteral("CREATE TABLE bookmarks (id INTEGER PRIMARY KEY, title TEXT, url TEXT);"
                                        "%1 INSERT INTO bookmarks SELECT i, 'Marcador ' || i, 'https://e.com/' || i FROM n")
                             .arg(serie(1000)));
    bien = bien && crear(c + QStringLiteral("/HealthDomain/Health/healthdb_secure.sqlite"),
                         QStringLiteral("CREATE TABLE samples (data_id INTEGER PRIMARY KEY, start_date REAL, "
                                        "end_date REAL, data_type INTEGER);"
                                        "%1 INSERT INTO samples SELECT i, 600000000 + i * 60, NULL, i % 12 FROM n")
                             .arg(serie(300000)));
    bien = bien && crear(c + QStringLiteral("/HomeDomain/Library/Voicemail/voicemail.db"),
                         QStringLiteral("CREATE TABLE voicemail (ROWID INTEGER PRIMARY KEY, sender TEXT, date INTEGER, "
                                        "duration INTEGER);"
                                        "%1 INSERT INTO voicemail SELECT i, '+34600' || i, 600000000 + i, 30 FROM n")
                             .arg(serie(100)));
    const QByteArray audio(64 * 1024, 'a');
    const QByteArray foto(256 * 1024, 'f');
    auto fichero = [](const QString &ruta, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(ruta).absolutePath());
        QFile f(ruta);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    for (int i = 1; bien && i <= 100; ++i)
        bien = fichero(c + QStringLiteral("/HomeDomain/Library/Voicemail/%1.amr").arg(i), audio);
    for (int i = 1; bien && i <= 50; ++i)
        bien = fichero(c + QStringLiteral("/MediaDomain/Recordings/%1.m4a").arg(i), audio);
    for (int i = 1; bien && i <= 2000; ++i)
        bien = fichero(c + QStringLiteral("/WhatsApp/Media/%1/%2.jpg").arg(i % 50).arg(i), foto);
    return bien;
}

double procesador()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double procesadorHijos()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    Entorno::ponerTemporalPrivado(dir.filePath(QStringLiteral("privado")));
    Entorno::ponerTemporalEnDisco(dir.filePath(QStringLiteral("trabajo")));
    const QString desde = dir.filePath(QStringLiteral("copia"));
    const QString a = dir.filePath(QStringLiteral("Mis datos"));
    if (!crearCopia(desde))
        return 1;

    // Every reader and the conversations page, as an extraction runs them.
    QElapsedTimer reloj;
    reloj.start();
    double cpu = procesador();
    QStringList resumenes;
    QElapsedTimer uno;
    for (const Extraccion::Lector lector : Extraccion::lectores()) {
        uno.start();
        if (const auto r = lector(desde, a))
            resumenes << *r + QStringLiteral("  [%1 s]").arg(double(uno.nsecsElapsed()) / 1e9, 0, 'f', 2);
    }
    uno.start();
    if (const auto r = Extraccion::chatsEnPagina(a))
        resumenes << *r + QStringLiteral("  [%1 s]").arg(double(uno.nsecsElapsed()) / 1e9, 0, 'f', 2);
    const double pagina = double(uno.nsecsElapsed()) / 1e9;
    const double todos = double(reloj.nsecsElapsed()) / 1e9;
    const double todosCpu = procesador() - cpu;
    for (const QString &r : resumenes)
        std::printf("%s\n", qPrintable(r));
    std::printf("Los once lectores y la página: %.2f s (%.2f s de procesador), %lld resúmenes\n", todos, todosCpu,
                static_cast<long long>(resumenes.size()));
    if (resumenes.size() != 12) {
        std::fprintf(stderr, "Algún lector no devolvió nada\n");
        return 1;
    }

    // The messages reader alone, against the sqlite3 tool on the same rows.
    QDir(a + QStringLiteral("/Mensajes")).removeRecursively();
    reloj.restart();
    cpu = procesador();
    const auto resumen = Extraccion::mensajes(desde, a);
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    const double segundosCpu = procesador() - cpu;
    if (!resumen) {
        std::fprintf(stderr, "El lector de mensajes no devolvió nada\n");
        return 1;
    }
    std::printf("%s: %.2f s, %.2f s de procesador (%lld mensajes/s)\n", qPrintable(*resumen), segundos, segundosCpu,
                static_cast<long long>(double(kMensajes) / segundos));

    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        std::printf("%lld mensajes/s (sin la herramienta sqlite3 no hay comparación)\n",
                    static_cast<long long>(double(kMensajes) / segundos));
        return 0;
    }
    QProcess peer;
    peer.setStandardOutputFile(dir.filePath(QStringLiteral("sqlite3.csv")));
    const double cpuHijos = procesadorHijos();
    reloj.restart();
    const QString sms = desde + QStringLiteral("/HomeDomain/Library/SMS/sms.db");
    const QByteArray consulta = Extraccion::consultaDeMensajes(Extraccion::abrirPublico(sms));
    peer.start(sqlite3, {QStringLiteral("-readonly"), QStringLiteral("-csv"), sms, QString::fromUtf8(consulta)});
    if (!peer.waitForFinished(-1) || peer.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 falló: %s\n", peer.readAllStandardError().constData());
        return 1;
    }
    const double peerSegundos = double(reloj.nsecsElapsed()) / 1e9;
    const double peerCpu = procesadorHijos() - cpuHijos;
    std::printf("sqlite3 -csv, las mismas filas: %.2f s, %.2f s de procesador (%lld bytes)\n", peerSegundos, peerCpu,
                static_cast<long long>(QFileInfo(dir.filePath(QStringLiteral("sqlite3.csv"))).size()));
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    std::printf("%.2f veces el tiempo de sqlite3 (reloj; %.2f por tiempo de procesador), %lld mensajes/s; la página "
                "de conversaciones, %.2f veces el lector de mensajes (meta: 1.5 como mucho); %ld MB de memoria como "
                "mucho en todo el proceso; sin hilo de ventana\n",
                segundos / peerSegundos, segundosCpu / peerCpu, static_cast<long long>(double(kMensajes) / segundos),
                pagina / segundos, uso.ru_maxrss / 1024);
    return 0;
}
