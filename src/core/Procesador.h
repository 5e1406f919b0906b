#pragma once

// What the processor running the program can do beyond what the build
// assumes: the few loops that go 32 bytes at a time ask here first.
namespace Procesador {

#if defined(__x86_64__) || defined(__i386__)
inline bool conAvx2()
{
    static const bool hay = __builtin_cpu_supports("avx2");
    return hay;
}
#endif

}
