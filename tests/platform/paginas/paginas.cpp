// A library for the memory test to load: its read-only data fills whole
// pages of its own, as the code and tables of a real library do.
#include <array>
#include <cstddef>

namespace {
constexpr std::size_t kLargo = 64 * 4096;
constexpr std::array<unsigned char, kLargo> hacer()
{
    std::array<unsigned char, kLargo> a{};
    for (std::size_t i = 0; i < kLargo; ++i)
        a[i] = static_cast<unsigned char>('a' + i % 26);
    return a;
}
}

extern "C" __attribute__((visibility("default"), aligned(4096))) const std::array<unsigned char, kLargo> paginasDePrueba = hacer();
