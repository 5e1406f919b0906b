#include "backupdata/BaseDeDatos.h"

#include "platform/TrabajoEnDisco.h"

#include <sqlite3.h>

#include <utility>

BaseDeDatos::BaseDeDatos(sqlite3 *conexion, QString copia, std::unique_ptr<CarpetaDeTrabajo> trabajo)
    : conexion(conexion), rutaCopia(std::move(copia)), trabajo(std::move(trabajo))
{
}

BaseDeDatos::~BaseDeDatos()
{
    cerrar();
}

BaseDeDatos::BaseDeDatos(BaseDeDatos &&otra) noexcept
    : conexion(std::exchange(otra.conexion, nullptr)), rutaCopia(std::exchange(otra.rutaCopia, QString())),
      trabajo(std::move(otra.trabajo))
{
}

BaseDeDatos &BaseDeDatos::operator=(BaseDeDatos &&otra) noexcept
{
    if (this != &otra) {
        cerrar();
        conexion = std::exchange(otra.conexion, nullptr);
        rutaCopia = std::exchange(otra.rutaCopia, QString());
        trabajo = std::move(otra.trabajo);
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
    // The copy holds the person's data, decrypted: nothing of it stays behind.
    rutaCopia.clear();
    trabajo.reset();
}
