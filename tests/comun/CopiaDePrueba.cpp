#include "CopiaDePrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <ctime>

namespace CopiaDePrueba {

const QStringList kMensajes = {
    QStringLiteral("CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL, service TEXT)"),
    QStringLiteral("CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT, handle_id INTEGER "
                   "DEFAULT 0, date INTEGER, is_from_me INTEGER DEFAULT 0, cache_has_attachments INTEGER DEFAULT 0)"),
    QStringLiteral("CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, filename TEXT, mime_type TEXT)"),
    QStringLiteral("CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER)"),
};

const QStringList kWhatsApp = {
    QStringLiteral("CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZPARTNERNAME VARCHAR, ZCONTACTJID VARCHAR)"),
    QStringLiteral("CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZCHATSESSION INTEGER, ZISFROMME INTEGER, "
                   "ZMESSAGEDATE TIMESTAMP, ZTEXT VARCHAR, ZMEDIAITEM INTEGER)"),
    QStringLiteral("CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, ZMEDIALOCALPATH VARCHAR)"),
};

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

const QStringList kFotosAgenda = {
    QStringLiteral("CREATE TABLE ABFullSizeImage (record_id INTEGER, crop_x INTEGER, data BLOB)"),
    QStringLiteral("CREATE TABLE ABThumbnailImage (record_id INTEGER, format INTEGER, data BLOB)"),
};

const QStringList kLlamadas = {
    QStringLiteral("CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, ZADDRESS VARCHAR, ZDATE TIMESTAMP, "
                   "ZORIGINATED INTEGER, ZDURATION FLOAT)"),
};

const QStringList kNotas = {
    QStringLiteral("CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, ZTITLE1 VARCHAR, "
                   "ZMODIFICATIONDATE1 TIMESTAMP, ZSNIPPET VARCHAR)"),
};

const QStringList kCalendario = {
    QStringLiteral("CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, summary TEXT, "
                   "start_date REAL, end_date REAL, due_date REAL, completed INTEGER)"),
};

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

bool ejecutar(sqlite3 *db, const QStringList &sentencias)
{
    for (const QString &s : sentencias) {
        char *error = nullptr;
        if (sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            qWarning("SQL de prueba fallido: %s — %s", qPrintable(s), error ? error : "");
            sqlite3_free(error);
            return false;
        }
    }
    return true;
}

sqlite3 *abrirNueva(const QString &ruta)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    for (const QString &fin : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(ruta + fin);
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(ruta).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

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
    bool bien = ejecutar(db, {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA wal_autocheckpoint=0")})
                && ejecutar(db, sentencias) && ejecutar(db, {QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")})
                && ejecutar(db, enElWal);
    // Closing would otherwise fold the log back into the main file.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
    return bien && QFileInfo(ruta + QStringLiteral("-wal")).size() > 0;
}

QList<QStringList> leer(const QString &ruta, const QString &consulta)
{
    QList<QStringList> filas;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(ruta).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return filas;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, consulta.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList fila;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                fila << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            filas << fila;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return filas;
}

void horaDeMadrid()
{
    qputenv("TZ", "Europe/Madrid");
    tzset();
}

bool fichero(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}
