#pragma once

#include "platform/Autenticador.h"

#include <QString>

// The owner's password checked by PAM under the service "brezal" (whose file
// sends it on to the system's common-auth), for the account the application
// runs under. Whether that account has a password at all is read from
// `passwd -S`: a status NP (no password) or L (locked) means there is nothing
// to ask for. The folder of service files, the service and the passwd tool
// can be pointed elsewhere for tests.
class AutenticadorPam : public Autenticador
{
public:
    explicit AutenticadorPam(const QString &carpetaServicios = QStringLiteral("/etc/pam.d"),
                             const QString &servicio = QStringLiteral("brezal"),
                             const QString &rutaPasswd = QStringLiteral("/usr/bin/passwd"));

    bool configurada() override;
    Resultado comprobar(const QString &contrasena) override;

    // Reads the output of `passwd -S <usuario>`: false only for a line about
    // that account whose status is NP or L; anything else counts as configured.
    static bool configuradaSegun(const QString &salida, const QString &usuario);
    // The name of the account of the process's real user; empty when unknown.
    static QString usuarioActual();

    static constexpr double kPlazoPasswd = 5;

private:
    QString carpetaServicios;
    QString servicio;
    QString rutaPasswd;
};
