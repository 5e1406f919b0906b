#pragma once

#include <QByteArray>
#include <QString>

// Where the application's secrets are kept: items of a secret store, each
// found by two attributes, a service and an account. The desktop's Secret
// Service holds them in production; tests put an in-memory store in its place.
// Every operation is synchronous and may be called from any thread.
class AlmacenSecretos
{
public:
    enum class Estado { Hallado, Ausente, Fallo };

    // The answer to a store: taken, or not and the store's own words for why
    // (empty when it gave none). Never holds the value.
    struct Escritura
    {
        bool hecha = false;
        QString error;
        // The store never answered.
        bool sinRespuesta = false;
        explicit operator bool() const { return hecha; }
    };

    struct Lectura
    {
        Estado estado = Estado::Fallo;
        QByteArray valor;
    };

    virtual ~AlmacenSecretos() = default;

    // Stores the bytes under the service and account, in place of the item
    // that held them.
    virtual Escritura guardar(const QString &servicio, const QString &cuenta, const QString &etiqueta,
                         const QByteArray &valor) = 0;
    virtual Lectura leer(const QString &servicio, const QString &cuenta) = 0;
    // True when no item is left for the service and account, also when there was none.
    virtual bool borrar(const QString &servicio, const QString &cuenta) = 0;
};
