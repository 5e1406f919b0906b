#pragma once

#include "platform/Autenticador.h"

#include <QSemaphore>
#include <QStringList>

#include <atomic>
#include <mutex>

// Answers as the test says and remembers each password it was handed. Called
// from the thread pool, as the real one is.
class AutenticadorGuionado : public Autenticador
{
public:
    std::atomic<bool> hayContrasena {true};
    std::atomic<Resultado> resultado {Resultado::Aceptada};
    // While set, `configurada` waits for one `soltar()` before it answers.
    std::atomic<bool> retener {false};
    std::atomic<int> consultas {0};

    bool configurada() override;
    Resultado comprobar(const QString &contrasena) override;

    void soltar();
    QStringList recibidas();

private:
    QSemaphore paso;
    std::mutex cerrojo;
    QStringList claves;
};
