#pragma once

#include <QString>

#include <memory>

class CarpetaDeTrabajo;
struct sqlite3;

// One open SQLite database of an unpacked backup. It owns the connection and,
// when it was opened through a private copy, the work folder that holds the
// copy and its "-wal"/"-shm" companions: closing (or dropping) the handle
// closes the connection and deletes them, so no copy of the person's data
// outlives its reading (and one whose reader was killed is a leftover that
// the next cleaning removes).
// Move-only; usable from any one thread at a time.
class BaseDeDatos
{
public:
    BaseDeDatos() = default;
    // Takes over an open connection, the private copy it reads (empty when
    // it reads the file in place) and the work folder that holds that copy.
    BaseDeDatos(sqlite3 *conexion, QString copia, std::unique_ptr<CarpetaDeTrabajo> trabajo);
    ~BaseDeDatos();
    BaseDeDatos(BaseDeDatos &&otra) noexcept;
    BaseDeDatos &operator=(BaseDeDatos &&otra) noexcept;
    BaseDeDatos(const BaseDeDatos &) = delete;
    BaseDeDatos &operator=(const BaseDeDatos &) = delete;

    bool abierta() const { return conexion != nullptr; }
    explicit operator bool() const { return abierta(); }
    sqlite3 *nativa() const { return conexion; }
    // The private copy read, or empty when the file is read in place.
    QString copia() const { return rutaCopia; }

    void cerrar();

private:
    sqlite3 *conexion = nullptr;
    QString rutaCopia;
    std::unique_ptr<CarpetaDeTrabajo> trabajo;
};
