// How fast an extraction turns a backup into "Mis datos". First every reader
// once, on a backup that holds every database. Then the messages reader
// alone against what a person would run to get the same rows out: a plain
// `sqlite3 -readonly` CSV export of the tables it reads (message, chat,
// chat_message_join, chat_handle_join, handle), in interleaved rounds, by the
// clock and by processor time. The Messages database is shaped as a
// person's: 1,000,000 messages in 2,989 chats of very different sizes (the
// largest some 69,000 messages, the smallest about 110), a tenth of them
// groups, everyday Spanish text with accents and emoji, one message in ten
// kept only as an archived attributed string (a third of those longer than
// 127 bytes, whose length the archive writes in two bytes), one in a
// thousand in no chat. Ours and the export take turns at going first, so
// that neither always finds the other's pages in the cache. Each round our
// reading writes into an empty folder of its own, as a person's first
// extraction does (the headline), and then again over the folder of the
// last extraction, where a chat with nothing new is compared and not
// written; the export writes a new file each time. Every ratio is taken
// within its round.

#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "platform/Entorno.h"

#include "Medidas.h"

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
#include <optional>

namespace {

constexpr int kMensajes = 1000000;
// An odd count, so the median of a round's ratios is the middle one; rounds are numbered from 0
// and the even ones start with ours, which gives us the first turn in three of the five.
constexpr int kVueltas = 5;

// Makes the database at `ruta` by running all of `sql` on one connection, so temporary tables made
// early in the text can be used later in it and vanish when the connection closes. False means the
// file could not be opened or a statement failed; what was written until then may stay on the
// disk, so a caller has to give up on the copy.
bool crear(const QString &ruta, const QString &sql)
{
    // SQLite creates a missing file but not the folders above it.
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(ruta).constData(), &db) != SQLITE_OK)
        return false;
    char *error = nullptr;
    const QByteArray texto = (QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;") + sql
                              + QStringLiteral("; COMMIT;")).toUtf8();
    // The statements run in order and the first error stops the rest, COMMIT included.
    const bool bien = sqlite3_exec(db, texto.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!bien)
        std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(ruta).fileName()), error ? error : "?");
    // The message is allocated by SQLite and has to go back through its own free; with no error
    // the pointer is null, which sqlite3_free accepts.
    sqlite3_free(error);
    sqlite3_close(db);
    return bien;
}

// The opening of a statement, not a whole one: it names a table n whose column i runs from 1 to
// `n`, and the INSERT or SELECT that uses it must follow at once. serie(500) gives the rows 1 to
// 500. The first row is there before the limit is looked at, so even 0 would give one row.
QString serie(int n)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(n);
}

// The Messages database, as an iPhone keeps it (its tables, columns and
// indexes): the chat of message i drawn so that a few chats hold most
// messages, its text made of one to three everyday sentences.
const char *const kMensajesSql =
    "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, service TEXT NOT NULL, uncanonicalized_id TEXT, person_centric_id TEXT, UNIQUE (id, service)); "
    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT, replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT, country TEXT, attributedBody BLOB, version INTEGER DEFAULT 0, type INTEGER DEFAULT 0, service TEXT, account TEXT, account_guid TEXT, error INTEGER DEFAULT 0, date INTEGER, date_read INTEGER, date_delivered INTEGER, is_delivered INTEGER DEFAULT 0, is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0, is_empty INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0, cache_has_attachments INTEGER DEFAULT 0, item_type INTEGER DEFAULT 0, group_title TEXT, associated_message_guid TEXT, associated_message_type INTEGER DEFAULT 0, thread_originator_guid TEXT); "
    "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER, state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, room_name TEXT, account_login TEXT, is_archived INTEGER DEFAULT 0, last_addressed_handle TEXT, display_name TEXT, group_id TEXT); "
    "CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE(chat_id, handle_id)); "
    "CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, message_date INTEGER DEFAULT 0, PRIMARY KEY (chat_id, message_id)); "
    "CREATE TEMP TABLE frases (n INTEGER PRIMARY KEY, t TEXT); "
    "INSERT INTO frases (t) VALUES ('¿Quedamos mañana a las ocho?'), ('Vale, nos vemos allí 😊'), ('Ya estoy en casa'), ('¿Qué tal el día? 🙂'), ('Mañana no puedo, lo siento'), ('He comprado el pan y la leche'), ('Llámame cuando puedas 📞'), ('¡Feliz cumpleaños! 🎉🎂'), ('Está lloviendo muchísimo ☔'), ('Te echo de menos ❤️'), ('El tren llega con retraso 🚆'), ('Acuérdate de la reunión del jueves'), ('Perfecto 👍'), ('Jajaja 😂😂'), ('Buenos días ☀️'), ('Buenas noches, descansa 🌙'), ('Ya he salido del trabajo'), ('Voy de camino, llego en diez minutos'), ('¿Has visto el partido? ⚽'), ('Gracias por todo 🙏'), ('La cena está lista 🍝'), ('No encuentro las llaves 🔑'), ('Mira esta foto 📷'), ('Estoy en el médico, luego te cuento'), ('¿Cuánto costó al final?'), ('Me parece genial, adelante'), ('Hace un frío tremendo ❄️'), ('Recoge a los niños a las cinco, por favor'), ('Te mando la dirección ahora'), ('Qué pasada de concierto 🎶'), ('Ánimo con el examen 💪'), ('He reservado mesa para cuatro'), ('El fin de semana vamos a la playa 🏖️'), ('Ayer fue un día larguísimo'), ('Pásame el número de Begoña'), ('Sí'), ('No'), ('Ok'), ('Un abrazo muy fuerte 🤗'), ('Avísame cuando llegues'); "
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2989) "
    "INSERT INTO handle (ROWID, id, service) SELECT i, CASE WHEN i % 7 = 0 THEN 'persona' || i || '@correo.es' ELSE '+346' || printf('%08d', i * 7919 % 100000000) END, CASE WHEN i % 3 = 0 THEN 'SMS' ELSE 'iMessage' END FROM n; "
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2989) "
    "INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name, display_name) SELECT i, 'iMessage;-;' || i, CASE WHEN i % 10 = 0 THEN 43 ELSE 45 END, CASE WHEN i % 10 = 0 THEN 'chat' || (100000000 + i) ELSE (SELECT id FROM handle WHERE ROWID = i) END, 'iMessage', CASE WHEN i % 20 = 0 THEN 'Familia ' || i || ' 👨‍👩‍👧' WHEN i % 10 = 0 THEN '' END FROM n; "
    "INSERT INTO chat_handle_join SELECT ROWID, ROWID FROM chat; "
    "INSERT OR IGNORE INTO chat_handle_join SELECT ROWID, 1 + (ROWID * 31) % 2989 FROM chat WHERE ROWID % 10 = 0; "
    "INSERT OR IGNORE INTO chat_handle_join SELECT ROWID, 1 + (ROWID * 57) % 2989 FROM chat WHERE ROWID % 10 = 0; "
    "INSERT OR IGNORE INTO chat_handle_join SELECT ROWID, 1 + (ROWID * 97) % 2989 FROM chat WHERE ROWID % 20 = 0; "
    "CREATE TEMP TABLE reparto AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
    "SELECT i, 1 + CAST(2989 * ((i * 2654435761) % 4294967296) / 4294967296.0 * ((i * 2654435761) % 4294967296) / 4294967296.0 * ((i * 2654435761) % 4294967296) / 4294967296.0 AS INTEGER) AS chat FROM n; "
    "INSERT INTO message (ROWID, guid, text, handle_id, attributedBody, service, account, date, date_read, date_delivered, is_delivered, is_finished, is_from_me, is_read) "
    "SELECT i, printf('%08X-%04X-%04X-%04X-%012X', i * 2654435761 % 4294967296, i % 65536, (i * 7) % 65536, (i * 13) % 65536, i * 40503), "
    " CASE WHEN i % 10 = 0 THEN NULL WHEN i % 5 = 1 THEN at || ' ' || bt WHEN i % 5 = 2 THEN at || ' ' || bt || ' ' || ct ELSE at END, "
    " CASE WHEN i % 2 = 1 AND i % 8 = 1 THEN 0 WHEN chat % 10 = 0 THEN CASE i % 3 WHEN 0 THEN chat WHEN 1 THEN 1 + (chat * 31) % 2989 ELSE 1 + (chat * 57) % 2989 END ELSE chat END, "
    // The string's length in one byte below 128, else 0x81 and two bytes, low
    // first; the whole a blob, as iOS stores it (|| alone gives text).
    " CASE WHEN i % 10 = 0 THEN CAST(x'040b73747265616d747970656481e803840140848484124e5341747472696275746564537472696e67008484084e534f626a656374008592848484084e53537472696e67019484012b' "
    "  || CASE WHEN length(archivado) < 128 THEN (SELECT b FROM octetos WHERE n = length(archivado)) "
    "      ELSE x'81' || (SELECT b FROM octetos WHERE n = length(archivado) % 256) || (SELECT b FROM octetos WHERE n = length(archivado) / 256) END "
    "  || archivado || x'8684026949010192848484084e5344696374696f6e6172790094840169018692' AS BLOB) END, "
    " CASE WHEN i % 3 = 0 THEN 'SMS' ELSE 'iMessage' END, 'E:ana@correo.es', "
    " 600000000000000000 + i * 60000000000, 600000000000000000 + i * 60000000000 + 5000000000, 600000000000000000 + i * 60000000000 + 1000000000, 1, 1, i % 2, 1 "
    "FROM (SELECT r.i AS i, r.chat AS chat, a.t AS at, b.t AS bt, c.t AS ct, "
    // A third of the archived texts are long ones, past 127 bytes.
    "  CAST(CASE WHEN r.i % 30 = 0 THEN a.t || ' ' || b.t || ' ' || c.t || '. Te cuento con calma lo que pasó ayer por la tarde, porque fue largo de verdad, y mañana te sigo contando el resto 😅 (' || r.i || ')' "
    "       ELSE a.t || ' (' || r.i || ')' END AS BLOB) AS archivado "
    "  FROM reparto r JOIN frases a ON a.n = 1 + r.i % 40 JOIN frases b ON b.n = 1 + (r.i * 7) % 40 JOIN frases c ON c.n = 1 + (r.i * 13) % 40); "
    "INSERT INTO chat_message_join SELECT chat, i, 600000000000000000 + i * 60000000000 FROM reparto WHERE i % 1000 <> 0; "
    "CREATE INDEX chat_handle_join_idx_handle_id ON chat_handle_join(handle_id); "
    "CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join(message_id); "
    "CREATE INDEX chat_message_join_idx_message_date_id_chat_id ON chat_message_join(chat_id, message_date, message_id); "
    "CREATE INDEX message_idx_handle ON message(handle_id, date); "
    "CREATE INDEX message_idx_date ON message(date); "
    "CREATE INDEX message_idx_is_read ON message(is_read, is_from_me, item_type); ";

// Every byte as a blob of its own, for lengths written in binary: SQLite's
// char() writes UTF-8, two bytes from 128 on.
QString octetos()
{
    // The table is temporary and belongs to one connection, so this text must go in front of the
    // messages SQL within the same call to crear. An archived length of 300, for instance, is
    // written from row 44 (300 % 256) and then row 1 (300 / 256).
    QString sql = QStringLiteral("CREATE TEMP TABLE octetos (n INTEGER PRIMARY KEY, b BLOB); INSERT INTO octetos VALUES ");
    // Each row pairs the number with its two hexadecimal digits: 0 gives (0, x'00') and 200 gives
    // (200, x'c8'). The padding to two digits matters, since SQLite rejects a blob literal with an
    // odd number of them. The comma goes in front of every row but the first.
    for (int n = 0; n < 256; ++n)
        sql += QStringLiteral("%1(%2, x'%3')").arg(n ? QStringLiteral(", ") : QString()).arg(n).arg(n, 2, 16, QLatin1Char('0'));
    return sql + QStringLiteral("; ");
}

// Lays out under `c` the databases and loose files the readers are run on, with the same contents
// at each run. `bien` carries the result along: after the first failure neither another database
// nor another file is made, and the caller gets false.
bool crearCopia(const QString &c)
{
    // The text goes through UTF-8 for its accents and emoji. A message's chat comes from the cube
    // of a scattered fraction of its number, which crowds messages into the low chats: message 1
    // has the fraction 0.618, its cube is 0.236, and 1 + 2989 × 0.236 cut to a whole number is
    // chat 706.
    bool bien = crear(c + QStringLiteral("/HomeDomain/Library/SMS/sms.db"), octetos() + QString::fromUtf8(kMensajesSql));
    // 200,000 messages over 500 chats, 400 in each: 1 + i % 500 stays between 1 and 500, so
    // message 499 goes to chat 500 and message 500 to chat 1. One in twenty has a media item and
    // no text. In these texts the space in "i % 2" is needed: QString::arg would take a percent
    // sign followed at once by a digit for a place to fill.
    bien = bien && crear(
        c + QStringLiteral("/AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite"),
        QStringLiteral("CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZCONTACTJID VARCHAR, ZPARTNERNAME VARCHAR);"
                       "CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZISFROMME INTEGER, ZMESSAGETYPE INTEGER, "
                       "ZCHATSESSION INTEGER, ZMEDIAITEM INTEGER, ZMESSAGEDATE TIMESTAMP, ZTEXT VARCHAR);"
                       "%1 INSERT INTO ZWACHATSESSION SELECT i, '346' || i || '@s.whatsapp.net', 'Contacto ' || i FROM n;"
                       "%2 INSERT INTO ZWAMESSAGE SELECT i, i % 2, 0, 1 + i % 500, CASE WHEN i % 20 = 0 THEN i END, "
                       "600000000 + i * 60, CASE WHEN i % 20 = 0 THEN NULL ELSE 'Un mensaje de WhatsApp ' || i END FROM n")
            .arg(serie(500), serie(200000)));
    // Two numbers for each of the 2,000 people: values 1 and 2001 both belong to person 2, and
    // value 2000 to person 1.
    bien = bien && crear(c + QStringLiteral("/HomeDomain/Library/AddressBook/AddressBook.sqlitedb"),
                         QStringLiteral("CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, First TEXT, Last TEXT, "
                                        "Organization TEXT);"
                                        "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, "
                                        "property INTEGER, label INTEGER, value TEXT);"
                                        "%1 INSERT INTO ABPerson SELECT i, 'Nombre' || i, 'Apellido' || i, NULL FROM n;"
                                        "%2 INSERT INTO ABMultiValue SELECT i, 1 + i % 2000, 3, 1, '+34600' || i FROM n")
                             .arg(serie(2000), serie(4000)));
    // Calls come 600 apart in date, made and received by turns, with durations from 0 to 299;
    // every 300th call has a duration of zero.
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
    // Each entry ends 3,600 after it starts. One in four also has a due date, and half of those a
    // completion date: 2,500 and 1,250 of the 10,000 entries.
    bien = bien && crear(c + QStringLiteral("/HomeDomain/Library/Calendar/Calendar.sqlitedb"),
                         QStringLiteral("CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY, summary TEXT, "
                                        "start_date REAL, end_date REAL, due_date REAL, completion_date REAL);"
                                        "%1 INSERT INTO CalendarItem SELECT i, 'Cita ' || i, 600000000 + i * 3600, "
                                        "600003600 + i * 3600, CASE WHEN i % 4 = 0 THEN 600000000 + i END, "
                                        "CASE WHEN i % 8 = 0 THEN 600000000 + i END FROM n")
                             .arg(serie(10000)));
    // Five visits to each address: visits 1, 20001, 40001, 60001 and 80001 all point to item 2.
    // The addresses carry their number because the column is UNIQUE and a repeated one would make
    // the whole database fail.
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
    // The largest table after the messages: 300,000 samples shared evenly among twelve types,
    // 25,000 each, with no end date in any of them.
    bien = bien && crear(c + QStringLiteral("/HealthDomain/Health/healthdb_secure.sqlite"),
                         QStringLiteral("CREATE TABLE samples (data_id INTEGER PRIMARY KEY, start_date REAL, "
                                        "end_date REAL, data_type INTEGER);"
                                        "%1 INSERT INTO samples SELECT i, 600000000 + i * 60, NULL, i % 12 FROM n")
                             .arg(serie(300000)));
    // The row numbers 1 to 100 are also the names of the .amr files written further down, so the
    // two counts have to change together.
    bien = bien && crear(c + QStringLiteral("/HomeDomain/Library/Voicemail/voicemail.db"),
                         QStringLiteral("CREATE TABLE voicemail (ROWID INTEGER PRIMARY KEY, sender TEXT, date INTEGER, "
                                        "duration INTEGER);"
                                        "%1 INSERT INTO voicemail SELECT i, '+34600' || i, 600000000 + i, 30 FROM n")
                             .arg(serie(100)));
    // The contents are filler and only the sizes count: 150 recordings of 64 KiB come to about 9
    // MiB, and 2,000 photos of 256 KiB to 500 MiB, which the temporary folder must have room for.
    const QByteArray audio(64 * 1024, 'a');
    const QByteArray foto(256 * 1024, 'f');
    // Writes one file, making its folder first; a write that takes fewer bytes than given counts
    // as a failure.
    auto fichero = [](const QString &ruta, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(ruta).absolutePath());
        QFile f(ruta);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    // With `bien` in the condition, a failure ends this loop and keeps the following ones from
    // starting, so a later success cannot overwrite it.
    for (int i = 1; bien && i <= 100; ++i)
        bien = fichero(c + QStringLiteral("/HomeDomain/Library/Voicemail/%1.amr").arg(i), audio);
    for (int i = 1; bien && i <= 50; ++i)
        bien = fichero(c + QStringLiteral("/MediaDomain/Recordings/%1.m4a").arg(i), audio);
    // Forty photos in each of fifty folders, named 0 to 49: photo 50 goes to folder 0 and photo 51
    // to folder 1.
    for (int i = 1; bien && i <= 2000; ++i)
        bien = fichero(c + QStringLiteral("/WhatsApp/Media/%1/%2.jpg").arg(i % 50).arg(i), foto);
    return bien;
}

// Processor seconds used so far by this process, all its threads together, so work a reader hands
// to other threads is counted too. Only the difference between two calls is of use. Child
// processes are not in it; procesadorHijos counts those.
double procesador()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The system's load over the last minute.
double carga()
{
    // Stays at 0 when the file is missing or cannot be read, so a load of 0.0 in the report may
    // also mean that it is unknown.
    double uno = 0;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &uno) != 1)
            uno = 0;
        std::fclose(f);
    }
    return uno;
}

// User and system seconds of the children that have ended and been waited for. A child still
// running adds nothing, so the second reading has to come after waitForFinished. The figure adds
// up over all the children so far, hence a difference is taken around each export.
double procesadorHijos()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

} // namespace

// Builds the copy, runs every reader once into `a`, and then does the rounds. That order is
// needed: the first pass leaves in `a` the extraction that each round reads over again. Any
// failure ends the run with 1, before the final ratios are printed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Holds the copy, the extractions and the exported CSV, and is deleted with all of them when
    // main returns, on the early exits too.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    Medidas::aislar(dir.path());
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
    // A reader that gives nothing adds no summary, and the count below notices it. `uno` times
    // each reader by itself while `reloj` keeps running over them all.
    for (const Extraccion::Lector lector : Extraccion::lectores()) {
        uno.start();
        if (const auto r = lector(desde, a))
            resumenes << *r + QStringLiteral("  [%1 s]").arg(double(uno.nsecsElapsed()) / 1e9, 0, 'f', 2);
    }
    // The page is made from `a`, where the readers have just written, so it has to come after the
    // loop.
    uno.start();
    if (const auto r = Extraccion::chatsEnPagina(a))
        resumenes << *r + QStringLiteral("  [%1 s]").arg(double(uno.nsecsElapsed()) / 1e9, 0, 'f', 2);
    // Read on its own because the final report gives the page's time apart; it is taken even if no
    // page came out, though the check below then ends the run.
    const double pagina = double(uno.nsecsElapsed()) / 1e9;
    const double todos = double(reloj.nsecsElapsed()) / 1e9;
    const double todosCpu = procesador() - cpu;
    for (const QString &r : resumenes)
        std::printf("%s\n", qPrintable(r));
    std::printf("Los once lectores y la página: %.2f s (%.2f s de procesador), %lld resúmenes\n", todos, todosCpu,
                static_cast<long long>(resumenes.size()));
    // Eleven readers and the page. Whoever adds or removes a reader must change this number and
    // the word in the line printed above.
    if (resumenes.size() != 12) {
        std::fprintf(stderr, "Algún lector no devolvió nada\n");
        return 1;
    }

    // The messages reader alone, against a plain export of the same tables,
    // in turns: into an empty folder, and over the last extraction's.
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // Looked for in the PATH before any round starts, since every ratio needs the export as its
    // divisor.
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "Sin la herramienta sqlite3 no hay comparación\n");
        return 1;
    }
    const QString sms = desde + QStringLiteral("/HomeDomain/Library/SMS/sms.db");
    const QString exportacion = dir.filePath(QStringLiteral("sqlite3.csv"));
    // Taken before the first round and again after the last, so that the report shows whether the
    // machine was busy with something else.
    const double cargaAntes = carga();
    // One ratio per round in each list, by clock and by processor: the first two for the empty
    // folder, the others for the folder of the last extraction.
    QList<double> reloj1, cpu1, relojEncima, cpuEncima;
    qint64 bytesPeer = 0;
    for (int vuelta = 0; vuelta < kVueltas; ++vuelta) {
        double segundos = 0, segundosCpu = 0, encima = 0, encimaCpu = 0;
        std::optional<QString> resumen;
        // Into `carpeta`: its clock and processor time.
        auto leer = [&](const QString &carpeta, double &s, double &c) {
            // `reloj` and `cpu` are shared with the earlier pass and `suya`, so they are set again
            // right before the reading; nothing slow may come between these lines and the call.
            reloj.restart();
            cpu = procesador();
            resumen = Extraccion::mensajes(desde, carpeta);
            s = double(reloj.nsecsElapsed()) / 1e9;
            c = procesador() - cpu;
            // The cause is told here, and the false result makes the round, and with it the run,
            // stop. That is also why `resumen` can be read without a check once both sides have
            // succeeded.
            if (!resumen)
                std::fprintf(stderr, "El lector de mensajes no devolvió nada\n");
            return resumen.has_value();
        };
        // A folder no extraction has written to, gone after the round.
        QTemporaryDir vacia(dir.filePath(QStringLiteral("vuelta-XXXXXX")));
        // The empty folder goes first and the reading over `a` second, in every round. The second
        // one therefore finds the database already read a moment ago, whoever opened the round.
        auto nuestra = [&] {
            return vacia.isValid() && leer(vacia.filePath(QStringLiteral("Mis datos")), segundos, segundosCpu)
                   && leer(a, encima, encimaCpu);
        };
        double peerSegundos = 0, peerCpu = 0;
        auto suya = [&] {
            // Done before the clock starts, so that deleting the last CSV is not charged to the
            // export. In the first round there is nothing to delete and the result is ignored.
            QFile::remove(exportacion);
            QProcess peer;
            peer.setStandardOutputFile(exportacion);
            // Read before the start, for the time of earlier exports is already in the sum.
            const double cpuHijos = procesadorHijos();
            reloj.restart();
            // The arguments go as a list, without a shell, so the spaces in the SQL need no
            // quoting. The output goes straight to the file and does not pass through this
            // process, which would add to the export's time.
            peer.start(sqlite3, {QStringLiteral("-readonly"), QStringLiteral("-csv"), sms,
                                 QStringLiteral("SELECT * FROM message; SELECT * FROM chat; SELECT * FROM chat_message_join; "
                                                "SELECT * FROM chat_handle_join; SELECT * FROM handle;")});
            // A wait of -1 has no time limit. It gives false if the program could not be started,
            // and a nonzero exit code covers an export that started and failed.
            if (!peer.waitForFinished(-1) || peer.exitCode() != 0) {
                std::fprintf(stderr, "sqlite3 falló: %s\n", peer.readAllStandardError().constData());
                return false;
            }
            // The clock includes starting the process, as it would for a person running the
            // command; our reading runs inside this one and has no such cost.
            peerSegundos = double(reloj.nsecsElapsed()) / 1e9;
            peerCpu = procesadorHijos() - cpuHijos;
            bytesPeer = QFileInfo(exportacion).size();
            return true;
        };
        // Turns about: whoever goes second finds the database warm.
        const bool primeroNuestra = vuelta % 2 == 0;
        // Either branch runs both sides, unless the first one fails, in which case the second is
        // skipped. Rounds 1, 3 and 5 as printed begin with ours, 2 and 4 with sqlite3.
        if (!(primeroNuestra ? nuestra() && suya() : suya() && nuestra()))
            return 1;
        std::printf("vuelta %d (%s primero): %s: %.2f s (%.2f s de procesador) en una carpeta vacía, %.2f s (%.2f s) "
                    "sobre la extracción anterior; exportación llana: %.2f s (%.2f s)\n",
                    vuelta + 1, primeroNuestra ? "el nuestro" : "sqlite3", qPrintable(*resumen), segundos, segundosCpu,
                    encima, encimaCpu, peerSegundos, peerCpu);
        // Ours over theirs, so below 1 ours is the faster: 3 s against 2 s gives 1.5. Both
        // readings of ours are divided by the same export, the one of this round, so that a slow
        // spell of the machine weighs on both sides of the ratio.
        reloj1 << segundos / peerSegundos;
        cpu1 << segundosCpu / peerCpu;
        relojEncima << encima / peerSegundos;
        cpuEncima << encimaCpu / peerCpu;
    }
    const double cargaDespues = carga();
    const Medidas::MinMediana porReloj = Medidas::minMediana(reloj1);
    const Medidas::MinMediana porCpu = Medidas::minMediana(cpu1);
    const Medidas::MinMediana encimaReloj = Medidas::minMediana(relojEncima);
    const Medidas::MinMediana encimaPorCpu = Medidas::minMediana(cpuEncima);
    // The byte count is that of the last round's export; the page's time comes from the single
    // pass at the start, not from the rounds.
    std::printf("La exportación llana escribe %lld bytes; la página de conversaciones tardó %.2f s\n",
                static_cast<long long>(bytesPeer), pagina);
    // The leading figure is the smallest clock ratio for the empty folder, with its median after
    // it; the later pairs are minimum and then median. The arguments must keep the order of the
    // text, because printf matches them by position alone.
    std::printf("%.2f veces una exportación llana con sqlite3 -readonly -csv de las mismas tablas, escribiendo en una "
                "carpeta vacía (mínimo por reloj de los cocientes de cada vuelta; mediana %.2f; por procesador "
                "%.2f/%.2f); sobre la extracción anterior %.2f/%.2f (procesador %.2f/%.2f); %d vueltas, carga %.1f "
                "antes y %.1f después, %lld MB de memoria como mucho en todo el proceso, %lld MB al terminar\n",
                porReloj.minimo, porReloj.mediana, porCpu.minimo, porCpu.mediana, encimaReloj.minimo,
                encimaReloj.mediana, encimaPorCpu.minimo, encimaPorCpu.mediana, kVueltas, cargaAntes, cargaDespues,
                static_cast<long long>(Medidas::picoMB()), static_cast<long long>(Medidas::residenteMB()));
    return 0;
}
