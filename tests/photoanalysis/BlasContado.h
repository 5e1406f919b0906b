#pragma once

// The test program's own cblas_sgemm and cblas_dgemm: the loader binds
// dlib's calls (and the vision's own) to the program's definitions before
// the library's, so every matrix product passes here on its way to BLAS.
namespace BlasContado {

// Threads inside BLAS at once, at most, since the last `empezar`.
int pico();
// Products asked for since then.
int llamadas();
void empezar();

}
