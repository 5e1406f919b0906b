#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <initializer_list>

// glibc's setenv of a variable not yet there grows the environment's array
// by moving it, and unsetenv shifts it in place, while getenv on any other
// thread (Qt's D-Bus thread reading the bus addresses, GLib's, fontconfig,
// the C library's time zone, our own workers) walks that array with no
// lock: a test that did so once crashed in getenv on another thread.
//
// So a test creates every variable it changes before any thread starts,
// from a Q_CONSTRUCTOR_FUNCTION or its class's static initMain() (which
// QTEST_MAIN calls before the application object), and afterwards only
// replaces values, which swaps one pointer. Where a case needs a variable truly unset, it runs in
// a child process given an environment of its own (QProcessEnvironment).
//
// Every test executable carries the guard of EntornoFijo.cpp: once the
// application object exists, a call that would add or remove a variable
// stops the test, naming the test function and the variable.
namespace EntornoFijo {

// Creates each variable that is not set yet, empty; one already set keeps
// its value. Only before the application object exists: later the guard
// stops the test.
inline void crear(std::initializer_list<const char *> nombres)
{
    for (const char *nombre : nombres) {
        if (!qEnvironmentVariableIsSet(nombre))
            qputenv(nombre, QByteArray());
    }
}

} // namespace EntornoFijo
