#pragma once

#include <QByteArray>

// A row whose reader may spin for ever or stop the program (an abort, a
// trap on undefined behaviour) runs in a child copy of the test program:
// the row fails there, within the kit's bound, and the rest of the run goes
// on. At the top of the test function:
//
//     EN_PROCESO_APARTE();
//
// In the parent this runs the current function's current row in the child
// and passes or fails by what the child says; the child, which the macro
// lets through, runs the row's own checks.
namespace ProcesoAparte {

// True in the child.
bool dentro();

// Runs the current row in a child copy and waits for it, at most the kit's
// bound; empty when it passed there, else what went wrong and what it printed.
QByteArray correrFila();

}

#define EN_PROCESO_APARTE() \
    do { \
        if (!ProcesoAparte::dentro()) { \
            const QByteArray fallo_ = ProcesoAparte::correrFila(); \
            QVERIFY2(fallo_.isEmpty(), fallo_.constData()); \
            return; \
        } \
    } while (false)
