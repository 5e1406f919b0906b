#pragma once

#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>

// Says "pintada" on standard output at the first paint of any widget, then
// leaves without tearing anything down: what comes after is not the start.
// With BREZAL_HASTA_EL_MARCO set it stays, so that its frame reaches the X
// server, where the one who started it watches for it (and ends it).
class AlPintar : public QObject
{
protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (!dicho && evento->type() == QEvent::Paint && objeto->isWidgetType()) {
            std::fputs("pintada\n", stdout);
            std::fflush(stdout);
            if (!std::getenv("BREZAL_HASTA_EL_MARCO"))
                std::_Exit(0);
            dicho = true;
        }
        return false;
    }

private:
    bool dicho = false;
};
