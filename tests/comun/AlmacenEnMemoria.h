#pragma once

#include "platform/AlmacenSecretos.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <mutex>

// A secret store held in memory, for tests that must not reach the desktop's
// keyring or that need a store which refuses or garbles what it is given.
class AlmacenEnMemoria : public AlmacenSecretos
{
public:
    Escritura guardar(const QString &servicio, const QString &cuenta, const QString &etiqueta,
                 const QByteArray &valor) override;
    Lectura leer(const QString &servicio, const QString &cuenta) override;
    bool borrar(const QString &servicio, const QString &cuenta) override;

    // Puts an item in place directly, bypassing the refusals below.
    void poner(const QString &servicio, const QString &cuenta, const QByteArray &valor);
    bool tiene(const QString &servicio, const QString &cuenta) const;
    QByteArray valor(const QString &servicio, const QString &cuenta) const;
    qsizetype cuantos() const;

    bool rechazaGuardar = false;
    // What a refused store says, as a keyring's own message would.
    QString motivoDelRechazo = QStringLiteral("Cannot create an item in a locked collection");
    bool rechazaLeer = false;
    bool rechazaBorrar = false;
    // Answers yes to a store but keeps something other than it was given.
    bool estropeaLoGuardado = false;

    // A store that stops answering, as a keyring daemon that hangs: every
    // call waits until `hablar`. How many calls are waiting now.
    void callar();
    void hablar();
    int esperando() const;

private:
    void esperarSiCallado();

    mutable std::mutex cerrojo;
    mutable std::mutex cerrojoCallado;
    std::condition_variable despertar;
    bool callado = false;
    int enEspera = 0;
    QMap<QPair<QString, QString>, QByteArray> items;
};
