#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QSaveFile>

#include <cstdint>
#include <optional>

// SHA-256 of bytes, as QCryptographicHash gives it, through the processor's
// own SHA instructions where it has them: about ten times faster, which is
// what a record checked whole at every start needs. Elsewhere it is
// QCryptographicHash itself.
namespace Sha256 {

QByteArray de(QByteArrayView bytes);

// Whether de() uses the processor's instructions on this machine.
bool conInstrucciones();

// The same, always through QCryptographicHash: what de() must give.
QByteArray deQt(QByteArrayView bytes);

// The same, over bytes given a piece at a time: a file is hashed as it is
// read, through a small buffer, instead of whole in memory.
class Suma
{
public:
    Suma();
    void anadir(QByteArrayView bytes);
    // The hash of all the bytes given; the sum is done with then.
    QByteArray fin();

private:
    std::uint32_t estado[8];
    unsigned char bloque[64];   // the bytes of the block not yet full
    std::uint64_t largo = 0;   // bytes given so far
    std::optional<QCryptographicHash> qt;   // where the processor has no SHA instructions
};

// A file written whole or not at all, its bytes followed by their SHA-256,
// which a reader checks before it trusts any of them. The bytes are hashed
// as they go, so nothing is held whole in memory.
class FicheroConHuella
{
public:
    explicit FicheroConHuella(const QString &ruta) : f(ruta) {}
    // False where something other than a regular file lies at its path
    // (RutaSegura::reemplazable): nothing is written then.
    bool abrir();
    void poner(const void *datos, qsizetype n);
    // Whether every byte given so far was written.
    bool bien() const { return escrito; }
    // Writes the hash after the bytes and puts the file in its place; false,
    // and the file as it was, when anything failed on the way.
    bool terminar();

private:
    QSaveFile f;
    Suma suma;
    bool escrito = true;
};

}
