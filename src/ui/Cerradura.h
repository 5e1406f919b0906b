#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QTimer;

// Keeps the application closed until the owner of the account proves who
// they are, closes it again after more than 300 seconds without use, and
// confirms each destructive action (`confirmar`). The window keeps one lock
// for its whole life and shows the lock screen while it is closed; it calls
// `marcarUso` on every click and every key press, and on `cerrada` closes
// every sheet, dialog and alert it has open. Used on the GUI thread only.
class Cerradura : public QObject
{
    Q_OBJECT
public:
    // Asks for the owner's password, naming what it is for, and resumes with
    // what was typed, or with none when the person closed the prompt. The
    // window supplies it (its own password dialog, window-modal, with a
    // "Cancelar" button); tests script it. It is called and resumed on the GUI
    // thread. A copy of the function lives until the task it returned ends.
    using PedirContrasena = std::function<QCoro::Task<std::optional<QString>>(QString motivo)>;

    explicit Cerradura(QObject *padre = nullptr);
    ~Cerradura() override;

    bool abierta() const { return c.abierta; }
    // A check is waiting for the owner's answer (the prompt is showing or
    // the password is being checked).
    bool comprobando() const { return c.comprobando; }
    // The sentence the lock screen shows after a failed or impossible check.
    const std::optional<QString> &motivoFallo() const { return c.motivoFallo; }
    QDateTime ultimoUso() const { return uso; }

    // What unlocks the application, in words that end the lock screen's
    // sentence "Para entrar hace falta …".
    QString metodo() const;
    // Whether the account has owner authentication to ask for. Asked afresh
    // each time, off the GUI thread.
    static QCoro::Task<bool> disponible();

    static constexpr double minutosInactividad = 5;
    static constexpr qint64 kMsInactividad = 300 * 1000;
    static constexpr int kMsVigilancia = 30 * 1000;

    void marcarUso();
    // Starts an unlock check and returns at once; the answer comes later.
    void abrir();
    void cerrarAhora();
    // The idle check that the timer runs every 30 seconds.
    void vigilar();

    // Asks the owner to authenticate for `motivo` (a short phrase in the
    // infinitive naming the action) and resumes with whether they did. True
    // without asking when the account has no owner authentication. Touches no
    // lock: callers mark use themselves after a true answer.
    static QCoro::Task<bool> confirmar(QString motivo);

    // Who asks for the password, for every lock and every confirmation; none
    // leaves nobody to ask, and every check then fails.
    static void ponerPedirContrasena(PedirContrasena pedir);

    static QString motivoAbrir() { return QStringLiteral("abrir Brezal"); }
    static QString tituloCancelar() { return QStringLiteral("Cancelar"); }
    static QString textoFallo() { return QStringLiteral("No se pudo comprobar. Inténtalo otra vez."); }
    static QString textoSinAutenticacion()
    {
        return QStringLiteral("Este ordenador no tiene huella ni contraseña configuradas.");
    }

Q_SIGNALS:
    void cambiado();
    // The lock has just gone from open to closed.
    void cerrada();

private:
    struct Campos
    {
        bool abierta = false;
        bool comprobando = false;
        std::optional<QString> motivoFallo;

        bool operator==(const Campos &) const = default;
    };

    // Replaces the published fields and tells the views once.
    void cambiar(Campos nuevos);
    QCoro::Task<> comprobar();

    Campos c;
    QDateTime uso;
    // The question whether there is anything to ask is on its way; a second
    // `abrir` meanwhile does nothing, as while the prompt shows.
    bool consultando = false;
    QTimer *vigilante = nullptr;
};
