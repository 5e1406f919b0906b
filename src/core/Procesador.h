#pragma once

#include <algorithm>
#include <atomic>

// What the processor running the program can do beyond what the build
// assumes: the few loops that go many bytes at a time ask here first.
namespace Procesador {

// The widest of those loops this processor runs, in order.
enum class Nivel { Basico, Avx2, Avx512 };

namespace detalle {
inline std::atomic<int> &techo()
{
    static std::atomic<int> t{int(Nivel::Avx512)};
    return t;
}
}

inline Nivel nivel()
{
#if defined(__x86_64__) || defined(__i386__)
    static const Nivel hay = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f") ? Nivel::Avx512
                             : __builtin_cpu_supports("avx2")                                          ? Nivel::Avx2
                                                                                                       : Nivel::Basico;
#else
    static const Nivel hay = Nivel::Basico;
#endif
    return Nivel(std::min(int(hay), detalle::techo().load(std::memory_order_relaxed)));
}

// The loops behave from now on as on a processor that goes no further than
// `techo`, so that a test can hold every width against the others on the
// one machine it runs on.
inline void limitar(Nivel techo)
{
    detalle::techo().store(int(techo), std::memory_order_relaxed);
}

inline bool conAvx2()
{
    return nivel() >= Nivel::Avx2;
}

inline bool conAvx512()
{
    return nivel() >= Nivel::Avx512;
}

}
