#pragma once

#include "platform/AlmacenSecretos.h"

// The secret store on the desktop's Secret Service (gnome-keyring, KWallet,
// KeePassXC…), through libsecret, in its default collection. When no Secret
// Service answers every operation fails; nothing is ever kept elsewhere.
class AlmacenLibsecret : public AlmacenSecretos
{
public:
    Escritura guardar(const QString &servicio, const QString &cuenta, const QString &etiqueta,
                 const QByteArray &valor) override;
    Lectura leer(const QString &servicio, const QString &cuenta) override;
    bool borrar(const QString &servicio, const QString &cuenta) override;
};
