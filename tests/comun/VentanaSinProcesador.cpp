/*
 * Narrows the calling thread to one processor that it shares with two spinning threads, and on
 * destruction joins them and restores the saved mask.
 */
#include "VentanaSinProcesador.h"

#include <pthread.h>

namespace {

// Pins the calling thread to `cpu`.
void fijar(int cpu)
{
    cpu_set_t uno;
    CPU_ZERO(&uno);
    CPU_SET(cpu, &uno);
    pthread_setaffinity_np(pthread_self(), sizeof uno, &uno);
}

}

VentanaSinProcesador::VentanaSinProcesador()
{
    if (pthread_getaffinity_np(pthread_self(), sizeof antes, &antes) != 0 || CPU_COUNT(&antes) < 2)
        return;
    int cpu = 0;
    // At least two bits are set, so this ends: a mask of {2, 3} gives 2.
    while (!CPU_ISSET(cpu, &antes))
        ++cpu;
    for (int i = 0; i < 2; ++i) {
        rivales.emplace_back([this, cpu] {
            fijar(cpu);
            while (!parar.load(std::memory_order_relaxed)) {
            }
        });
    }
    fijar(cpu);
    hecha = true;
}

VentanaSinProcesador::~VentanaSinProcesador()
{
    // Must come before the joins, as a spinner ends only on seeing it.
    parar = true;
    for (std::thread &t : rivales)
        t.join();
    if (hecha)
        pthread_setaffinity_np(pthread_self(), sizeof antes, &antes);
}
