#include "EntornoFijo.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

extern char **environ;

// The guard stands in front of the C library's setenv, unsetenv, putenv and
// clearenv: this executable's own definitions come before the C library's,
// for Qt's qputenv as for any other library. Each asks whether the call
// would add or remove a variable before passing it on.

namespace {

// The process whose application object exists: threads may run from then
// on. A child forked from it has one thread until it execs, and may set
// what it likes.
std::atomic<pid_t> armadoEn{0};
// The array and its length at that moment; nothing may change either later.
char **arrayArmado = nullptr;
qsizetype largoArmado = 0;

qsizetype largo(char **e)
{
    qsizetype n = 0;
    if (e) {
        while (e[n])
            ++n;
    }
    return n;
}

bool existe(const char *nombre, size_t tamano)
{
    for (char **e = environ; e && *e; ++e) {
        if (std::strncmp(*e, nombre, tamano) == 0 && (*e)[tamano] == '=')
            return true;
    }
    return false;
}

// No Qt message here: qputenv holds Qt's environment lock while it calls
// setenv, and a message handler that read the environment would wait on it
// for ever.
[[noreturn]] void parar(const char *que, const char *nombre = "", size_t tamano = 0)
{
    const char *funcion = QTest::currentTestFunction();
    const char *fila = QTest::currentDataTag();
    std::fprintf(stderr,
                 "FAIL!  : %s::%s(%s) %s%s%.*s%s con la aplicación ya creada, cuando otro hilo puede estar leyendo "
                 "el entorno: una variable se crea antes (EntornoFijo::crear en un Q_CONSTRUCTOR_FUNCTION) y luego "
                 "solo cambia su valor.\n",
                 QTest::currentAppName() ? QTest::currentAppName() : program_invocation_short_name, funcion ? funcion : "(fuera de las pruebas)",
                 fila ? fila : "", que, tamano ? "«" : "", int(tamano), nombre, tamano ? "»" : "");
    std::fflush(stderr);
    std::abort();
}

bool vigilando()
{
    return armadoEn.load(std::memory_order_relaxed) == getpid();
}

void vigilarAlta(const char *nombre, size_t tamano)
{
    if (vigilando() && tamano > 0 && !existe(nombre, tamano))
        parar("crea la variable de entorno ", nombre, tamano);
}

void vigilarBaja(const char *nombre, size_t tamano)
{
    if (vigilando() && tamano > 0 && existe(nombre, tamano))
        parar("quita la variable de entorno ", nombre, tamano);
}

template<typename Funcion>
Funcion siguiente(const char *nombre)
{
    auto f = reinterpret_cast<Funcion>(dlsym(RTLD_NEXT, nombre));
    if (!f) {
        std::fprintf(stderr, "EntornoFijo: la biblioteca de C no tiene %s\n", nombre);
        std::abort();
    }
    return f;
}

// Whatever bypassed the functions below (a library writing `environ`
// itself) shows when the application goes.
void comprobarAlFinal()
{
    if (!vigilando() || (environ == arrayArmado && largo(environ) == largoArmado))
        return;
    std::fprintf(stderr,
                 "FAIL!  : %s: el entorno cambió de sitio o de tamaño (%lld variables, antes %lld) con la "
                 "aplicación ya creada, sin pasar por setenv ni unsetenv.\n",
                 QTest::currentAppName() ? QTest::currentAppName() : program_invocation_short_name, qlonglong(largo(environ)),
                 qlonglong(largoArmado));
    std::fflush(stderr);
    std::_Exit(1);
}

// The mark Qt Test leaves for the processes a test starts: it sets it as
// it begins, with the application made.
void variablesDelKit()
{
    qputenv("QT_QTESTLIB_RUNNING", "1");
}
Q_CONSTRUCTOR_FUNCTION(variablesDelKit)

void armar()
{
    arrayArmado = environ;
    largoArmado = largo(environ);
    armadoEn.store(getpid());
    qAddPostRoutine(comprobarAlFinal);
}
Q_COREAPP_STARTUP_FUNCTION(armar)

} // namespace

extern "C" {

int setenv(const char *nombre, const char *valor, int sustituir) __THROW
{
    static const auto real = siguiente<int (*)(const char *, const char *, int)>("setenv");
    // A name glibc refuses changes nothing.
    if (nombre && !std::strchr(nombre, '='))
        vigilarAlta(nombre, std::strlen(nombre));
    return real(nombre, valor, sustituir);
}

int unsetenv(const char *nombre) __THROW
{
    static const auto real = siguiente<int (*)(const char *)>("unsetenv");
    if (nombre && !std::strchr(nombre, '='))
        vigilarBaja(nombre, std::strlen(nombre));
    return real(nombre);
}

int putenv(char *cadena) __THROW
{
    static const auto real = siguiente<int (*)(char *)>("putenv");
    if (cadena) {
        // Without '=' glibc removes the variable.
        if (const char *igual = std::strchr(cadena, '='))
            vigilarAlta(cadena, size_t(igual - cadena));
        else
            vigilarBaja(cadena, std::strlen(cadena));
    }
    return real(cadena);
}

int clearenv() __THROW
{
    static const auto real = siguiente<int (*)()>("clearenv");
    if (vigilando() && environ && *environ)
        parar("vacía todo el entorno");
    return real();
}

} // extern "C"
