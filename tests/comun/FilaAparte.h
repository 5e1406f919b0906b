#pragma once

#include <QString>

// A row whose reader may hang, spin or abort on its input runs in a copy of
// the test executable started for that row alone, within the kit's bound:
// the row fails when the copy fails it, dies, or is still running when the
// bound ends (it is then killed), and the rest of the suite goes on.
//
//     void lector() {
//         FILA_APARTE();
//         ... the row's own checks, run in the copy only ...
//     }
namespace FilaAparte {

// True in the copy, where the row runs.
bool enLaCopia();

// Runs the current test function and row in a copy and waits for it; false
// with why in `porQue` when the row did not pass there. The copy's address
// space is bounded too, so that a reader that would take all the machine's
// memory fails within it.
bool correr(QString &porQue);

}

#define FILA_APARTE() \
    do { \
        if (!FilaAparte::enLaCopia()) { \
            QString porQueFilaAparte; \
            QVERIFY2(FilaAparte::correr(porQueFilaAparte), qPrintable(porQueFilaAparte)); \
            return; \
        } \
    } while (false)
