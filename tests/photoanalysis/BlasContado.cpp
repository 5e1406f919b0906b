/*
 * Stands between the callers of two BLAS products and the library, counting the calls and the
 * threads inside at once. Each wrapper holds a Dentro while the real product runs, so the counters
 * cover just that span. empezar() starts a new measurement.
 */
#include "BlasContado.h"

#include <atomic>

#include <dlfcn.h>

namespace {

std::atomic<int> ahora{0};
std::atomic<int> mayor{0};
std::atomic<int> hechas{0};

struct Dentro
{
    Dentro()
    {
        const int n = ++ahora;
        ++hechas;
        int m = mayor.load();
        // A failed exchange reloads m, so the loop ends once another thread has recorded n or
        // more.
        while (n > m && !mayor.compare_exchange_weak(m, n)) {
        }
    }
    ~Dentro() { --ahora; }
};

template<typename F>
F siguiente(const char *nombre)
{
    // RTLD_NEXT skips this program's own definition, which would otherwise call itself without
    // end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nombre));
}

}

namespace BlasContado {

int pico()
{
    return mayor.load();
}

int llamadas()
{
    return hechas.load();
}

void empezar()
{
    // Threads already inside still count towards the new peak.
    mayor = ahora.load();
    hechas = 0;
}

}

// The enums of the CBLAS interface are passed as ints.
extern "C" void cblas_sgemm(int orden, int ta, int tb, int m, int n, int k, float alfa, const float *a, int lda,
                            const float *b, int ldb, float beta, float *c, int ldc)
{
    using F = void (*)(int, int, int, int, int, int, float, const float *, int, const float *, int, float, float *, int);
    static const F real = siguiente<F>("cblas_sgemm");
    const Dentro dentro;
    real(orden, ta, tb, m, n, k, alfa, a, lda, b, ldb, beta, c, ldc);
}

extern "C" void cblas_dgemm(int orden, int ta, int tb, int m, int n, int k, double alfa, const double *a, int lda,
                            const double *b, int ldb, double beta, double *c, int ldc)
{
    using F = void (*)(int, int, int, int, int, int, double, const double *, int, const double *, int, double, double *,
                       int);
    static const F real = siguiente<F>("cblas_dgemm");
    const Dentro dentro;
    real(orden, ta, tb, m, n, k, alfa, a, lda, b, ldb, beta, c, ldc);
}
