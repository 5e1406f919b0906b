#pragma once

#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>

// Says "pintada" on standard output at the first paint of any widget, then
// leaves without tearing anything down: what comes after is not the start.
class AlPintar : public QObject
{
protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (evento->type() == QEvent::Paint && objeto->isWidgetType()) {
            std::fputs("pintada\n", stdout);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};
