// How fast the messages reader turns a large Messages database into chat
// files: 1,000,000 messages in 5,000 conversations.

#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "platform/Entorno.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kMensajes = 1000000;
constexpr int kChats = 5000;

bool ejecutar(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error ? error : "?");
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool crearMensajes(const QString &ruta)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(ruta).constData(), &db) != SQLITE_OK)
        return false;
    const QByteArray filas = QStringLiteral(
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
        "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL, service TEXT);"
        "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT, handle_id INTEGER DEFAULT 0, "
        "date INTEGER, is_from_me INTEGER DEFAULT 0);"
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO handle (ROWID, id, service) SELECT i, '+346' || printf('%08d', i), 'SMS' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
        "INSERT INTO message (text, handle_id, date, is_from_me) "
        "SELECT 'Mensaje de prueba número ' || i || ', con algo de texto como los de verdad', "
        "1 + (i * 7919) % %1, 700000000000000000 + i * 60000000000, i % 2 FROM n;"
        "COMMIT;").arg(kChats).arg(kMensajes).toUtf8();
    const bool bien = ejecutar(db, filas.constData());
    sqlite3_close(db);
    return bien;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    Entorno::ponerTemporalPrivado(dir.filePath(QStringLiteral("privado")));
    const QString desde = dir.filePath(QStringLiteral("copia"));
    const QString a = dir.filePath(QStringLiteral("Mis datos"));
    if (!crearMensajes(desde + QStringLiteral("/HomeDomain/Library/SMS/sms.db")))
        return 1;

    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    QElapsedTimer reloj;
    reloj.start();
    const double cpuAntes = cpu();
    const auto resumen = Extraccion::mensajes(desde, a);
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    const double segundosCpu = cpu() - cpuAntes;
    if (!resumen) {
        std::fprintf(stderr, "El lector no devolvió nada\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(*resumen));
    // The figure is by the clock on the wall; on a shared machine the rate by
    // processor time says what one free core would do.
    std::printf("%lld mensajes/s (%d mensajes en %d chats, %.2f s; %lld mensajes/s por tiempo de procesador)\n",
                static_cast<long long>(double(kMensajes) / segundos), kMensajes, kChats, segundos,
                static_cast<long long>(double(kMensajes) / segundosCpu));
    return 0;
}
