#pragma once

#include <QString>

#include <memory>

// Proves that the person at the keyboard is the owner of the account the
// application runs under. PAM answers in production; tests put a scripted
// authenticator in its place. Both operations block (a child process, PAM
// modules that may sleep after a wrong password), so they are called off the
// GUI thread; they may be called from several threads at once.
class Autenticador
{
public:
    enum class Resultado {
        Aceptada,       // the password proves the owner and the account may be used
        Rechazada,      // the password or the account was refused
        NoDisponible,   // the check could not be made at all
    };

    virtual ~Autenticador() = default;

    // Whether the account has a password that can be asked for. When that
    // cannot be told, the answer is true: the owner is asked rather than let in.
    virtual bool configurada() = 0;
    // Checks the password for the account. It is never written anywhere.
    virtual Resultado comprobar(const QString &contrasena) = 0;

    // The authenticator in use; PAM unless a test has put another in place.
    static std::shared_ptr<Autenticador> actual();
    // None goes back to PAM.
    static void ponerActual(std::shared_ptr<Autenticador> autenticador);
};
