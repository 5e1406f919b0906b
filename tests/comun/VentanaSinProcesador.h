#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include <sched.h>

// A busy machine, for the calling thread (a test's window thread): while it
// lives, that thread is held on one processor with two threads of the same
// program that spin there, so that when it runs it gets about a third of
// that processor and waits for it the rest of the time. Workers run on the
// other processors the test may use. Undone at its end.
class VentanaSinProcesador
{
public:
    VentanaSinProcesador();
    ~VentanaSinProcesador();
    VentanaSinProcesador(const VentanaSinProcesador &) = delete;
    VentanaSinProcesador &operator=(const VentanaSinProcesador &) = delete;

    // False where the test may use one processor only: nothing is held then.
    bool valida() const { return hecha; }
    // Keeps the calling thread busy, turning no event loop, until `hecho` or
    // the test kit's bound.
    template <typename Condicion>
    static bool ocupada(Condicion &&hecho);

private:
    cpu_set_t antes{};
    bool hecha = false;
    std::atomic<bool> parar{false};
    std::vector<std::thread> rivales;
};

#include <QDeadlineTimer>

template <typename Condicion>
bool VentanaSinProcesador::ocupada(Condicion &&hecho)
{
    const QDeadlineTimer fin(kEsperaMaxima);
    while (!hecho()) {
        if (fin.hasExpired())
            return false;
    }
    return true;
}
