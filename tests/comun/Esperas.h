#pragma once

#include <QtTest>

#include <algorithm>
#include <utility>

// Every wait for a condition (QTRY_*) allows at least a minute, whatever bound
// the test wrote and including Qt's own default of five seconds. The waits end
// as soon as the condition holds, so the bound only matters on a machine busy
// enough to make the code's own time-outs (five seconds for the keyring, tens
// for the engine and the tools) run late, where a shorter one races them; how
// fast something happens is for the benchmarks, not the tests.
inline constexpr int kEsperaMaxima = 60000;

// Every QTRY_* macro of Qt 6.4 expands this one where it is used, so redefining
// it here reaches them all: Qt's loop with the bound raised, without Qt's second
// wait of twice the bound that only measures how late a failure was.
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout) \
    const int qt_test_step = 50; \
    const int qt_test_timeoutValue = std::max(int(timeout), kEsperaMaxima); \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) }

// The same bound for the waits that are not QTRY_* macros: a signal that is to
// come, a condition polled on the event loop.
inline bool esperar(QSignalSpy &espia)
{
    return espia.wait(kEsperaMaxima);
}

template <typename Condicion>
inline bool esperar(Condicion &&condicion)
{
    return QTest::qWaitFor(std::forward<Condicion>(condicion), kEsperaMaxima);
}
