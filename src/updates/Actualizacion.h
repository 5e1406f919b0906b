#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;

// Notices that a newer copy of the program was put on disk while this one
// runs (the executable's modification time moves forward), and restarts into
// it on request. GUI thread only.
class Actualizacion : public QObject
{
    Q_OBJECT
public:
    explicit Actualizacion(QObject *padre = nullptr);

    bool hayNueva() const { return nueva; }
    QDateTime alArrancar() const { return referencia; }

    // Starts the same executable again once we have gone, then quits.
    void reiniciar();
    // What quits and what starts the detached shell; tests put their own.
    void ponerAlSalir(std::function<void()> salir);
    void ponerLanzador(std::function<bool(const QString &, const QStringList &)> lanzar);

    // One check; the timer runs it every 20 seconds.
    void mirar();

    static constexpr int intervaloMs = 20000;

Q_SIGNALS:
    void cambiado();

private:
    static std::optional<QDateTime> fechaDelPrograma();

    bool nueva = false;
    QDateTime referencia;
    QTimer *reloj = nullptr;
    std::function<void()> alSalir;
    std::function<bool(const QString &, const QStringList &)> lanzador;
};
