/*
 * Builds the files that tests of the backup readers work on: SQLite databases from lists of
 * statements, whole backup folders and a status plist, plus checks that read rows back or measure
 * disk use. The table lists hold plain SQL, handed to `crear` or `crearConWal`, which start from a
 * new file and run the statements in order; `leer` opens the result afterwards. Most folder
 * builders write through `fichero`, which makes parent folders, so no set-up call is needed first.
 * Failures come back as false or an empty list. The time zone is the one state shared by the whole
 * process.
 */
#include "CopiaDePrueba.h"

#include "platform/TrabajoEnDisco.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>

namespace {

// TZ is there before any thread, so that horaDeMadrid and the tests only
// replace its value. Where the run has none it names the file the C library
// and Qt read in its absence (an empty TZ would be UTC).
void variablesDeLaCopia()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}
// Registers the function to run while static objects are initialised, before main(), when a test
// has not yet had a chance to start threads.
Q_CONSTRUCTOR_FUNCTION(variablesDeLaCopia)

} // namespace

namespace CopiaDePrueba {

// As iOS 13 to 17 lay them out: the columns the readers read among others
// they do not, in iOS's order, so that no reader leans on a column iOS lacks.
const QStringList kMensajes = {
    QStringLiteral("CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, "
                   "service TEXT NOT NULL DEFAULT 'SMS', uncanonicalized_id TEXT, person_centric_id TEXT, "
                   "UNIQUE (id, service))"),
    QStringLiteral("CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE, text TEXT, "
                   "replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT, "
                   "country TEXT, attributedBody BLOB, version INTEGER DEFAULT 0, type INTEGER DEFAULT 0, "
                   "service TEXT, account TEXT, account_guid TEXT, error INTEGER DEFAULT 0, date INTEGER, "
                   "date_read INTEGER, date_delivered INTEGER, is_delivered INTEGER DEFAULT 0, "
                   "is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0, "
                   "is_empty INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0, cache_has_attachments INTEGER DEFAULT 0, "
                   "item_type INTEGER DEFAULT 0, group_title TEXT, associated_message_guid TEXT, "
                   "associated_message_type INTEGER DEFAULT 0, thread_originator_guid TEXT)"),
    QStringLiteral("CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE, "
                   "created_date INTEGER DEFAULT 0, start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, "
                   "mime_type TEXT, transfer_state INTEGER DEFAULT 0, is_outgoing INTEGER DEFAULT 0, "
                   "transfer_name TEXT, total_bytes INTEGER DEFAULT 0)"),
    QStringLiteral("CREATE TABLE message_attachment_join (message_id INTEGER REFERENCES message (ROWID) ON DELETE "
                   "CASCADE, attachment_id INTEGER REFERENCES attachment (ROWID) ON DELETE CASCADE, "
                   "UNIQUE(message_id, attachment_id))"),
    // A 1:1 chat has style 45 and the other party's handle as its
    // identifier; a group has style 43, "chat" and digits as its identifier
    // and a name only when someone gave it one.
    QStringLiteral("CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, "
                   "style INTEGER, state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, "
                   "service_name TEXT, room_name TEXT, account_login TEXT, is_archived INTEGER DEFAULT 0, "
                   "last_addressed_handle TEXT, display_name TEXT, group_id TEXT, is_filtered INTEGER DEFAULT 0, "
                   "successful_query INTEGER, engram_id TEXT, server_change_token TEXT, "
                   "ck_sync_state INTEGER DEFAULT 0, original_group_id TEXT, "
                   "last_read_message_timestamp INTEGER DEFAULT 0, cloudkit_record_id TEXT, "
                   "last_addressed_sim_id TEXT, is_blackholed INTEGER DEFAULT 0)"),
    QStringLiteral("CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, "
                   "handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE(chat_id, handle_id))"),
    QStringLiteral("CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, "
                   "message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, message_date INTEGER DEFAULT 0, "
                   "PRIMARY KEY (chat_id, message_id))"),
};

// WhatsApp's Core Data store (iOS 15): group events are rows with neither
// text nor media item.
const QStringList kWhatsApp = {
    QStringLiteral("CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                   "ZARCHIVED INTEGER, ZHIDDEN INTEGER, ZSESSIONTYPE INTEGER, ZUNREADCOUNT INTEGER, "
                   "ZGROUPINFO INTEGER, ZLASTMESSAGE INTEGER, ZLASTMESSAGEDATE TIMESTAMP, ZCONTACTIDENTIFIER VARCHAR, "
                   "ZCONTACTJID VARCHAR, ZETAG VARCHAR, ZLASTMESSAGETEXT VARCHAR, ZPARTNERNAME VARCHAR, "
                   "ZSAVEDINPUT VARCHAR)"),
    QStringLiteral("CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                   "ZCHILDMESSAGESDELIVEREDCOUNT INTEGER, ZDATAITEMVERSION INTEGER, ZDOCID INTEGER, "
                   "ZENCRETRYCOUNT INTEGER, ZFILTEREDRECIPIENTCOUNT INTEGER, ZFLAGS INTEGER, ZGROUPEVENTTYPE INTEGER, "
                   "ZISFROMME INTEGER, ZMESSAGEERRORSTATUS INTEGER, ZMESSAGESTATUS INTEGER, ZMESSAGETYPE INTEGER, "
                   "ZSORT INTEGER, ZSPOTLIGHTSTATUS INTEGER, ZSTARRED INTEGER, ZCHATSESSION INTEGER, "
                   "ZGROUPMEMBER INTEGER, ZLASTSESSION INTEGER, ZMEDIAITEM INTEGER, ZMESSAGEINFO INTEGER, "
                   "ZPARENTMESSAGE INTEGER, ZMESSAGEDATE TIMESTAMP, ZSENTDATE TIMESTAMP, ZFROMJID VARCHAR, "
                   "ZMEDIASECTIONID VARCHAR, ZPHASH VARCHAR, ZPUSHNAME VARCHAR, ZSTANZAID VARCHAR, ZTEXT VARCHAR, "
                   "ZTOJID VARCHAR)"),
    QStringLiteral("CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                   "ZCLOUDSTATUS INTEGER, ZFILESIZE INTEGER, ZMEDIAORIGIN INTEGER, ZMOVIEDURATION INTEGER, "
                   "ZMESSAGE INTEGER, ZASPECTRATIO FLOAT, ZLATITUDE FLOAT, ZLONGITUDE FLOAT, ZMEDIAURLDATE TIMESTAMP, "
                   "ZAUTHORNAME VARCHAR, ZCOLLECTIONNAME VARCHAR, ZMEDIALOCALPATH VARCHAR, ZMEDIAURL VARCHAR, "
                   "ZTHUMBNAILLOCALPATH VARCHAR, ZTITLE VARCHAR, ZVCARDNAME VARCHAR, ZVCARDSTRING VARCHAR)"),
};

// The same two tables as `kAgenda` but without the Note column: a query that names Note does not
// even prepare on this one, so a test that reads notes has to build from `kAgenda`.
const QStringList kContactos = {
    QStringLiteral("CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, First TEXT, Last TEXT, "
                   "Organization TEXT)"),
    QStringLiteral("CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, "
                   "label INTEGER, value TEXT)"),
};

const QStringList kAgenda = {
    QStringLiteral("CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, First TEXT, Last TEXT, "
                   "Organization TEXT, Note TEXT)"),
    QStringLiteral("CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, "
                   "label INTEGER, value TEXT)"),
};

// Neither table has a key on record_id, so SQLite accepts several images for one record, for
// example thumbnails that differ in format. The people themselves are not created here.
const QStringList kFotosAgenda = {
    QStringLiteral("CREATE TABLE ABFullSizeImage (record_id INTEGER, crop_x INTEGER, data BLOB)"),
    QStringLiteral("CREATE TABLE ABThumbnailImage (record_id INTEGER, format INTEGER, data BLOB)"),
};

// Core Data stores times as seconds since 1 January 2001 UTC, so ZDATE takes numbers such as
// 726000000, not text dates or Unix times.
const QStringList kLlamadas = {
    QStringLiteral("CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, ZADDRESS VARCHAR, ZDATE TIMESTAMP, "
                   "ZORIGINATED INTEGER, ZDURATION FLOAT)"),
};

// ZFOLDER, ZNOTEDATA and ZACCOUNT2 are bare integers with no foreign key. This single table is all
// the list creates, so a test that needs the rows of another table has to append its own CREATE
// TABLE statement.
const QStringList kNotas = {
    QStringLiteral("CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                   "ZCRYPTOITERATIONCOUNT INTEGER, ZISPASSWORDPROTECTED INTEGER, ZMARKEDFORDELETION INTEGER, "
                   "ZNEEDSTOBEFETCHEDFROMCLOUD INTEGER, ZFOLDER INTEGER, ZNOTEDATA INTEGER, ZACCOUNT2 INTEGER, "
                   "ZCREATIONDATE1 TIMESTAMP, ZMODIFICATIONDATE1 TIMESTAMP, ZIDENTIFIER VARCHAR, ZSNIPPET VARCHAR, "
                   "ZTITLE VARCHAR, ZTITLE1 VARCHAR, ZTITLE2 VARCHAR)"),
};

// Calendar.sqlitedb as iOS 12 and earlier keep events and reminders in it:
// a reminder has a due date and, once done, a completion date.
// The Reminders app's Core Data store, with the columns iOS 14 and later
// have (fewer than the real ones, in their real names).
const QStringList kRecordatorios = {
    QStringLiteral("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER)"),
    QStringLiteral("CREATE TABLE ZREMCDBASELIST (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZISGROUP INTEGER, "
                   "ZMARKEDFORDELETION INTEGER, ZACCOUNT INTEGER, ZPARENTLIST INTEGER, ZCKIDENTIFIER VARCHAR, ZNAME VARCHAR)"),
    QStringLiteral("CREATE TABLE ZREMCDREMINDER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZALLDAY INTEGER, "
                   "ZCOMPLETED INTEGER, ZFLAGGED INTEGER, ZMARKEDFORDELETION INTEGER, ZPRIORITY INTEGER, ZACCOUNT INTEGER, "
                   "ZLIST INTEGER, ZPARENTREMINDER INTEGER, ZCOMPLETIONDATE TIMESTAMP, ZCREATIONDATE TIMESTAMP, "
                   "ZDUEDATE TIMESTAMP, ZDISPLAYDATEDATE TIMESTAMP, ZLASTMODIFIEDDATE TIMESTAMP, ZCKIDENTIFIER VARCHAR, "
                   "ZDACALENDARITEMUNIQUEIDENTIFIER VARCHAR, ZNOTES VARCHAR, ZTITLE VARCHAR, ZTIMEZONE VARCHAR, "
                   "ZIDENTIFIER BLOB)"),
    QStringLiteral("INSERT INTO Z_PRIMARYKEY VALUES (21, 'REMCDBaseList', 0, 2), (33, 'REMCDReminder', 0, 9)"),
};

// calendar_id, location_id and organizer_id are plain numbers here: the list creates no table for
// them to refer to, and SQLite does not complain about values that lead nowhere.
const QStringList kCalendario = {
    QStringLiteral("CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, summary TEXT, "
                   "location_id INTEGER, description TEXT, start_date REAL, start_tz TEXT, end_date REAL, "
                   "all_day INTEGER, calendar_id INTEGER, orig_item_id INTEGER, orig_date REAL, organizer_id INTEGER, "
                   "self_attendee_id INTEGER, status INTEGER, availability INTEGER, privacy_level INTEGER, url TEXT, "
                   "last_modified REAL, sequence_num INTEGER, birthday_id INTEGER, modified_properties INTEGER, "
                   "external_tracking_status INTEGER, external_id TEXT, external_mod_tag TEXT, "
                   "unique_identifier TEXT, external_schedule_id TEXT, external_rep BLOB, response_comment TEXT, "
                   "hidden INTEGER, has_recurrences INTEGER, has_attendees INTEGER, UUID TEXT, entity_type INTEGER, "
                   "priority INTEGER, due_date REAL, due_tz TEXT, due_all_day INTEGER, completion_date REAL, "
                   "creation_date REAL, conference TEXT)"),
};

// The address is unique in history_items, so two visits to one page need one item and two rows in
// history_visits. Inserting the same address twice breaks the constraint and makes `crear` return
// false. The title belongs to the visit, not to the item.
const QStringList kHistorial = {
    QStringLiteral("CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL UNIQUE)"),
    QStringLiteral("CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT, history_item INTEGER NOT NULL, "
                   "visit_time REAL NOT NULL, title TEXT)"),
};

const QStringList kMarcadores = {
    QStringLiteral("CREATE TABLE bookmarks (id INTEGER PRIMARY KEY, title TEXT, url TEXT)"),
};

const QStringList kSalud = {
    QStringLiteral("CREATE TABLE samples (data_id INTEGER PRIMARY KEY, start_date REAL, end_date REAL, "
                   "data_type INTEGER)"),
};

const QStringList kBuzon = {
    QStringLiteral("CREATE TABLE voicemail (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, sender TEXT, date INTEGER, "
                   "duration INTEGER)"),
};

namespace {

// Runs the statements in order and stops at the first failure, after logging its SQL and SQLite's
// message. There is no surrounding transaction: what ran before the failure stays in the database
// unless the list itself opens one.
bool ejecutar(sqlite3 *db, const QStringList &sentencias)
{
    for (const QString &s : sentencias) {
        char *error = nullptr;
        if (sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            qWarning("SQL de prueba fallido: %s — %s", qPrintable(s), error ? error : "");
            // SQLite allocates the message, so it has to be released with sqlite3_free, which
            // accepts null too.
            sqlite3_free(error);
            return false;
        }
    }
    return true;
}

// Returns an open handle on a database with no earlier content, or null; the caller has to close
// it.
sqlite3 *abrirNueva(const QString &ruta)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    // The two side files go with the main one. Old tables would make CREATE TABLE fail, and a log
    // left by an earlier database must not sit beside a new file of the same name.
    for (const QString &fin : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(ruta + fin);
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(ruta).constData(), &db) != SQLITE_OK) {
        // A failed open can still hand back a handle that needs closing; closing a null one does
        // nothing.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

// The handle is closed whether or not the statements worked. After a failure the file stays on
// disk with whatever had run until then, so a false result does not mean that the path is empty.
bool crear(const QString &ruta, const QStringList &sentencias)
{
    sqlite3 *db = abrirNueva(ruta);
    if (!db)
        return false;
    const bool bien = ejecutar(db, sentencias);
    sqlite3_close(db);
    return bien;
}

bool crearConWal(const QString &ruta, const QStringList &sentencias, const QStringList &enElWal)
{
    sqlite3 *db = abrirNueva(ruta);
    if (!db)
        return false;
    // The order decides which file each row ends in. WAL mode comes first, and automatic
    // checkpoints are turned off so that no commit moves rows by itself. After `sentencias`, the
    // TRUNCATE checkpoint copies everything into the main file and cuts the log to zero bytes;
    // what `enElWal` then writes exists only in the log. The && chain skips the remaining steps
    // after a failure.
    bool bien = ejecutar(db, {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA wal_autocheckpoint=0")})
                && ejecutar(db, sentencias) && ejecutar(db, {QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")})
                && ejecutar(db, enElWal);
    // Closing would otherwise fold the log back into the main file.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
    // Checked after closing, because closing the last connection normally removes the log. With an
    // empty `enElWal` the log is still at zero bytes after the checkpoint, so the result is false
    // even though every statement worked.
    return bien && QFileInfo(ruta + QStringLiteral("-wal")).size() > 0;
}

// Runs the first statement in `consulta` and returns one list per row, in column order. A file
// that does not open, a query that does not prepare and a query without matches all give an empty
// list, so a check that expects no rows cannot tell them apart.
QList<QStringList> leer(const QString &ruta, const QString &consulta)
{
    QList<QStringList> filas;
    sqlite3 *db = nullptr;
    // Read-only mode without the create flag makes a missing file an error; a plain sqlite3_open
    // would accept it as a new, empty database.
    if (sqlite3_open_v2(QFile::encodeName(ruta).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return filas;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, consulta.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList fila;
            // SQLite converts numbers to text here, and a NULL value gives a null pointer that
            // fromUtf8 turns into a null string: SELECT 1, NULL yields "1" and a string that
            // compares equal to an empty one.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                fila << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            filas << fila;
        }
    }
    // The statement has to be finalised before closing, since sqlite3_close refuses a connection
    // that still has one. If preparation failed, `st` is null and this does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return filas;
}

// Changes the zone for the whole process, and nothing here restores it. Madrid is one hour ahead
// of UTC in winter and two in summer: 726000000 is 18:40 UTC in January, shown as 19:40, and
// 741600000 is 08:00 UTC in July, shown as 10:00.
void horaDeMadrid()
{
    qputenv("TZ", "Europe/Madrid");
    // Makes the C library read the new TZ value now; some of its conversions, such as localtime_r,
    // need not look at the variable again by themselves.
    tzset();
}

// Replaces the content of an existing file. Empty `bytes` are valid: the write returns 0, which
// equals the size, and an empty file remains.
bool fichero(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Returns false when the free room cannot be learnt or the empty file cannot be created.
bool mayorQueElSitioLibre(const QString &ruta)
{
    const auto disco = CarpetaDeTrabajo::disco();
    if (!disco || !fichero(ruta, {}))
        return false;
    QFile f(ruta);
    // Growing a file by resizing writes no data, so on a file system with sparse files the new
    // part takes no blocks. With 5000000000 bytes free the file reads as 6073741824 bytes long,
    // the extra part being 1073741824.
    return f.resize(disco->libre + (qint64(1) << 30));
}

// The catalogue is a run of the letter m, not a SQLite database, so this folder serves for copying
// and measuring but not for queries. With `ficheros` at 0 only the catalogue and the plist are
// written. A failed write stops the work and leaves the earlier files in place.
bool copiaDeMuchos(const QString &carpeta, int ficheros, qsizetype bytes, qsizetype catalogo)
{
    if (!fichero(carpeta + QStringLiteral("/Manifest.db"), QByteArray(catalogo, 'm'))
        || !fichero(carpeta + QStringLiteral("/Info.plist"), QByteArrayLiteral("<plist/>")))
        return false;
    const QByteArray contenido(bytes, 'f');
    for (int i = 0; i < ficheros; ++i) {
        // Hashing the index gives names that are spread over the folders yet the same on each run.
        // SHA-1 has 20 bytes, hence 40 hexadecimal characters: index 0 hashes the text "0", whose
        // digest starts with b6589fc6, so its file goes into folder "b6".
        const QString nombre = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha1).toHex());
        if (!fichero(carpeta + QLatin1Char('/') + nombre.left(2) + QLatin1Char('/') + nombre, contenido))
            return false;
    }
    return true;
}

// Stops at the first failure and leaves what was written so far. `copia` has to come without a
// trailing slash, and `destino` has to lie outside it, or the walk could meet its own output.
bool escribirComoAlDescifrar(const QString &copia, const QString &destino)
{
    auto escribir = [](const QString &desde, const QString &a) {
        QFile origen(desde);
        QFile copiaNueva(a);
        if (!origen.open(QIODevice::ReadOnly) || !copiaNueva.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QByteArray todo = origen.readAll();
        // QFile buffers small writes, so a full disk may show only when the buffer is emptied;
        // flushing here lets that error reach the result. Reading the whole content and writing it
        // back also turns the holes of a sparse file into real zeros.
        return copiaNueva.write(todo) == todo.size() && copiaNueva.flush();
    };
    if (!QDir().mkpath(destino + QStringLiteral("/.tmp")))
        return false;
    // Hidden entries are included and symbolic links are left out.
    QDirIterator it(copia, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        // Cutting off the length of `copia` keeps the slash that follows it: with "/a/b" as the
        // backup, "/a/b/3f/x" leaves "/3f/x", which is appended to `destino`.
        const QString a = destino + ruta.mid(copia.size());
        // `escribir` does not create folders. It relies on the iterator giving a directory before
        // its contents, so the mkpath for the parent has already run.
        if (it.fileInfo().isDir() ? !QDir().mkpath(a) : !escribir(ruta, a))
            return false;
    }
    // With the one copied by the walk, the destination ends up holding three catalogues, so a test
    // of disk space has to allow for its size three times. A backup without Manifest.db fails
    // here.
    for (const QString &nombre : {QStringLiteral("/.tmp/tmp1--Manifest.db"), QStringLiteral("/.tmp/tmp2--Manifest.db")}) {
        if (!escribir(copia + QStringLiteral("/Manifest.db"), destino + nombre))
            return false;
    }
    return true;
}

// Adds up allocated blocks rather than file lengths, so a file made by `mayorQueElSitioLibre`
// counts for next to nothing where holes are supported. An entry that cannot be examined adds 0
// instead of failing the sum.
qint64 ocupado(const QString &carpeta)
{
    auto bloques = [](const QString &ruta) {
        struct stat st {};
        // lstat measures a symbolic link itself, not its target. On Linux st_blocks counts units
        // of 512 bytes whatever the file system's block size: a one-byte file stored in a
        // 4096-byte block reports 8, which gives 4096.
        return ::lstat(QFile::encodeName(ruta).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
    };
    // The iterator gives only what lies below the folder, so the folder's own blocks are added
    // first.
    qint64 total = bloques(carpeta);
    // The System flag brings in entries that the other filters leave out, such as broken links,
    // sockets and pipes.
    QDirIterator it(carpeta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        total += bloques(it.next());
    return total;
}

}

// With an invalid date the whole Date key is left out, not written empty. `instantanea` goes into
// the XML unescaped, so it has to be plain text without & or <. The remaining keys are the same
// for every call.
QByteArray CopiaDePrueba::estado(const QString &instantanea, const QDateTime &fecha)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
                          "\t<key>BackupState</key>\n\t<string>new</string>\n"
                          "%1"
                          "\t<key>IsFullBackup</key>\n\t<false/>\n"
                          "\t<key>SnapshotState</key>\n\t<string>%2</string>\n"
                          "\t<key>UUID</key>\n\t<string>9B0F1D4E-27A3-4C55-9A1E-3D2B8F6C1A70</string>\n"
                          "\t<key>Version</key>\n\t<string>3.3</string>\n</dict>\n</plist>\n")
        .arg(fecha.isValid() ? QStringLiteral("\t<key>Date</key>\n\t<date>%1</date>\n").arg(fecha.toUTC().toString(Qt::ISODate))
                             : QString(),
             instantanea)
        .toUtf8();
}
