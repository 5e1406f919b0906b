#pragma once

#include <QObject>

class Ejecutor;

// Keeps the machine from sleeping while a task runs: a systemd-inhibit child
// held from the first `despierta()` of a task to the task's end.
class Desvelador : public QObject
{
    Q_OBJECT
public:
    explicit Desvelador(QObject *padre = nullptr);
    ~Desvelador() override;

    void despierta();
    void puedeDormir();
    bool despierto() const { return sostenido; }

private:
    Ejecutor *proceso;
    bool sostenido = false;
    quint64 vuelta = 0;
};
