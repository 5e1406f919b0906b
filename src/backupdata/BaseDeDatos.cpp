#include "backupdata/BaseDeDatos.h"

#include <QFile>

#include <sqlite3.h>

#include <utility>

BaseDeDatos::BaseDeDatos(sqlite3 *conexion, QString copia)
    : conexion(conexion), rutaCopia(std::move(copia))
{
}

BaseDeDatos::~BaseDeDatos()
{
    cerrar();
}

BaseDeDatos::BaseDeDatos(BaseDeDatos &&otra) noexcept
    : conexion(std::exchange(otra.conexion, nullptr)), rutaCopia(std::exchange(otra.rutaCopia, QString()))
{
}

BaseDeDatos &BaseDeDatos::operator=(BaseDeDatos &&otra) noexcept
{
    if (this != &otra) {
        cerrar();
        conexion = std::exchange(otra.conexion, nullptr);
        rutaCopia = std::exchange(otra.rutaCopia, QString());
    }
    return *this;
}

void BaseDeDatos::cerrar()
{
    if (conexion) {
        // Statements are always finalized by their readers, so the plain close succeeds.
        sqlite3_close(conexion);
        conexion = nullptr;
    }
    if (!rutaCopia.isEmpty()) {
        // The copy holds the person's data, decrypted: nothing of it stays behind.
        for (const QString &fin : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(rutaCopia + fin);
        rutaCopia.clear();
    }
}
